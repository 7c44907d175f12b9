// Opening PDF files: readable or not, locked or not, and what each password unlocks.
#include <gtest/gtest.h>

#include <QFile>

#include "Failure.h"
#include "PDFDocument.h"
#include "PDFKitFixtures.h"
#include "TestSupport.h"

using namespace pdfkit_fixtures;

namespace {

// The fixtures are built once for the whole suite in one shared scratch folder. ok records whether
// every qpdf encryption succeeded, and each test that needs an encrypted file asserts it first.
class PDFKitOpen : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        scratch = new Scratch;
        const QString plain = scratch->write("plain.pdf", NumberedPDF(3));
        // Every variant of the same three pages; Encrypt reports whether the tool made it.
        ok = Encrypt(plain, scratch->path("user_aes128.pdf"), {"user1", "owner1", "128", "--use-aes=y"}) &&
             Encrypt(plain, scratch->path("owner_noprint.pdf"),
                     {"", "owner1", "128", "--use-aes=y", "--print=none", "--extract=n"}) &&
             Encrypt(plain, scratch->path("owner_print.pdf"), {"", "owner1", "256", "--print=full", "--extract=n"}) &&
             Encrypt(plain, scratch->path("rc4.pdf"), {"u", "o", "128", "--use-aes=n"}) &&
             Encrypt(plain, scratch->path("rc4_40.pdf"), {"u", "o", "40"}) &&
             Encrypt(plain, scratch->path("aes256.pdf"), {"user1", "owner1", "256"}) &&
             Encrypt(plain, scratch->path("cyrillic256.pdf"), {"пароль", "владелец", "256"}) &&
             Encrypt(plain, scratch->path("latin1_128.pdf"), {"päss", "öwner", "128", "--use-aes=y"});
        // These files are PDFs by name only, or cut short. truncated.pdf keeps the first 40 bytes
        // of a real document, so the header is there but no trailer can be found.
        scratch->write("garbage.pdf", QByteArray("This is a text file named like a PDF.\n").repeated(20));
        scratch->write("empty.pdf", QByteArray());
        scratch->write("truncated.pdf", NumberedPDF(3).left(40));
        // qpdf --empty writes a valid document with no pages, used to show that zero pages is not
        // a failure.
        Qpdf({"--empty", scratch->path("zero_pages.pdf")});
    }
    // scratch is static and shared by every test, so it is deleted and reset only after the last
    // test of the suite.
    static void TearDownTestSuite() {
        delete scratch;
        scratch = nullptr;
    }
    static Scratch* scratch;
    static bool ok;
};

// ok starts false, so if SetUpTestSuite cannot make the fixtures, every test that asserts ok stops
// with a message instead of failing on each file.
Scratch* PDFKitOpen::scratch = nullptr;
bool PDFKitOpen::ok = false;

// Each case must return null and also leave its reason in the FailureScope. A remote URL, a folder
// and a missing path are refused before parsing. An empty file and a text file share one reason;
// the truncated file's reason carries the parser's own message.
TEST_F(PDFKitOpen, UnreadableFilesGiveNoDocumentAndSayWhy) {
    const struct {
        QUrl url;
        std::string reason;
    } cases[] = {
        {scratch->url("garbage.pdf"), "not a PDF document"},
        {scratch->url("empty.pdf"), "not a PDF document"},
        {scratch->url("truncated.pdf"),
         "the PDF cannot be read: unable to find trailer dictionary while recovering damaged file"},
        {scratch->url("missing.pdf"), "no such file"},
        {QUrl(QStringLiteral("https://example.invalid/a.pdf")), "not a local file"},
        {QUrl::fromLocalFile(scratch->path(QString())), "a folder, not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toString().toStdString());
        // A fresh scope per case makes sure the reason checked comes from that one open call only.
        FailureScope scope;
        EXPECT_EQ(PDFDocument::initWithURL(c.url), nullptr);
        EXPECT_EQ(scope.reason().toStdString(), c.reason);
    }
}

// A document with an empty page list still opens. Asking for page 0 gives a null page rather than
// a failure.
TEST_F(PDFKitOpen, ZeroPageDocumentOpensWithNoPages) {
    auto document = PDFDocument::initWithURL(scratch->url("zero_pages.pdf"));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->pageCount(), 0);
    EXPECT_TRUE(document->pageAtIndex(0).isNull());
    EXPECT_FALSE(document->isEncrypted());
}

// One row per file and password: whether the file is encrypted, whether it is locked before and
// after the attempt, what unlockWithPassword returns, and the permissions and page count after it.
struct UnlockCase {
    const char* file;
    const char* password;
    bool encrypted;
    bool lockedBefore;
    bool unlocks;
    bool lockedAfter;
    bool printing;  // after the unlock attempt
    bool copying;
    int pages;
};

TEST_F(PDFKitOpen, PasswordsAndPermissions) {
    // Without the encrypted fixtures every row would fail on opening, so one clear message is
    // given instead.
    ASSERT_TRUE(ok) << "the qpdf tool could not make the encrypted fixtures";
    const UnlockCase cases[] = {
        {"plain.pdf", "", false, false, true, false, true, true, 3},
        {"plain.pdf", "anything", false, false, true, false, true, true, 3},
        {"user_aes128.pdf", "user1", true, true, true, false, true, true, 3},
        {"user_aes128.pdf", "owner1", true, true, true, false, true, true, 3},
        {"user_aes128.pdf", "wrong", true, true, false, true, false, false, 0},
        {"user_aes128.pdf", "", true, true, false, true, false, false, 0},
        // Owner-only files open without a password but keep their restrictions until the owner password.
        {"owner_noprint.pdf", "", true, false, true, false, false, false, 3},
        {"owner_noprint.pdf", "wrong", true, false, false, false, false, false, 3},
        {"owner_noprint.pdf", "owner1", true, false, true, false, true, true, 3},
        {"owner_print.pdf", "", true, false, true, false, true, false, 3},
        {"rc4.pdf", "u", true, true, true, false, true, true, 3},
        {"rc4_40.pdf", "o", true, true, true, false, true, true, 3},
        {"aes256.pdf", "user1", true, true, true, false, true, true, 3},
        {"aes256.pdf", "owner1", true, true, true, false, true, true, 3},
        {"aes256.pdf", "USER1", true, true, false, true, false, false, 0},
        {"cyrillic256.pdf", "пароль", true, true, true, false, true, true, 3},
        {"cyrillic256.pdf", "владелец", true, true, true, false, true, true, 3},
        // Stored in PDFDocEncoding: the typed (UTF-16) password has to be converted before it matches.
        {"latin1_128.pdf", "päss", true, true, true, false, true, true, 3},
        {"latin1_128.pdf", "pass", true, true, false, true, false, false, 0},
    };
    for (const UnlockCase& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " / " + c.password);
        auto document = PDFDocument::initWithURL(scratch->url(c.file));
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->isEncrypted(), c.encrypted);
        EXPECT_EQ(document->isLocked(), c.lockedBefore);
        // Until it is unlocked, a locked document shows no pages and does not allow printing.
        if (c.lockedBefore) {
            EXPECT_EQ(document->pageCount(), 0);
            EXPECT_FALSE(document->allowsPrinting());
        }
        // A false result does not always leave the document locked. For owner_noprint.pdf a wrong
        // password returns false, yet the file stays open with its three pages and its
        // restrictions. For plain.pdf any password returns true.
        EXPECT_EQ(document->unlockWithPassword(QString::fromUtf8(c.password)), c.unlocks);
        EXPECT_EQ(document->isLocked(), c.lockedAfter);
        // Trying a password never changes whether the file counts as encrypted.
        EXPECT_EQ(document->isEncrypted(), c.encrypted);
        EXPECT_EQ(document->allowsPrinting(), c.printing);
        EXPECT_EQ(document->allowsCopying(), c.copying);
        EXPECT_EQ(document->pageCount(), c.pages);
        // The URL stays the one the document was opened from, whatever the password did.
        EXPECT_EQ(document->documentURL(), scratch->url(c.file));
    }
}

// While aes256.pdf is still locked, no bytes, no write and no outline come out of it. The refused
// write also leaves no file behind.
TEST_F(PDFKitOpen, LockedDocumentCannotBeWrittenOrRead) {
    ASSERT_TRUE(ok);
    auto document = PDFDocument::initWithURL(scratch->url("aes256.pdf"));
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(document->isLocked());
    EXPECT_TRUE(document->dataRepresentation().isEmpty());
    EXPECT_FALSE(document->writeToURL(scratch->url("locked_out.pdf")));
    EXPECT_FALSE(QFile::exists(scratch->path("locked_out.pdf")));
    EXPECT_EQ(document->outlineRoot(), nullptr);
}

// Edits made under owner restrictions survive the owner password: the rotation and the removal of
// the third page are still there, and only the print right changes.
TEST_F(PDFKitOpen, UnlockAfterEditsKeepsTheEdits) {
    ASSERT_TRUE(ok);
    auto document = PDFDocument::initWithURL(scratch->url("owner_noprint.pdf"));
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(document->pageAtIndex(0).setRotation(90));
    ASSERT_TRUE(document->removePageAtIndex(2));
    EXPECT_FALSE(document->allowsPrinting());
    ASSERT_TRUE(document->unlockWithPassword(QStringLiteral("owner1")));
    EXPECT_TRUE(document->allowsPrinting());
    EXPECT_EQ(document->pageCount(), 2);
    EXPECT_EQ(document->pageAtIndex(0).rotation(), 90);
}

// A document made in memory has no encryption. It grants every permission, treats an empty
// password as unlocking, and has neither a URL nor an outline.
TEST_F(PDFKitOpen, NewDocumentIsEmptyAndUnprotected) {
    PDFDocument document;
    EXPECT_EQ(document.pageCount(), 0);
    EXPECT_FALSE(document.isEncrypted());
    EXPECT_FALSE(document.isLocked());
    EXPECT_TRUE(document.allowsPrinting());
    EXPECT_TRUE(document.allowsCopying());
    EXPECT_TRUE(document.unlockWithPassword(QString()));
    EXPECT_TRUE(document.documentURL().isEmpty());
    EXPECT_EQ(document.outlineRoot(), nullptr);
}

}  // namespace
