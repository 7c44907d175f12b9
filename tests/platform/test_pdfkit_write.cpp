// Writing documents: information entries, protection, atomic replacement and the in-memory form.
#include <gtest/gtest.h>

#include <poppler-qt6.h>
#include <sys/resource.h>

#include <QFile>
#include <csignal>
#include <QJsonObject>

#include "Failure.h"
#include "PDFDocument.h"
#include "PDFKitFixtures.h"
#include "TestSupport.h"

using namespace pdfkit_fixtures;

namespace {

// Writes the bytes into the scratch folder and opens that file; the result is null on failure.
std::unique_ptr<PDFDocument> Open(const Scratch& scratch, const QString& name, const QByteArray& bytes) {
    scratch.write(name, bytes);
    return PDFDocument::initWithURL(scratch.url(name));
}

// Pages are joined with '|' so a whole document compares as one string, for example "Page 1|Page
// 2". -upw passes the user password to pdftotext when one is given.
QString PageTexts(const QString& path, const QString& password = QString()) {
    QStringList arguments;
    if (!password.isEmpty()) arguments << "-upw" << password;
    arguments << path << "-";
    QStringList pages = QString::fromUtf8(testsupport::RunTool("pdftotext", arguments).out).split('\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    for (QString& page : pages) page = page.trimmed();
    return pages.join('|');
}

// `qpdf --check` with an optional password: 0 when the file is sound.
int QpdfCheck(const QString& path, const QString& password = QString()) {
    QStringList arguments{"--check"};
    if (!password.isEmpty()) arguments << "--password=" + password;
    return Qpdf(arguments << path);
}

// Each given entry replaces the source's, and non-ASCII text survives the round trip through
// pdfinfo. Producer is set to Pagloom on every write, while entries left unset, such as Creator
// here, keep the source's value.
TEST(PDFKitWrite, InformationEntriesKeepNonASCIIText) {
    Scratch scratch;
    auto document = Open(scratch, "in.pdf", BuildPDF({PageSpec{}}, [](QPDF& qpdf) {
        QPDFObjectHandle info = qpdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Title (Old) /Creator (Maker) >>"));
        qpdf.getTrailer().replaceKey("/Info", info);
    }));
    ASSERT_NE(document, nullptr);
    PDFWriteOptions options;
    options.Title = QStringLiteral("Über Straße — 日本語");
    options.Author = QStringLiteral("Jürgen Ω");
    options.Subject = QStringLiteral("Тема письма");
    options.Keywords = QStringLiteral("façade, naïve");
    ASSERT_TRUE(document->writeToURL(scratch.url("out.pdf"), &options));
    const QString out = scratch.path("out.pdf");
    EXPECT_EQ(PdfInfoField(out, "Title"), options.Title);
    EXPECT_EQ(PdfInfoField(out, "Author"), options.Author);
    EXPECT_EQ(PdfInfoField(out, "Subject"), options.Subject);
    EXPECT_EQ(PdfInfoField(out, "Keywords"), options.Keywords);
    EXPECT_EQ(PdfInfoField(out, "Producer"), "Pagloom");
    EXPECT_EQ(PdfInfoField(out, "Creator"), "Maker");  // entries not given are kept
    EXPECT_EQ(QpdfCheck(out), 0);

    // Without options the source's own entries stay; the document in memory was not changed by the first write.
    ASSERT_TRUE(document->writeToURL(scratch.url("plain.pdf")));
    // The source had no CreationDate, and writing an opened file adds none; only a new document
    // gets one, as the next test shows.
    EXPECT_EQ(PdfInfoField(scratch.path("plain.pdf"), "Title"), "Old");
    EXPECT_EQ(PdfInfoField(scratch.path("plain.pdf"), "Producer"), "Pagloom");
    EXPECT_TRUE(PdfInfoField(scratch.path("plain.pdf"), "CreationDate").isEmpty());

    // Empty strings count as absent.
    PDFWriteOptions empty;
    ASSERT_TRUE(document->writeToURL(scratch.url("empty.pdf"), &empty));
    EXPECT_EQ(PdfInfoField(scratch.path("empty.pdf"), "Title"), "Old");
}

// A document created empty and filled by insertPage has no source information, so writing gives it
// a CreationDate as well as the Producer entry.
TEST(PDFKitWrite, NewDocumentGetsCreationDate) {
    Scratch scratch;
    auto source = Open(scratch, "in.pdf", NumberedPDF(1));
    ASSERT_NE(source, nullptr);
    PDFDocument document;
    ASSERT_FALSE(document.insertPage(source->pageAtIndex(0), 0).isNull());
    ASSERT_TRUE(document.writeToURL(scratch.url("out.pdf")));
    EXPECT_FALSE(PdfInfoField(scratch.path("out.pdf"), "CreationDate").isEmpty());
    EXPECT_EQ(PdfInfoField(scratch.path("out.pdf"), "Producer"), "Pagloom");
}

// One row per write: the passwords and permissions asked for, then what qpdf and the readers
// should find. revision is the standard handler's R value, 4 for AES-128 and 6 for AES-256.
// keyLength 0 leaves the length unset, which writes R 4.
struct EncryptionCase {
    const char* name;
    const char* owner;
    const char* user;
    bool printing;
    bool copying;
    int keyLength;
    int revision;          // expected R
    const char* method;    // expected qpdf method
    bool needsPassword;    // the file does not open without one
    // Our reader after opening with each password: {printing, copying}.
    bool printWithUser;
    bool copyWithUser;
};

// A user password makes the file ask for one (qpdf exits 0), while an owner password alone leaves
// it readable without one (exits 3). A key length of 128 is raised to 256 (R 6) when a password
// cannot be written in PDFDocEncoding, as with Cyrillic; Latin-1 passwords stay at 128 (R 4).
TEST(PDFKitWrite, EncryptionFollowsKeyLengthAndPasswords) {
    Scratch scratch;
    const QString source = scratch.write("in.pdf", NumberedPDF(2));
    const EncryptionCase cases[] = {
        {"both passwords, 128", "owner1", "user1", false, false, 128, 4, "AESv2", true, false, false},
        {"both passwords, 256", "owner1", "user1", true, false, 256, 6, "AESv3", true, true, false},
        {"owner only, nothing allowed", "owner1", "", false, false, 128, 4, "AESv2", false, false, false},
        {"owner only, printing allowed", "owner1", "", true, false, 128, 4, "AESv2", false, true, false},
        {"owner only, copying allowed, 256", "owner1", "", false, true, 256, 6, "AESv3", false, false, true},
        // The user password alone protects the file and serves as owner password too.
        {"user only", "", "user1", false, false, 128, 4, "AESv2", true, true, true},
        // Outside PDFDocEncoding: AES-128 cannot carry them, so AES-256 is written even though 128 was asked.
        {"Cyrillic, 128", "владелец", "пароль", true, true, 128, 6, "AESv3", true, true, true},
        {"Cyrillic owner only", "владелец", "", false, false, 128, 6, "AESv3", false, false, false},
        // Latin-1 fits PDFDocEncoding.
        {"Latin-1, 128", "öwner", "päss", true, true, 128, 4, "AESv2", true, true, true},
        {"unset key length", "owner1", "user1", true, true, 0, 4, "AESv2", true, true, true},
    };
    // Each row writes its own numbered file, from enc1.pdf onwards, so no row reads another row's
    // output.
    int n = 0;
    for (const EncryptionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString owner = QString::fromUtf8(c.owner), user = QString::fromUtf8(c.user);
        const QString out = scratch.path(QStringLiteral("enc%1.pdf").arg(++n));
        {
            auto document = PDFDocument::initWithURL(QUrl::fromLocalFile(source));
            ASSERT_NE(document, nullptr);
            PDFWriteOptions options;
            options.OwnerPassword = owner;
            options.UserPassword = user;
            options.AllowsPrinting = c.printing;
            options.AllowsCopying = c.copying;
            options.EncryptionKeyLength = c.keyLength;
            ASSERT_TRUE(document->writeToURL(QUrl::fromLocalFile(out), &options));
        }
        // qpdf's view: 0 = a password is needed, 3 = encrypted but opens without one.
        EXPECT_EQ(Qpdf({"--requires-password", out}), c.needsPassword ? 0 : 3);
        // This is the owner password when there is one, else the user password, which then serves
        // as owner too. With it, qpdf's JSON must report that the owner password matched in every
        // row.
        const QString ownerOrUser = owner.isEmpty() ? user : owner;
        const QJsonObject encrypt = QpdfJson(out, "encrypt", ownerOrUser).value("encrypt").toObject();
        const QJsonObject parameters = encrypt.value("parameters").toObject();
        EXPECT_TRUE(encrypt.value("ownerpasswordmatched").toBool());
        EXPECT_EQ(parameters.value("R").toInt(), c.revision);
        // Key bits follow the revision written, not the length asked: R 6 means 256 and R 4 means
        // 128.
        EXPECT_EQ(parameters.value("bits").toInt(), c.revision == 6 ? 256 : 128);
        EXPECT_EQ(parameters.value("method").toString(), c.method);
        const QJsonObject capabilities = encrypt.value("capabilities").toObject();
        // The printing permission sets both low- and high-quality printing; copying maps to
        // extract.
        EXPECT_EQ(capabilities.value("printlow").toBool(), c.printing);
        EXPECT_EQ(capabilities.value("printhigh").toBool(), c.printing);
        EXPECT_EQ(capabilities.value("extract").toBool(), c.copying);
        EXPECT_EQ(QpdfCheck(out, ownerOrUser), 0);
        // Poppler opens it with the user password as poppler's viewers pass it: Latin-1 bytes for AES-128
        // (whose passwords are PDFDocEncoding), UTF-8 for AES-256.
        const QByteArray popplerPassword = c.revision == 6 ? user.toUtf8() : user.toLatin1();
        const std::unique_ptr<Poppler::Document> poppler = Poppler::Document::load(out, popplerPassword, popplerPassword);
        ASSERT_NE(poppler, nullptr);
        EXPECT_FALSE(poppler->isLocked());
        EXPECT_EQ(poppler->numPages(), 2);
        // The command-line tools take the password bytes as given; check them where those are the same.
        if (c.revision == 6 || popplerPassword == user.toUtf8()) {
            const QString info = PdfInfoField(out, "Encrypted", user);
            // The closing parenthesis tells pdfinfo's AES-128 label apart from algorithm:AES-256.
            EXPECT_TRUE(info.contains(c.revision == 6 ? "algorithm:AES-256" : "algorithm:AES)")) << info.toStdString();
            EXPECT_EQ(PageTexts(out, user), "Page 1|Page 2");
        }

        // Our own reader, with the user password (or none) and then the owner password.
        auto reread = PDFDocument::initWithURL(QUrl::fromLocalFile(out));
        ASSERT_NE(reread, nullptr);
        EXPECT_TRUE(reread->isEncrypted());
        EXPECT_EQ(reread->isLocked(), c.needsPassword);
        if (c.needsPassword) {
            EXPECT_FALSE(reread->unlockWithPassword(QStringLiteral("wrong")));
            EXPECT_TRUE(reread->unlockWithPassword(user));
        }
        EXPECT_EQ(reread->pageCount(), 2);
        EXPECT_EQ(reread->allowsPrinting(), c.printWithUser);
        EXPECT_EQ(reread->allowsCopying(), c.copyWithUser);
        EXPECT_EQ(reread->pageAtIndex(1).string().trimmed(), "Page 2");
        // A fresh open unlocked with the owner (or sole) password grants printing and copying in
        // every row, even where the user permissions deny them.
        auto asOwner = PDFDocument::initWithURL(QUrl::fromLocalFile(out));
        ASSERT_NE(asOwner, nullptr);
        EXPECT_TRUE(asOwner->unlockWithPassword(ownerOrUser));
        EXPECT_FALSE(asOwner->isLocked());
        EXPECT_TRUE(asOwner->allowsPrinting());
        EXPECT_TRUE(asOwner->allowsCopying());
    }
}

// Writing an unlocked encrypted source gives a plain file unless new protection is asked for. This
// holds with no options, with only a Title, and in memory through dataRepresentation: qpdf
// --is-encrypted exits 2, meaning not encrypted. New passwords replace the source's.
TEST(PDFKitWrite, SourceEncryptionIsNeverKept) {
    Scratch scratch;
    scratch.write("plain.pdf", NumberedPDF(2));
    ASSERT_TRUE(Encrypt(scratch.path("plain.pdf"), scratch.path("enc.pdf"), {"user1", "owner1", "256"}));
    auto document = PDFDocument::initWithURL(scratch.url("enc.pdf"));
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(document->unlockWithPassword("user1"));

    ASSERT_TRUE(document->writeToURL(scratch.url("open.pdf")));
    EXPECT_EQ(Qpdf({"--is-encrypted", scratch.path("open.pdf")}), 2);
    PDFWriteOptions info;
    info.Title = "T";
    ASSERT_TRUE(document->writeToURL(scratch.url("info.pdf"), &info));
    EXPECT_EQ(Qpdf({"--is-encrypted", scratch.path("info.pdf")}), 2);
    // dataRepresentation gives a complete PDF file in memory; it is put on disk here only so the
    // command-line tools can read it.
    const QByteArray bytes = document->dataRepresentation();
    ASSERT_TRUE(bytes.startsWith("%PDF-"));
    const QString memory = scratch.write("memory.pdf", bytes);
    EXPECT_EQ(Qpdf({"--is-encrypted", memory}), 2);
    EXPECT_EQ(PageTexts(memory), "Page 1|Page 2");

    // New protection replaces the old: the source's passwords no longer open the file.
    PDFWriteOptions protect;
    protect.OwnerPassword = "new-owner";
    protect.UserPassword = "new-user";
    ASSERT_TRUE(document->writeToURL(scratch.url("reprotected.pdf"), &protect));
    auto reread = PDFDocument::initWithURL(scratch.url("reprotected.pdf"));
    ASSERT_NE(reread, nullptr);
    EXPECT_FALSE(reread->unlockWithPassword("user1"));
    EXPECT_FALSE(reread->unlockWithPassword("owner1"));
    EXPECT_TRUE(reread->unlockWithPassword("new-user"));
}

// Each failing destination sets a reason that names it, caught by FailureScope. Afterwards the
// folder lists exactly as before, so no partial or temporary file stays, and the missing parent
// folder is not created.
TEST(PDFKitWrite, FailedWriteLeavesNothingBehind) {
    Scratch scratch;
    auto document = Open(scratch, "in.pdf", NumberedPDF(1));
    ASSERT_NE(document, nullptr);
    const QStringList before = testsupport::ListFolder(scratch.path(QString()));
    const struct {
        QUrl url;
        std::string reason;  // the destination is blamed
    } cases[] = {
        {scratch.url("missing/out.pdf"),
         "cannot write " + scratch.path("missing/out.pdf").toStdString() + ": No such file or directory"},
        {QUrl(QStringLiteral("https://example.invalid/out.pdf")), "the destination is not a local file"},
        {QUrl::fromLocalFile(scratch.path(QString())),  // a folder
         "cannot write " + scratch.path(QString()).toStdString() + ": Is a directory"},
    };
    for (const auto& c : cases) {
        // A fresh scope per case keeps each reason tied to that write alone.
        FailureScope scope;
        EXPECT_FALSE(document->writeToURL(c.url)) << c.reason;
        EXPECT_EQ(scope.reason().toStdString(), c.reason);
    }
    EXPECT_FALSE(QFile::exists(scratch.path("missing")));
    EXPECT_EQ(testsupport::ListFolder(scratch.path(QString())), before);
}

// Lowers the largest file size this process may write, so that writes fail part-way as on a full disk.
class FileSizeLimit {
public:
    // SIGXFSZ is ignored first: the kernel sends it when a write passes RLIMIT_FSIZE, and its
    // default action ends the process, while ignored the write fails with EFBIG instead. Only the
    // soft limit is lowered, and ok() is false when setrlimit refuses.
    explicit FileSizeLimit(rlim_t bytes) {
        m_oldHandler = signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        m_ok = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // Restores the earlier limit and then the earlier handler, so later writes in the process are
    // not limited.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        signal(SIGXFSZ, m_oldHandler);
    }
    bool ok() const { return m_ok; }

private:
    rlimit m_old{};
    sighandler_t m_oldHandler;
    bool m_ok = false;
};

// Sixty pages make an output larger than the 4096-byte limit, so each write fails part-way.
// Replacing out.pdf keeps its old contents, the write to new.pdf leaves no file, and the folder
// lists as before. The reason reports a full disk, though the cause is the size limit. Once the
// limit is lifted, the same document writes a sound file.
TEST(PDFKitWrite, FailureDuringWritingKeepsTheOldFile) {
    Scratch scratch;
    const QByteArray old("an earlier output");
    scratch.write("out.pdf", old);
    auto document = Open(scratch, "src.pdf", NumberedPDF(60));
    ASSERT_NE(document, nullptr);
    const QStringList before = testsupport::ListFolder(scratch.path(QString()));
    {
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.ok());
        FailureScope scope;
        EXPECT_FALSE(document->writeToURL(scratch.url("out.pdf")));
        EXPECT_EQ(scope.reason().toStdString(), "disk full while writing " + scratch.path("out.pdf").toStdString());
        EXPECT_FALSE(document->writeToURL(scratch.url("new.pdf")));
    }
    EXPECT_EQ(testsupport::ReadFile(scratch.path("out.pdf")), old);
    EXPECT_EQ(testsupport::ListFolder(scratch.path(QString())), before);
    // Nothing of the failure stays with the document.
    ASSERT_TRUE(document->writeToURL(scratch.url("out.pdf")));
    EXPECT_EQ(QpdfCheck(scratch.path("out.pdf")), 0);
}

// Writing over the file a document was opened from succeeds, and the document keeps reading its
// pages afterwards, so the second write still gives pages 2 and 3. The folder then holds only the
// two outputs.
TEST(PDFKitWrite, DocumentCanReplaceItsOwnFile) {
    Scratch scratch;
    auto document = Open(scratch, "doc.pdf", NumberedPDF(3));
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(document->removePageAtIndex(0));
    ASSERT_TRUE(document->pageAtIndex(0).setRotation(90));
    ASSERT_TRUE(document->writeToURL(scratch.url("doc.pdf")));
    EXPECT_EQ(QpdfCheck(scratch.path("doc.pdf")), 0);
    EXPECT_EQ(PageTexts(scratch.path("doc.pdf")), "Page 2|Page 3");
    // The document still reads its pages from the replaced content and can be written again.
    ASSERT_TRUE(document->writeToURL(scratch.url("again.pdf")));
    EXPECT_EQ(PageTexts(scratch.path("again.pdf")), "Page 2|Page 3");
    EXPECT_EQ(testsupport::ListFolder(scratch.path(QString())), (QStringList{"again.pdf", "doc.pdf"}));
}

// Keys absent from the map take defaults: UserPassword stays empty and AllowsCopying true.
// asksForPassword is true here because an owner password is set, and false for default options.
// Converting to a map and back gives the same map.
TEST(PDFKitWrite, OptionsMapRoundTrip) {
    QVariantMap map{{"Title", "T"},          {"Author", "A"},           {"OwnerPassword", "o"},
                    {"AllowsPrinting", false}, {"EncryptionKeyLength", 256}};
    const PDFWriteOptions options = PDFWriteOptions::fromVariantMap(map);
    EXPECT_EQ(options.Title, "T");
    EXPECT_EQ(options.OwnerPassword, "o");
    EXPECT_TRUE(options.UserPassword.isEmpty());
    EXPECT_FALSE(options.AllowsPrinting);
    EXPECT_TRUE(options.AllowsCopying);
    EXPECT_EQ(options.EncryptionKeyLength, 256);
    EXPECT_TRUE(options.asksForPassword());
    const PDFWriteOptions again = PDFWriteOptions::fromVariantMap(options.toVariantMap());
    EXPECT_EQ(again.toVariantMap(), options.toVariantMap());
    EXPECT_FALSE(PDFWriteOptions().asksForPassword());
}

}  // namespace
