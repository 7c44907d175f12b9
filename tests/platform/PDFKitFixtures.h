#pragma once
// Fixtures for the PDF kit tests: PDF files built with the tests' PDF builder (pages with text, rotations,
// boxes, outlines, named destinations), encrypted variants made with the qpdf tool, small JPEG and PNG files made
// with Qt, and readers of what qpdf's JSON output says about a written file.

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <QByteArray>
#include <QImage>
#include <QJsonObject>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>
#include <optional>
#include <vector>

#include "TestPDFBuilder.h"

namespace pdfkit_fixtures {

struct PageSpec {
    QByteArray text = "Hello";           // drawn in Helvetica 24 at (72, 700); empty for an empty page
    std::optional<long long> rotate;     // the page's own /Rotate
    QRectF media = QRectF(0, 0, 612, 792);
    std::optional<QRectF> crop;
};

using OutlineSpec = testsupport::TestPDFOutlineItem;
using testsupport::AddOutline;
using testsupport::DestOnPage;

// A PDF with the given pages; `extra` may change the document before it is written (pages are in place).
QByteArray BuildPDF(const std::vector<PageSpec>& pages, const std::function<void(QPDF&)>& extra = {});
// n pages showing "Page 1" .. "Page n".
QByteArray NumberedPDF(int pages);

// A scratch folder that lives as long as the fixture.
class Scratch {
public:
    Scratch();
    QString path(const QString& name) const;
    QUrl url(const QString& name) const { return QUrl::fromLocalFile(path(name)); }
    // Writes bytes to a file in the folder and answers its path.
    QString write(const QString& name, const QByteArray& bytes) const;

private:
    QTemporaryDir m_dir;
};

// Runs the qpdf tool; answers its exit status (-1 when it could not run).
int Qpdf(const QStringList& arguments, QByteArray* out = nullptr);
// `qpdf --encrypt <encryptArguments> -- in out`: e.g. {"user1", "owner1", "256"}.
bool Encrypt(const QString& in, const QString& out, const QStringList& encryptArguments);
// The JSON that `qpdf --json=2 --json-key=<key>` prints for a file (with a password when given).
QJsonObject QpdfJson(const QString& path, const QString& key, const QString& password = QString());
// The value of a field of `pdfinfo` ("Title", "Producer", ...), trimmed; empty when absent.
QString PdfInfoField(const QString& path, const QString& field, const QString& password = QString());

// An image made in the test: the left half red, the right half blue; the top left quarter green.
QImage QuadrantImage(int width, int height);
// Encoded with Qt's writers.
QByteArray EncodeImage(const QImage& image, const char* format, int quality = 90);
// JPEG data with its APP0 (JFIF) segment removed, so that it states no resolution.
QByteArray WithoutJFIF(const QByteArray& jpeg);
// JPEG data with an EXIF segment holding only an orientation, inserted after the start marker.
QByteArray WithExifOrientation(const QByteArray& jpeg, int orientation);
// A JPEG header without image data: SOI, optional Adobe APP14, a baseline frame header, SOS, EOI.
QByteArray SyntheticJPEGHeader(int width, int height, int components, bool adobe);

}  // namespace pdfkit_fixtures
