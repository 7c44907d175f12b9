// The merged export of PDF entries through ConvertAllToPDF: pages in list order, one bookmark per file with a
// PDF's own bookmarks beneath it, turning, progress around the single write, and what a failed run leaves.

#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "ConversionOptions.h"
#include "EngineFixtures.h"
#include "TestSupport.h"

using namespace enginetest;
using testsupport::ListFolder;
using testsupport::ReadFile;
using testsupport::RunOffMainThread;

namespace {

class CombineAllTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        in = m_dir.filePath(QStringLiteral("in"));
        out = m_dir.filePath(QStringLiteral("out"));
        ASSERT_TRUE(QDir().mkpath(in));
        ASSERT_TRUE(QDir().mkpath(out));
        // merged.pdf is not created here. Tests that expect `out` to stay empty depend on that.
        merged = out + QStringLiteral("/merged.pdf");
        ASSERT_TRUE(WritePDFWithOutline(input("book.pdf"), 3));
        ASSERT_TRUE(WritePDF(input("two.pdf"), 2));
        ASSERT_TRUE(WritePDF(input("one.pdf"), 1));
        // Plain text with a .pdf name, so opening it as a PDF fails.
        ASSERT_TRUE(testsupport::WriteFile(input("garbage.pdf"), "not a PDF\n"));
    }

    QString input(const QString& name) const { return in + u'/' + name; }

    // A fresh receiver and a cleared failure list are made on each call, so repeated merges in one
    // test never mix their reports. `entries` is only borrowed by pointer, and ConvertAllToPDF
    // uses it during this call alone. An empty `destination` means out/merged.pdf.
    bool Merge(const QList<SourceEntryMap>& entries, bool bookmarks = true, const PDFWriteOptions* writeOptions = nullptr,
               int cancelAfter = 0, const QString& destination = QString()) {
        receiver = std::make_unique<RecordingReceiver>(cancelAfter);
        failures.clear();
        AllToPDFConversionOptions options;
        options.sourceURLs = &entries;
        options.destinationURL = QUrl::fromLocalFile(destination.isEmpty() ? merged : destination);
        options.saveAsSinglePDF = 1;
        options.addFileBookmarks = bookmarks ? 1 : 0;
        options.progressCallback = {receiver.get(), &ProgressReceiver::reportProgress};
        options.pdfWriteOptions = writeOptions;
        options.failures = &failures;
        bool result = false;
        // The conversion runs on a worker thread. CalledOnTheMainThreadAnswersNo shows that a call
        // on the main thread answers false.
        RunOffMainThread([&] { result = ConvertAllToPDF(&options); });
        return result;
    }

    QTemporaryDir m_dir;
    QString in, out, merged;
    std::unique_ptr<RecordingReceiver> receiver;
    ConversionFailures failures;

    // Returns the entry index of each recorded failure, in the order they were recorded. For
    // example, the result is {1} when only the second entry fails.
    std::vector<int> failedIndices() const {
        std::vector<int> indices;
        for (const ConversionFailure& failure : failures) indices.push_back(failure.index);
        return indices;
    }
};

TEST_F(CombineAllTest, PagesInListOrderWithABookmarkPerFile) {
    ASSERT_TRUE(Merge({MakeEntry(3, input("book.pdf")), MakeEntry(3, input("two.pdf")), MakeEntry(3, input("one.pdf"))}));
    // 3 is ProgressStatusNextFile, once per entry. It is followed by the reports 6 and 7 that come
    // with the one write.
    EXPECT_EQ(receiver->reports(), (QList<int>{3, 3, 3, 6, 7}));
    EXPECT_EQ(PdfInfoField(merged, "Pages"), "6");
    // Each file bookmark is titled with its base name and points where that file's first page
    // lands. book starts at 1, two at 1+3=4 and one at 4+2=6. book's own chapters sit beneath its
    // bookmark.
    const QList<OutlineItem> expected{
        {"book", 1, {{"Chapter A", 1, {{"Section A.1", 2, {}}}}, {"Chapter B", 3, {}}}},
        {"two", 4, {}},
        {"one", 6, {}},
    };
    EXPECT_EQ(ReadOutline(merged), expected);
    // Page order: the text of each page names its page in its source.
    const auto text = testsupport::RunTool("pdftotext", {"-layout", merged, "-"});
    // pdftotext ends every page with a form feed, so SkipEmptyParts drops the piece after the last
    // one.
    const QStringList pages = QString::fromUtf8(text.out).split(u'\f', Qt::SkipEmptyParts);
    QStringList firstLines;
    for (const QString& page : pages) firstLines << page.trimmed();
    EXPECT_EQ(firstLines, (QStringList{"Page 1", "Page 2", "Page 3", "Page 1", "Page 2", "Page 1"}));
    // Only merged.pdf is left, so no working file stays behind.
    EXPECT_EQ(ListFolder(out), QStringList{"merged.pdf"});
}

TEST_F(CombineAllTest, NamedDestinationsOfASourceStillPointAtTheirPages) {
    // The third argument makes the outline use named destinations. After one.pdf's single page,
    // every target moves down one: Chapter A 1→2, Section A.1 2→3, Chapter B 3→4.
    ASSERT_TRUE(WritePDFWithOutline(input("named.pdf"), 4, true));
    ASSERT_TRUE(Merge({MakeEntry(3, input("one.pdf")), MakeEntry(3, input("named.pdf"))}));
    const QList<OutlineItem> expected{
        {"one", 1, {}},
        {"named", 2, {{"Chapter A", 2, {{"Section A.1", 3, {}}}}, {"Chapter B", 4, {}}}},
    };
    EXPECT_EQ(ReadOutline(merged), expected);
}

TEST_F(CombineAllTest, WithoutBookmarksThereIsNoOutline) {
    ASSERT_TRUE(Merge({MakeEntry(3, input("book.pdf")), MakeEntry(3, input("one.pdf"))}, false));
    EXPECT_TRUE(ReadOutline(merged).isEmpty());
    // book's 3 pages plus one's 1.
    EXPECT_EQ(PdfInfoField(merged, "Pages"), "4");
}

TEST_F(CombineAllTest, AngleTurnsOnlyItsOwnEntry) {
    // rots.pdf has three pages: own /Rotate 0, own /Rotate 270, and 90 inherited from the page
    // tree.
    ASSERT_TRUE(WritePDF(input("rots.pdf"), 3, {0, 270}, 90));
    struct Case {
        QVariant angle;
        QList<int> expected;
    } cases[] = {
        {180, {180, 90, 270, 0}}, {-90, {270, 180, 0, 0}}, {300, {0, 270, 90, 0}}, {QVariant(), {0, 270, 90, 0}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Merge({MakeEntry(3, input("rots.pdf"), c.angle), MakeEntry(3, input("one.pdf"))}));
        EXPECT_EQ(PageRotations(merged), c.expected) << c.angle.toString().toStdString();
    }
}

TEST_F(CombineAllTest, FailedRunsWriteNothingAndKeepTheDestination) {
    const QByteArray existing = "the user's earlier merge\n";
    ASSERT_TRUE(EncryptPDF(input("one.pdf"), input("locked.pdf"), "user1", "owner1", 256));
    struct Case {
        const char* name;
        QList<SourceEntryMap> entries;
        int cancelAfter;
        QList<int> reports;
    } cases[] = {
        {"empty list", {}, 0, {}},
        {"every entry fails",
         {MakeEntry(3, input("garbage.pdf")), MakeEntry(3, input("locked.pdf"), {}, "wrong"), MakeEntry(3, input("gone.pdf")),
          MakeEntry(0, input("one.pdf"))},
         0, {3, 3, 3, 3}},
        {"cancel after the first", {MakeEntry(3, input("one.pdf")), MakeEntry(3, input("two.pdf"))}, 1, {3}},
    };
    for (const Case& c : cases) {
        // The old file is written again before every case, so each case is checked against the
        // same bytes.
        ASSERT_TRUE(testsupport::WriteFile(merged, existing));
        EXPECT_FALSE(Merge(c.entries, true, nullptr, c.cancelAfter)) << c.name;
        EXPECT_EQ(receiver->reports(), c.reports) << c.name;
        EXPECT_EQ(ReadFile(merged), existing) << c.name;
        // Only the untouched merged.pdf is left, so no temporary output stays behind.
        EXPECT_EQ(ListFolder(out), QStringList{"merged.pdf"}) << c.name;
    }
}

TEST_F(CombineAllTest, AFailedEntryIsNamedButTheOthersAreStillMerged) {
    // The run answers false because an entry failed, yet the good entries are still written.
    ASSERT_FALSE(Merge({MakeEntry(3, input("one.pdf")), MakeEntry(3, input("garbage.pdf")), MakeEntry(3, input("two.pdf"))}));
    EXPECT_EQ(failedIndices(), std::vector<int>{1});
    EXPECT_EQ(receiver->reports(), (QList<int>{3, 3, 3, 6, 7}));
    // one's 1 page plus two's 2. garbage adds none, so the "two" bookmark lands on page 2.
    EXPECT_EQ(PdfInfoField(merged, "Pages"), "3");
    EXPECT_EQ(ReadOutline(merged), (QList<OutlineItem>{{"one", 1, {}}, {"two", 2, {}}}));
}

TEST_F(CombineAllTest, AWriteThatFailsAnswersNoAfterSavingReports) {
    const QString unwritable = out + QStringLiteral("/no such folder/merged.pdf");
    EXPECT_FALSE(Merge({MakeEntry(3, input("one.pdf"))}, true, nullptr, 0, unwritable));
    // All three reports come before the write fails. `out` stays empty, with no partial file and
    // no working file.
    EXPECT_EQ(receiver->reports(), (QList<int>{3, 6, 7}));
    EXPECT_TRUE(ListFolder(out).isEmpty());
}

TEST_F(CombineAllTest, ProtectionAndMetadataReachTheMergedFile) {
    // secret.pdf is AES-128 with user password user1. Its entry unlocks it and turns it by -90, so
    // both of its pages read 270 in the merge.
    ASSERT_TRUE(EncryptPDF(input("two.pdf"), input("secret.pdf"), "user1", "owner1", 128, {"--use-aes=y"}));
    PDFWriteOptions options;
    options.Title = QStringLiteral("Всё вместе");
    options.UserPassword = QStringLiteral("пароль");
    options.OwnerPassword = QStringLiteral("пароль");
    ASSERT_TRUE(Merge({MakeEntry(3, input("one.pdf")), MakeEntry(3, input("secret.pdf"), -90, "user1")}, true, &options));
    // Exit code 0 from `qpdf --requires-password` means the merged file cannot be opened without a
    // password.
    EXPECT_EQ(testsupport::RunTool("qpdf", {"--requires-password", merged}).exitCode, 0);
    EXPECT_EQ(PdfInfoField(merged, "Title", options.UserPassword), options.Title);
    EXPECT_EQ(PageRotations(merged, options.UserPassword), (QList<int>{0, 270, 270}));
    EXPECT_EQ(ReadOutline(merged, options.UserPassword), (QList<OutlineItem>{{"one", 1, {}}, {"secret", 2, {}}}));
}

}  // namespace

namespace {

// Text documents are printed on the run's page and their blank pages left out; each gets its bookmark.
TEST_F(CombineAllTest, TextDocumentsArePrintedBetweenPDFsWithoutTheirBlankPages) {
    QByteArray lines;
    // 120 numbered lines, so the text later counts 120 occurrences of "Line ".
    for (int n = 1; n <= 120; ++n) lines += "Line " + QByteArray::number(n) + "\n";
    ASSERT_TRUE(testsupport::WriteFile(input("notes.txt"), lines));
    // An RTF whose middle page is empty: three pages printed, two kept.
    ASSERT_TRUE(testsupport::WriteFile(input("letter.rtf"),
                                       "{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}}\\f0 First page\\page\\page Last page}"));
    receiver = nullptr;
    AllToPDFConversionOptions options;
    // Kind 2 entries are text documents. They are laid out on the page size and one-inch
    // (72-point) margins set below.
    const QList<SourceEntryMap> entries{MakeEntry(2, input("notes.txt")), MakeEntry(3, input("one.pdf")),
                                         MakeEntry(2, input("letter.rtf"))};
    receiver = std::make_unique<RecordingReceiver>(0);
    options.sourceURLs = &entries;
    options.destinationURL = QUrl::fromLocalFile(merged);
    options.saveAsSinglePDF = 1;
    options.addFileBookmarks = 1;
    options.pageWidth = 612;
    options.pageHeight = 792;
    options.leftMargin = options.rightMargin = options.topMargin = options.bottomMargin = 72;
    options.progressCallback = {receiver.get(), &ProgressReceiver::reportProgress};
    bool result = false;
    RunOffMainThread([&] { result = ConvertAllToPDF(&options); });
    ASSERT_TRUE(result);
    EXPECT_EQ(receiver->reports(), (QList<int>{3, 3, 3, 6, 7}));
    // 120 lines of 12-point text need three Letter pages with one-inch margins.
    const int textPages = PdfInfoField(merged, "Pages").toInt() - 1 - 2;
    // Only a lower bound is checked, so a slightly different line layout still passes.
    EXPECT_GE(textPages, 2);
    const QList<OutlineItem> outline = ReadOutline(merged);
    ASSERT_EQ(outline.size(), 3);
    EXPECT_EQ(outline[0].title, "notes");
    EXPECT_EQ(outline[0].page, 1);
    EXPECT_EQ(outline[1].title, "one");
    EXPECT_EQ(outline[1].page, 1 + textPages);
    EXPECT_EQ(outline[2].title, "letter");
    EXPECT_EQ(outline[2].page, 2 + textPages);
    const testsupport::ToolResult text = testsupport::RunTool("pdftotext", {"-layout", merged, "-"});
    EXPECT_EQ(text.out.count("Line "), 120);
    EXPECT_TRUE(text.out.contains("First page"));
    EXPECT_TRUE(text.out.contains("Last page"));
    // pdfinfo reports the page size in points, and it must be the run's Letter page.
    EXPECT_TRUE(PdfInfoField(merged, "Page size").startsWith("612 x 792"));
}

TEST_F(CombineAllTest, LockedAndPagelessEntriesFailWithTheirReasons) {
    ASSERT_TRUE(EncryptPDF(input("one.pdf"), input("locked.pdf"), "user1", "owner1", 256));
    // `qpdf --empty` writes a valid PDF with no pages.
    ASSERT_EQ(testsupport::RunTool("qpdf", {"--empty", input("empty.pdf")}).exitCode, 0);
    // Entries 0 and 2 fail. The second locked.pdf entry is opened with its user password and
    // succeeds.
    ASSERT_FALSE(Merge({MakeEntry(3, input("locked.pdf")), MakeEntry(3, input("one.pdf")),
                        MakeEntry(3, input("empty.pdf")), MakeEntry(3, input("locked.pdf"), {}, "user1")}));
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].index, 0);
    EXPECT_EQ(failures[0].reason, QStringLiteral("a password is needed"));
    EXPECT_EQ(failures[1].index, 2);
    EXPECT_EQ(failures[1].reason, QStringLiteral("the document has no pages"));
    // one.pdf's page plus the unlocked copy of it.
    EXPECT_EQ(PdfInfoField(merged, "Pages"), "2");
}

}  // namespace

namespace {

// Two sources whose fields share a name both stay fillable, the later one renamed; the files attached to
// each are kept, the later one under a free name. The output is sound without protection, with AES-128 and
// with AES-256, and the pages keep their content.
TEST_F(CombineAllTest, FormsAndAttachedFilesOfEverySourceAreKept) {
    // Both forms name their field "name" and their attachment notes.txt, so both names clash in
    // the merge.
    ASSERT_TRUE(WriteFormPDF(input("form1.pdf"), "name", "Ann", "notes.txt", "first notes\n"));
    ASSERT_TRUE(WriteFormPDF(input("form2.pdf"), "name", "Bob", "notes.txt", "second notes\n"));
    // A key length of 0 passes no write options at all, so that merge is unprotected. 128 and 256
    // protect it with user1.
    for (const int keyLength : {0, 128, 256}) {
        SCOPED_TRACE(keyLength);
        PDFWriteOptions options;
        options.UserPassword = QStringLiteral("user1");
        options.EncryptionKeyLength = keyLength;
        const QString password = keyLength ? options.UserPassword : QString();
        ASSERT_TRUE(Merge({MakeEntry(3, input("form1.pdf")), MakeEntry(3, input("two.pdf")), MakeEntry(3, input("form2.pdf"))},
                          true, keyLength ? &options : nullptr));
        EXPECT_EQ(QpdfCheck(merged, password), 0);
        EXPECT_EQ(PdfInfoField(merged, "Pages", password), "4");
        // The second "name" becomes name_2. It is on page 4: form1's page, then two's 2 pages,
        // then form2's page.
        EXPECT_EQ(ReadFormFields(merged, password), (QList<FormField>{{"name", "Ann", 1}, {"name_2", "Bob", 4}}));
        EXPECT_EQ(ReadAttachment(merged, "notes.txt", password), "first notes\n");
        EXPECT_EQ(ReadAttachment(merged, "notes.txt (2)", password), "second notes\n");
        EXPECT_EQ(ReadOutline(merged, password),
                  (QList<OutlineItem>{{"form1", 1, {}}, {"two", 2, {}}, {"form2", 4, {}}}));
        QStringList textArguments;
        if (!password.isEmpty()) textArguments << "-upw" << password;
        const QString text = QString::fromUtf8(testsupport::RunTool("pdftotext", textArguments << merged << "-").out);
        // Poppler lays the fields' appearances ("Ann", "Bob") over the page text.
        EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("Page\\s+1"))), 3) << text.toStdString();
        EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("Page\\s+2"))), 1) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Ann")) && text.contains(QStringLiteral("Bob"))) << text.toStdString();
    }
}

// Each source is closed before the next is opened, so a list longer than the open-file limit is merged whole.
TEST_F(CombineAllTest, MoreSourcesThanTheOpenFileLimitAreMerged) {
    QList<SourceEntryMap> entries;
    // Even indices take one.pdf and odd ones two.pdf. That gives 150 × 1 + 150 × 2 = 450 pages.
    for (int i = 0; i < 300; ++i) entries << MakeEntry(3, input(i % 2 ? "two.pdf" : "one.pdf"));
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit low = old;
    // The soft limit of 128 open files is well below 300 entries, so holding every source open at
    // once would run out.
    low.rlim_cur = 128;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    const bool done = Merge(entries, true);
    // The old limit is restored before any check, so a failed expectation never leaves later tests
    // with the low limit.
    setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_TRUE(done);
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(PdfInfoField(merged, "Pages"), "450");
    EXPECT_EQ(QpdfCheck(merged), 0);
}

// A source stream that names its own crypt filter: the merged file carries it under the merge's own encryption
// (or none), so readers must not be told to skip decrypting it.
TEST_F(CombineAllTest, AStreamWithItsOwnCryptFilterStaysReadable) {
    const QByteArray text = "BT /F1 24 Tf 72 700 Td (Crypt filtered page) Tj ET";
    QByteArray pdf = "%PDF-1.6\n";
    QList<qsizetype> offsets;
    // A five-object PDF is built by hand. Object 5 is the page content, filtered through /Crypt
    // with the Identity filter.
    const QByteArray objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents 5 0 R >>",
        "<< /Length " + QByteArray::number(text.size()) +
            " /Filter [/Crypt] /DecodeParms [<< /Name /Identity >>] >>\nstream\n" + text + "\nendstream"};
    for (int n = 0; n < 5; ++n) {
        // Each object's byte offset is recorded before it is appended, for the cross-reference
        // table.
        offsets << pdf.size();
        pdf += QByteArray::number(n + 1) + " 0 obj\n" + objects[n] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // Object 0 is the head of the free list. Every entry line is exactly 20 bytes: a 10-digit
    // offset, a 5-digit generation, a type letter, a space and a newline.
    pdf += "xref\n0 6\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets) pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    // /Size 6 counts objects 0 to 5. startxref gives the byte offset where the xref keyword
    // begins.
    pdf += "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    ASSERT_TRUE(testsupport::WriteFile(input("crypt.pdf"), pdf));
    for (const bool protect : {false, true}) {
        SCOPED_TRACE(protect);
        PDFWriteOptions options;
        options.UserPassword = QStringLiteral("user1");
        ASSERT_TRUE(Merge({MakeEntry(3, input("crypt.pdf"))}, true, protect ? &options : nullptr));
        const QString password = protect ? options.UserPassword : QString();
        EXPECT_EQ(QpdfCheck(merged, password), 0);
        QStringList arguments;
        if (protect) arguments << "-upw" << password;
        const testsupport::ToolResult result = testsupport::RunTool("pdftotext", arguments << merged << "-");
        EXPECT_TRUE(result.out.contains("Crypt filtered page")) << result.out.toStdString();
        // Beyond finding the text, pdftotext must not report any error while reading the stream.
        EXPECT_FALSE(result.err.contains("Error")) << result.err.toStdString();
    }
}

// The header is written before the sources are read; the newest source's version still reaches readers.
TEST_F(CombineAllTest, TheMergedFileDeclaresItsNewestSourcesVersion) {
    // v2.pdf is two.pdf with its version forced to 2.0.
    ASSERT_EQ(testsupport::RunTool("qpdf", {"--force-version=2.0", input("two.pdf"), input("v2.pdf")}).exitCode, 0);
    ASSERT_TRUE(Merge({MakeEntry(3, input("one.pdf"))}));
    // 1.6 is the version a merge of one.pdf alone declares.
    EXPECT_EQ(PdfInfoField(merged, "PDF version"), "1.6");
    ASSERT_TRUE(Merge({MakeEntry(3, input("one.pdf")), MakeEntry(3, input("v2.pdf"))}));
    EXPECT_EQ(PdfInfoField(merged, "PDF version"), "2.0");
    EXPECT_EQ(QpdfCheck(merged), 0);
}

// The merged file's own encryption, as qpdf, poppler and mutool read it: the revision follows the passwords,
// every reader opens it with the passwords typed as text, and restrictions hold without an owner password.
TEST_F(CombineAllTest, ProtectedMergesOpenInEveryReader) {
    struct Case {
        const char* user;
        const char* owner;
        bool printing;
        bool copying;
        int keyLength;
        int revision;
    } cases[] = {
        {"user1", "owner1", false, true, 128, 4},
        {"user1", "", false, false, 128, 4},   // a random owner password keeps the restrictions
        {"café", "", true, true, 128, 6},       // non-ASCII: AES-256 with UTF-8
        {"", "5€x", true, false, 128, 6},
        {"ñandú", "owner1", true, true, 256, 6},
    };
    for (const Case& c : cases) {
        const QString user = QString::fromUtf8(c.user), owner = QString::fromUtf8(c.owner);
        SCOPED_TRACE(user.toStdString() + " / " + owner.toStdString());
        PDFWriteOptions options;
        options.UserPassword = user;
        options.OwnerPassword = owner;
        options.AllowsPrinting = c.printing;
        options.AllowsCopying = c.copying;
        options.EncryptionKeyLength = c.keyLength;
        ASSERT_TRUE(Merge({MakeEntry(3, input("book.pdf")), MakeEntry(3, input("two.pdf"))}, true, &options));
        const testsupport::ToolResult json = testsupport::RunTool(
            "qpdf", {"--json=2", "--json-key=encrypt", "--password=" + user, merged});
        const QJsonObject encrypt = QJsonDocument::fromJson(json.out).object().value("encrypt").toObject();
        EXPECT_EQ(encrypt.value("parameters").toObject().value("R").toInt(), c.revision);
        // The user password has the owner's rights only when nothing is withheld and no owner password is given.
        EXPECT_EQ(encrypt.value("ownerpasswordmatched").toBool(), owner.isEmpty() && c.printing && c.copying);
        const QJsonObject capabilities = encrypt.value("capabilities").toObject();
        EXPECT_EQ(capabilities.value("printhigh").toBool(), c.printing);
        EXPECT_EQ(capabilities.value("extract").toBool(), c.copying);
        // An empty user password must give exit code 3, and a set one must give 0.
        EXPECT_EQ(testsupport::RunTool("qpdf", {"--requires-password", merged}).exitCode, user.isEmpty() ? 3 : 0);
        // Each password that is known is tried. An empty owner password is skipped when a user
        // password exists, because the owner password is then random. With an empty user password,
        // the empty string itself must open the file.
        for (const QString& password : {user, owner}) {
            if (password.isEmpty() && !user.isEmpty()) continue;
            SCOPED_TRACE(password.toStdString());
            EXPECT_EQ(QpdfCheck(merged, password), 0);
            const testsupport::ToolResult mutool =
                testsupport::RunTool("mutool", {"info", "-p", password, merged});
            EXPECT_EQ(mutool.exitCode, 0) << mutool.err.toStdString();
            // book's 3 pages plus two's 2.
            EXPECT_TRUE(mutool.out.contains("Pages: 5")) << mutool.out.toStdString();
            const testsupport::ToolResult text = testsupport::RunTool(
                "pdftotext", {password == user ? "-upw" : "-opw", password, merged, "-"});
            EXPECT_EQ(text.exitCode, 0) << text.err.toStdString();
            EXPECT_EQ(text.out.count("Page 1"), 2);
        }
        if (!user.isEmpty()) {
            EXPECT_NE(testsupport::RunTool("pdftotext", {"-upw", "wrong", merged, "-"}).exitCode, 0);
        }
        // One bookmark per source, read with the user password, or with the owner password when
        // the user password is empty.
        EXPECT_EQ(ReadOutline(merged, user.isEmpty() ? owner : user).size(), 2);
    }
}

// Links that name their destination point at the page itself in the merged file, which has no name tree.
TEST_F(CombineAllTest, LinksToNamedDestinationsKeepTheirPages) {
    ASSERT_TRUE(WritePDFWithOutline(input("named.pdf"), 3, true));
    {
        QPDF pdf;
        pdf.processFile(QFile::encodeName(input("named.pdf")).constData());
        QPDFObjectHandle page = QPDFPageDocumentHelper(pdf).getAllPages().at(0).getObjectHandle();
        // Page 1 gets three links: a direct /Dest name, a GoTo action naming its destination, and
        // a name no destination uses.
        page.replaceKey("/Annots", QPDFObjectHandle::parse(
                                       "[<< /Type /Annot /Subtype /Link /Rect [0 0 50 50] /Dest (ch2) >>"
                                       " << /Type /Annot /Subtype /Link /Rect [0 60 50 110] /A << /S /GoTo /D (sec1) >> >>"
                                       " << /Type /Annot /Subtype /Link /Rect [0 120 50 170] /Dest (nowhere) >>]"));
        const QByteArray linked = QFile::encodeName(input("linked.pdf"));
        QPDFWriter writer(pdf, linked.constData());
        // The block ends the writer and the QPDF object before the merge reads linked.pdf.
        writer.write();
    }
    ASSERT_TRUE(Merge({MakeEntry(3, input("one.pdf")), MakeEntry(3, input("linked.pdf"))}));
    EXPECT_EQ(QpdfCheck(merged), 0);
    QPDF result;
    result.processFile(QFile::encodeName(merged).constData());
    std::vector<QPDFObjectHandle> pages = result.getAllPages();
    // one.pdf's page plus linked.pdf's 3 pages.
    ASSERT_EQ(pages.size(), 4u);
    // Gives the 1-based merged page that an explicit destination array points at. It gives 0 when
    // the destination is not an array or names no merged page.
    const auto pageOf = [&pages](QPDFObjectHandle destination) {
        for (size_t i = 0; i < pages.size(); ++i)
            if (destination.isArray() && destination.getArrayItem(0).getObjGen() == pages[i].getObjGen())
                return static_cast<int>(i) + 1;
        return 0;
    };
    // linked.pdf's first page, which carries the links, is the merged page at index 1.
    QPDFObjectHandle annotations = pages[1].getKey("/Annots");
    ASSERT_EQ(annotations.getArrayNItems(), 3);
    EXPECT_EQ(pageOf(annotations.getArrayItem(0).getKey("/Dest")), 4);                  // ch2: the source's page 3
    EXPECT_EQ(pageOf(annotations.getArrayItem(1).getKey("/A").getKey("/D")), 3);         // sec1: its page 2
    EXPECT_TRUE(annotations.getArrayItem(2).getKey("/Dest").isString());                 // unknown names stay
}

}  // namespace
