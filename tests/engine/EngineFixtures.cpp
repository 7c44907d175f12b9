/*
 * Builds PDF fixtures in memory with the qpdf library and reads the engine's output back through
 * the qpdf and pdfinfo command-line tools, so results are checked by readers other than the
 * engine. Each writer starts from testsupport::MakeSimplePDF bytes, edits the object tree, writes
 * with QPDFWriter and turns any std::exception into false. Each reader builds an argument list,
 * adds a password only when it is non-empty, runs the tool through testsupport::RunTool and parses
 * its JSON or text; a failed run or unreadable output gives an empty result rather than an error.
 * RecordingReceiver gathers progress reports under a mutex and counts cancel queries atomically,
 * and RunHarness runs the engine harness in a prepared environment with a time limit.
 */
#include "EngineFixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QRegularExpression>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEFStreamObjectHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "TestSupport.h"

namespace enginetest {

// The entry always holds the type and the path as a local file URL. The angle is added only when
// the QVariant is valid, and the password only when the string is non-null, so an empty but
// non-null password is still stored.
SourceEntryMap MakeEntry(int type, const QString& path, const QVariant& angle, const QString& password) {
    SourceEntryMap entry{{kSourceFileTypeKey, type}, {kSourceFilePathKey, QUrl::fromLocalFile(path)}};
    if (angle.isValid()) entry.insert(kSourceAngleKey, angle);
    if (!password.isNull()) entry.insert(kSourcePasswordKey, password);
    return entry;
}

bool WritePDF(const QString& path, int pages, const QList<int>& pageRotations, int inheritedRotation) {
    const QByteArray bytes = testsupport::MakeSimplePDF(pages);
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("fixture", bytes.constData(), static_cast<size_t>(bytes.size()));
        // The /Rotate goes on the root /Pages node, where pages without their own value inherit
        // it; 0 writes nothing at all.
        if (inheritedRotation)
            pdf.getRoot().getKey("/Pages").replaceKey("/Rotate", QPDFObjectHandle::newInteger(inheritedRotation));
        auto all = QPDFPageDocumentHelper(pdf).getAllPages();
        // Stops at the shorter list: rotations {90} on a 3-page file set only page 1, and
        // rotations beyond the page count are ignored.
        for (int i = 0; i < pageRotations.size() && i < static_cast<int>(all.size()); ++i)
            all[static_cast<size_t>(i)].getObjectHandle().replaceKey(
                "/Rotate", QPDFObjectHandle::newInteger(pageRotations[i]));
        // QPDFWriter keeps the name until it writes.
        const QByteArray fileName = QFile::encodeName(path);
        QPDFWriter writer(pdf, fileName.constData());
        writer.write();
        return true;
    } catch (const std::exception&) {
        // Any qpdf failure, in parsing the generated bytes or in writing the file, becomes false.
        return false;
    }
}

bool WriteFormPDF(const QString& path, const QString& fieldName, const QString& value, const QString& attachmentName,
                  const QByteArray& attachmentText) {
    const QByteArray bytes = testsupport::MakeSimplePDF(1);
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("fixture", bytes.constData(), static_cast<size_t>(bytes.size()));
        QPDFObjectHandle page = QPDFPageDocumentHelper(pdf).getAllPages().at(0).getObjectHandle();
        // One Helvetica font object is shared by the appearance stream's resources and the form's
        // /DR, both under the name /Helv that the /DA strings use.
        QPDFObjectHandle font =
            pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
        // The normal appearance draws the value as text in a 228 by 20 box, the size of the
        // widget's /Rect (300 - 72 = 228 wide, 720 - 700 = 20 high).
        QPDFObjectHandle appearance = pdf.newStream(
            "/Tx BMC BT /Helv 12 Tf 0 g 2 6 Td (" + value.toStdString() + ") Tj ET EMC");
        appearance.replaceDict(QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Form /BBox [0 0 228 20] >>"));
        appearance.getDict().replaceKey(
            "/Resources", QPDFObjectHandle::parse("<< /Font << >> >>"));
        appearance.getDict().getKey("/Resources").getKey("/Font").replaceKey("/Helv", font);
        // Field and widget are one dictionary: /FT /Tx makes it a text field and /F 4 sets the
        // print flag of PDF annotations.
        QPDFObjectHandle field = pdf.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Annot /Subtype /Widget /FT /Tx /F 4 /Rect [72 700 300 720] /DA (/Helv 12 Tf 0 g) >>"));
        field.replaceKey("/T", QPDFObjectHandle::newUnicodeString(fieldName.toStdString()));
        field.replaceKey("/V", QPDFObjectHandle::newUnicodeString(value.toStdString()));
        field.replaceKey("/P", page);
        field.replaceKey("/AP", QPDFObjectHandle::newDictionary());
        field.getKey("/AP").replaceKey("/N", appearance);
        // The page's /Annots is replaced outright by this widget alone, and the same object is
        // listed again in /AcroForm /Fields.
        page.replaceKey("/Annots", QPDFObjectHandle::newArray({field}));
        QPDFObjectHandle form = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /DA (/Helv 0 Tf 0 g) >>"));
        form.replaceKey("/Fields", QPDFObjectHandle::newArray({field}));
        form.replaceKey("/DR", QPDFObjectHandle::parse("<< /Font << >> >>"));
        form.getKey("/DR").getKey("/Font").replaceKey("/Helv", font);
        pdf.getRoot().replaceKey("/AcroForm", form);
        const std::string name = attachmentName.toStdString();
        // The attachment is added to the embedded files name tree under attachmentName, which is
        // also the file name inside its file specification.
        QPDFEmbeddedFileDocumentHelper(pdf).replaceEmbeddedFile(
            name, QPDFFileSpecObjectHelper::createFileSpec(
                      pdf, name, QPDFEFStreamObjectHelper::createEFStream(pdf, attachmentText.toStdString())));
        const QByteArray fileName = QFile::encodeName(path);
        QPDFWriter writer(pdf, fileName.constData());
        writer.write();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

QList<FormField> ReadFormFields(const QString& path, const QString& password) {
    // The JSON key limits qpdf's output to the form section, so only /acroform/fields is read
    // below.
    QStringList args{QStringLiteral("--json=2"), QStringLiteral("--json-key=acroform")};
    if (!password.isEmpty()) args << QStringLiteral("--password=") + password;
    args << path;
    const auto result = testsupport::RunTool(QStringLiteral("qpdf"), args);
    QList<FormField> fields;
    // A failed run or output that is not JSON leaves each step of this chain empty, so the list
    // comes back empty.
    const QJsonArray list =
        QJsonDocument::fromJson(result.out).object().value("acroform").toObject().value("fields").toArray();
    for (const QJsonValue& value : list) {
        const QJsonObject field = value.toObject();
        const QString text = field.value("value").toString();
        // A value that starts with "u:" loses those two characters, so "u:Hello" is returned as
        // "Hello"; other values pass through unchanged.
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
    // A nonzero exit gives a null array rather than whatever the tool printed before failing.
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
    const QByteArray bytes = testsupport::MakeSimplePDF(pages);
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("fixture", bytes.constData(), static_cast<size_t>(bytes.size()));
        auto all = QPDFPageDocumentHelper(pdf).getAllPages();
        // The outline points at page indices 0, 1 and 2, so a file with fewer than three pages is
        // refused before anything is written.
        if (all.size() < 3) return false;
        // An explicit destination [page /XYZ 0 792 null]: left 0, top 792 and a null zoom.
        auto dest = [&](size_t index) {
            QPDFObjectHandle array = QPDFObjectHandle::newArray();
            array.appendItem(all[index].getObjectHandle());
            array.appendItem(QPDFObjectHandle::newName("/XYZ"));
            array.appendItem(QPDFObjectHandle::newInteger(0));
            array.appendItem(QPDFObjectHandle::newInteger(792));
            array.appendItem(QPDFObjectHandle::newNull());
            return array;
        };
        QPDFObjectHandle root = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines >>"));
        QPDFObjectHandle a = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Title (Chapter A) >>"));
        QPDFObjectHandle a1 = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Title (Section A.1) >>"));
        QPDFObjectHandle b = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Title (Chapter B) >>"));
        if (namedDestinations) {
            QPDFObjectHandle names = QPDFObjectHandle::newArray();
            // A name tree's keys are sorted.
            const std::pair<const char*, size_t> keys[] = {{"ch1", 0}, {"ch2", 2}, {"sec1", 1}};
            // The keys map ch1 to page index 0, sec1 to 1 and ch2 to 2, so reading them back
            // should give pages 1, 2 and 3.
            for (const auto& [key, page] : keys) {
                names.appendItem(QPDFObjectHandle::newString(key));
                names.appendItem(dest(page));
            }
            QPDFObjectHandle tree = QPDFObjectHandle::newDictionary();
            tree.replaceKey("/Names", names);
            QPDFObjectHandle namesDict = QPDFObjectHandle::newDictionary();
            namesDict.replaceKey("/Dests", pdf.makeIndirectObject(tree));
            pdf.getRoot().replaceKey("/Names", namesDict);
            a.replaceKey("/Dest", QPDFObjectHandle::newString("ch1"));
            // The child points through a GoTo action's /D instead of /Dest, so both ways of naming
            // a destination are exercised.
            a1.replaceKey("/A", QPDFObjectHandle::parse("<< /S /GoTo /D (sec1) >>"));
            b.replaceKey("/Dest", QPDFObjectHandle::newString("ch2"));
        } else {
            a.replaceKey("/Dest", dest(0));
            a1.replaceKey("/Dest", dest(1));
            b.replaceKey("/Dest", dest(2));
        }
        // The root's /Count 3 counts all visible items (A, A.1 and B); Chapter A's /Count 1 counts
        // its only child. /Next and /Prev link the two chapters both ways.
        root.replaceKey("/First", a);
        root.replaceKey("/Last", b);
        root.replaceKey("/Count", QPDFObjectHandle::newInteger(3));
        a.replaceKey("/Parent", root);
        a.replaceKey("/Next", b);
        a.replaceKey("/First", a1);
        a.replaceKey("/Last", a1);
        a.replaceKey("/Count", QPDFObjectHandle::newInteger(1));
        a1.replaceKey("/Parent", a);
        b.replaceKey("/Parent", root);
        b.replaceKey("/Prev", a);
        pdf.getRoot().replaceKey("/Outlines", root);
        // QPDFWriter keeps the name until it writes.
        const QByteArray fileName = QFile::encodeName(path);
        QPDFWriter writer(pdf, fileName.constData());
        writer.write();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

namespace {
// Recurses through "kids"; an item without "destpageposfrom1" gets page 0, and a missing "kids"
// gives an empty list.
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
    // Output that is not JSON gives an empty outline, the same as a file with no outline.
    return OutlineItems(QJsonDocument::fromJson(result.out).object().value("outlines").toArray());
}

void PrintTo(const OutlineItem& item, std::ostream* os) {
    *os << "{" << item.title.toStdString() << " -> " << item.page;
    // Kids print inside their parent's braces, e.g. {Chapter A -> 1 {Section A.1 -> 2}}.
    for (const OutlineItem& kid : item.kids) {
        *os << " ";
        PrintTo(kid, os);
    }
    *os << "}";
}

bool EncryptPDF(const QString& in, const QString& out, const QString& user, const QString& owner, int bits,
                const QStringList& extraArgs) {
    // The "--" closes the encryption options, so extraArgs must come before it and the input and
    // output paths after it.
    QStringList args{QStringLiteral("--allow-weak-crypto"), QStringLiteral("--encrypt"), user, owner,
                     QString::number(bits)};
    args << extraArgs << QStringLiteral("--") << in << out;
    return testsupport::RunTool(QStringLiteral("qpdf"), args).exitCode == 0;
}

QList<int> PageRotations(const QString& path, const QString& password) {
    // -f 1 -l 100 makes pdfinfo print one line per page for pages 1 to 100, so rotations are
    // reported for at most 100 pages.
    QStringList args{QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("100")};
    if (!password.isEmpty()) args << QStringLiteral("-upw") << password;
    args << path;
    const auto result = testsupport::RunTool(QStringLiteral("pdfinfo"), args);
    QList<int> rotations;
    if (result.exitCode != 0) return rotations;
    // Matches lines such as "Page    3 rot: 90" and captures the signed number; MultilineOption
    // lets ^ anchor at each line of the output.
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
    // The first line that starts with field plus a colon wins: field "Pages" matches "Pages:   3"
    // and returns "3", while "Page" does not match it, because "Page:" is not a prefix of
    // "Pages:".
    for (const QString& line : QString::fromUtf8(result.out).split(u'\n')) {
        if (line.startsWith(field + u':')) return line.mid(field.size() + 1).trimmed();
    }
    return {};
}

void RecordingReceiver::reportProgress(int status) {
    // The engine may report from another thread, so the list is only touched under the mutex.
    QMutexLocker lock(&m_mutex);
    m_reports << status;
}

bool RecordingReceiver::isConversionCancelled() {
    // The counter is atomic, so no lock is needed. With m_cancelAfter 3, queries 1 and 2 return
    // false and query 3 and every later one return true; 0 never cancels.
    const int query = ++m_queries;
    return m_cancelAfter > 0 && query >= m_cancelAfter;
}

QList<int> RecordingReceiver::reports() const {
    QMutexLocker lock(&m_mutex);
    // Returns a copy taken under the lock, so callers may read it while reports still arrive.
    return m_reports;
}

HarnessRun RunHarness(const QString& jobPath, const QString& tmpdir, const QMap<QString, QString>& extraEnv,
                      const QString& harness) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmpdir);
    // Qt makes its runtime folder in the temporary folder when none is set; keep it out of the folder
    // that must stay empty.
    const QString runtime = QDir(tmpdir).absoluteFilePath(QStringLiteral("../runtime"));
    // The runtime folder sits beside tmpdir and gets owner-only permissions (0700), which Qt
    // expects of a runtime folder.
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QDir::cleanPath(runtime));
    // The offscreen platform lets the harness start its Qt application without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // extraEnv is applied last, so it can override TMPDIR, XDG_RUNTIME_DIR or the platform set
    // above.
    for (auto it = extraEnv.cbegin(); it != extraEnv.cend(); ++it) {
        if (it.value().isEmpty())
            env.remove(it.key());
        else
            env.insert(it.key(), it.value());
    }
    process.setProcessEnvironment(env);
    process.start(harness.isEmpty() ? testsupport::HarnessPath() : harness, {jobPath});
    HarnessRun run;
    // Waits up to 120000 ms, two minutes. A hang or a start that fails returns the default run,
    // with exit code -1 and no output.
    if (!process.waitForFinished(120000)) return run;
    // A crash gives -1, so it cannot be mistaken for a real exit code.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

}  // namespace enginetest
