#include "EngineFixtures.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEFStreamObjectHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>

#include "TestPDFBuilder.h"
#include "TestSupport.h"

namespace enginetest {

SourceEntryMap MakeEntry(int type, const QString& path, const QVariant& angle, const QString& password) {
    SourceEntryMap entry{{kSourceFileTypeKey, type}, {kSourceFilePathKey, QUrl::fromLocalFile(path)}};
    if (angle.isValid()) entry.insert(kSourceAngleKey, angle);
    if (!password.isNull()) entry.insert(kSourcePasswordKey, password);
    return entry;
}

namespace {

// A builder holding `pages` pages, page n showing "Page n".
void AddNumberedPages(testsupport::TestPDFBuilder& builder, int pages) {
    for (int n = 1; n <= pages; ++n) builder.addTextPage("Page " + std::to_string(n));
}

}  // namespace

bool WritePDF(const QString& path, int pages, const QList<int>& pageRotations, int inheritedRotation) {
    testsupport::TestPDFBuilder builder;
    AddNumberedPages(builder, pages);
    QPDF& pdf = builder.pdf();
    if (inheritedRotation)
        pdf.getRoot().getKey("/Pages").replaceKey("/Rotate", QPDFObjectHandle::newInteger(inheritedRotation));
    std::vector<QPDFObjectHandle> all = pdf.getAllPages();
    for (int i = 0; i < pageRotations.size() && i < static_cast<int>(all.size()); ++i)
        all[static_cast<size_t>(i)].replaceKey("/Rotate", QPDFObjectHandle::newInteger(pageRotations[i]));
    return builder.write(path);
}

bool WriteFormPDF(const QString& path, const QString& fieldName, const QString& value, const QString& attachmentName,
                  const QByteArray& attachmentText) {
    testsupport::TestPDFBuilder builder;
    const QPDFObjectHandle page = builder.addTextPage("Page 1");
    builder.addTextField(page, fieldName.toStdString(), value.toStdString(), QRectF(72, 700, 228, 20));
    QPDF& pdf = builder.pdf();
    const std::string name = attachmentName.toStdString();
    QPDFEmbeddedFileDocumentHelper(pdf).replaceEmbeddedFile(
        name, QPDFFileSpecObjectHelper::createFileSpec(
                  pdf, name, QPDFEFStreamObjectHelper::createEFStream(pdf, attachmentText.toStdString())));
    return builder.write(path);
}

QList<FormField> ReadFormFields(const QString& path, const QString& password) {
    QStringList args{QStringLiteral("--json=2"), QStringLiteral("--json-key=acroform")};
    if (!password.isEmpty()) args << QStringLiteral("--password=") + password;
    args << path;
    const auto result = testsupport::RunTool(QStringLiteral("qpdf"), args);
    QList<FormField> fields;
    const QJsonArray list =
        QJsonDocument::fromJson(result.out).object().value("acroform").toObject().value("fields").toArray();
    for (const QJsonValue& value : list) {
        const QJsonObject field = value.toObject();
        const QString text = field.value("value").toString();
        fields.append({field.value("fullname").toString(), text.startsWith("u:") ? text.mid(2) : text,
                       field.value("pageposfrom1").toInt()});
    }
    return fields;
}

QByteArray ReadAttachment(const QString& path, const QString& name, const QString& password) {
    QStringList args{QStringLiteral("--show-attachment=") + name};
    if (!password.isEmpty()) args << QStringLiteral("--password=") + password;
    args << path;
    const auto result = testsupport::RunTool(QStringLiteral("qpdf"), args);
    return result.exitCode == 0 ? result.out : QByteArray();
}

int QpdfCheck(const QString& path, const QString& password) {
    QStringList args{QStringLiteral("--check")};
    if (!password.isEmpty()) args << QStringLiteral("--password=") + password;
    args << path;
    return testsupport::RunTool(QStringLiteral("qpdf"), args).exitCode;
}

void PrintTo(const FormField& field, std::ostream* os) {
    *os << field.name.toStdString() << "=" << field.value.toStdString() << "@" << field.page;
}

bool WritePDFWithOutline(const QString& path, int pages, bool namedDestinations) {
    if (pages < 3) return false;
    testsupport::TestPDFBuilder builder;
    AddNumberedPages(builder, pages);
    QPDF& pdf = builder.pdf();
    using testsupport::DestOnPage;
    const auto named = [](const char* name) {
        return [name](QPDF&, const std::vector<QPDFObjectHandle>&) { return QPDFObjectHandle::newString(name); };
    };
    if (namedDestinations) {
        // A name tree's keys are sorted.
        const std::pair<const char*, int> keys[] = {{"ch1", 0}, {"ch2", 2}, {"sec1", 1}};
        QPDFObjectHandle names = QPDFObjectHandle::newArray();
        for (const auto& [key, page] : keys) {
            names.appendItem(QPDFObjectHandle::newString(key));
            names.appendItem(DestOnPage(page)(pdf, pdf.getAllPages()));
        }
        QPDFObjectHandle tree = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary({{"/Names", names}}));
        pdf.getRoot().replaceKey("/Names", QPDFObjectHandle::newDictionary({{"/Dests", tree}}));
        testsupport::AddOutline(pdf, {{"Chapter A", named("ch1"), {{"Section A.1", named("sec1"), {}, true}}},
                                      {"Chapter B", named("ch2"), {}}});
    } else {
        testsupport::AddOutline(pdf, {{"Chapter A", DestOnPage(0), {{"Section A.1", DestOnPage(1), {}}}},
                                      {"Chapter B", DestOnPage(2), {}}});
    }
    return builder.write(path);
}

namespace {
QList<OutlineItem> OutlineItems(const QJsonArray& array) {
    QList<OutlineItem> items;
    for (const QJsonValue& value : array) {
        const QJsonObject object = value.toObject();
        OutlineItem item;
        item.title = object.value("title").toString();
        item.page = object.value("destpageposfrom1").toInt();
        item.kids = OutlineItems(object.value("kids").toArray());
        items << item;
    }
    return items;
}
}  // namespace

QList<OutlineItem> ReadOutline(const QString& path, const QString& password) {
    QStringList args{QStringLiteral("--json=2"), QStringLiteral("--json-key=outlines")};
    if (!password.isEmpty()) args << QStringLiteral("--password=") + password;
    args << path;
    const auto result = testsupport::RunTool(QStringLiteral("qpdf"), args);
    return OutlineItems(QJsonDocument::fromJson(result.out).object().value("outlines").toArray());
}

void PrintTo(const OutlineItem& item, std::ostream* os) {
    *os << "{" << item.title.toStdString() << " -> " << item.page;
    for (const OutlineItem& kid : item.kids) {
        *os << " ";
        PrintTo(kid, os);
    }
    *os << "}";
}

bool EncryptPDF(const QString& in, const QString& out, const QString& user, const QString& owner, int bits,
                const QStringList& extraArgs) {
    QStringList args{QStringLiteral("--allow-weak-crypto"), QStringLiteral("--encrypt"), user, owner,
                     QString::number(bits)};
    args << extraArgs << QStringLiteral("--") << in << out;
    return testsupport::RunTool(QStringLiteral("qpdf"), args).exitCode == 0;
}

QList<int> PageRotations(const QString& path, const QString& password) {
    QStringList args{QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("100")};
    if (!password.isEmpty()) args << QStringLiteral("-upw") << password;
    args << path;
    const auto result = testsupport::RunTool(QStringLiteral("pdfinfo"), args);
    QList<int> rotations;
    if (result.exitCode != 0) return rotations;
    static const QRegularExpression line(QStringLiteral("^Page +\\d+ rot: +(-?\\d+)"),
                                         QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(QString::fromUtf8(result.out)); it.hasNext();)
        rotations << it.next().captured(1).toInt();
    return rotations;
}

int IsEncryptedStatus(const QString& path) {
    return testsupport::RunTool(QStringLiteral("qpdf"), {QStringLiteral("--is-encrypted"), path}).exitCode;
}

QString PdfInfoField(const QString& path, const QString& field, const QString& password) {
    QStringList args;
    if (!password.isEmpty()) args << QStringLiteral("-upw") << password;
    args << path;
    const auto result = testsupport::RunTool(QStringLiteral("pdfinfo"), args);
    if (result.exitCode != 0) return {};
    for (const QString& line : QString::fromUtf8(result.out).split(u'\n')) {
        if (line.startsWith(field + u':')) return line.mid(field.size() + 1).trimmed();
    }
    return {};
}

void RecordingReceiver::reportProgress(int status) {
    QMutexLocker lock(&m_mutex);
    m_reports << status;
}

bool RecordingReceiver::isConversionCancelled() {
    const int query = ++m_queries;
    return m_cancelAfter > 0 && query >= m_cancelAfter;
}

QList<int> RecordingReceiver::reports() const {
    QMutexLocker lock(&m_mutex);
    return m_reports;
}

HarnessRun RunHarness(const QString& jobPath, const QString& tmpdir, const QMap<QString, QString>& extraEnv,
                      const QString& harness, rlim_t fileSizeLimit) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmpdir);
    // Qt makes its runtime folder in the temporary folder when none is set; keep it out of the folder
    // that must stay empty.
    const QString runtime = QDir(tmpdir).absoluteFilePath(QStringLiteral("../runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QDir::cleanPath(runtime));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (auto it = extraEnv.cbegin(); it != extraEnv.cend(); ++it) {
        if (it.value().isEmpty())
            env.remove(it.key());
        else
            env.insert(it.key(), it.value());
    }
    process.setProcessEnvironment(env);
    if (fileSizeLimit > 0) {
        process.setChildProcessModifier([fileSizeLimit] {
            // An ignored signal stays ignored across exec; the limit is inherited.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        });
    }
    process.start(harness.isEmpty() ? testsupport::HarnessPath() : harness, {jobPath});
    HarnessRun run;
    if (!process.waitForFinished(120000)) return run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QJsonObject JobEntry(int type, const QString& path, int angle, const QString& password) {
    QJsonObject entry{{"FileType", type}, {"FilePath", path}};
    if (angle) entry.insert("Angle", angle);
    if (!password.isEmpty()) entry.insert("Password", password);
    return entry;
}

void HarnessFolderTest::SetUp() {
    ASSERT_TRUE(dir.isValid());
    for (const char* sub : {"in", "out", "tmp"}) ASSERT_TRUE(QDir(dir.path()).mkpath(sub));
}

QString HarnessFolderTest::WriteJob(const QJsonObject& job) { return WriteJob(QJsonDocument(job).toJson()); }

QString HarnessFolderTest::WriteJob(const QByteArray& job) {
    const QString jobPath = path(QStringLiteral("job.json"));
    EXPECT_TRUE(testsupport::WriteFile(jobPath, job));
    return jobPath;
}

HarnessRun HarnessFolderTest::RunJob(const QJsonObject& job, const QMap<QString, QString>& extraEnv,
                                     rlim_t fileSizeLimit) {
    return RunHarness(WriteJob(job), path(QStringLiteral("tmp")), extraEnv, QString(), fileSizeLimit);
}

void ConvertAllTest::SetUp() {
    ASSERT_TRUE(m_dir.isValid());
    in = m_dir.filePath(QStringLiteral("in"));
    out = m_dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(in));
    ASSERT_TRUE(QDir().mkpath(out));
}

bool ConvertAllTest::Convert(const QList<SourceEntryMap>& entries, const QString& destination, bool merge,
                             bool bookmarks, const PDFWriteOptions* writeOptions, int cancelAfter,
                             const std::function<void(AllToPDFConversionOptions&)>& configure) {
    receiver = std::make_unique<RecordingReceiver>(cancelAfter);
    failures.clear();
    AllToPDFConversionOptions options;
    options.sourceURLs = &entries;
    options.destinationURL = QUrl::fromLocalFile(destination);
    options.saveAsSinglePDF = merge ? 1 : 0;
    options.addFileBookmarks = bookmarks ? 1 : 0;
    options.progressCallback = {receiver.get(), &ProgressReceiver::reportProgress};
    options.pdfWriteOptions = writeOptions;
    options.failures = &failures;
    if (configure) configure(options);
    bool result = false;
    testsupport::RunOffMainThread([&] { result = ConvertAllToPDF(&options); });
    return result;
}

std::vector<int> ConvertAllTest::failedIndices() const {
    std::vector<int> indices;
    for (const ConversionFailure& failure : failures) indices.push_back(failure.index);
    return indices;
}

}  // namespace enginetest
