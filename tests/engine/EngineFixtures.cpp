#include "EngineFixtures.h"

#include <QMutexLocker>
#include <QRegularExpression>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "TestSupport.h"

namespace enginetest {

bool WritePDF(const QString& path, int pages, const QList<int>& pageRotations, int inheritedRotation) {
    const QByteArray bytes = testsupport::MakeSimplePDF(pages);
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("fixture", bytes.constData(), static_cast<size_t>(bytes.size()));
        if (inheritedRotation)
            pdf.getRoot().getKey("/Pages").replaceKey("/Rotate", QPDFObjectHandle::newInteger(inheritedRotation));
        auto all = QPDFPageDocumentHelper(pdf).getAllPages();
        for (int i = 0; i < pageRotations.size() && i < static_cast<int>(all.size()); ++i)
            all[static_cast<size_t>(i)].getObjectHandle().replaceKey(
                "/Rotate", QPDFObjectHandle::newInteger(pageRotations[i]));
        QPDFWriter writer(pdf, path.toLocal8Bit().constData());
        writer.write();
        return true;
    } catch (const std::exception&) {
        return false;
    }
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

void RecordingReceiver::report(int status) {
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

}  // namespace enginetest
