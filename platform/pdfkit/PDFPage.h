#pragma once
// A page of a PDFDocument.
//
// PDFPage is a handle: copies refer to the same page, and a handle keeps the document data that the page
// lives in alive (so a page taken from one document can be inserted into another after its source was
// released). A default-constructed handle is null ("nil"); every query on a null page answers 0, empty or
// false. Edits (rotation, boxes) change the page in the document it belongs to. A page is used by one thread
// at a time, like its document.
//
// Units are PDF points (1/72 inch) in the page's default user space.

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QString>
#include <memory>

class QTextDocument;
struct PDFDocumentData;

enum PDFDisplayBox { kPDFDisplayBoxMediaBox = 0, kPDFDisplayBoxCropBox = 1 };

class PDFPage {
public:
    PDFPage();
    ~PDFPage();
    PDFPage(const PDFPage&);
    PDFPage& operator=(const PDFPage&);

    // A one-page document whose page shows an encoded image at its own size in points (pixels x 72 / the
    // resolution stored in the image, 72 dpi when none). JPEG data are embedded as they are (DCTDecode) and
    // an EXIF orientation is applied by the page's placement matrix; TIFF data are read by the image layer
    // and embedded losslessly in their own colour model (grey, RGB or CMYK), upright; other formats that Qt
    // reads are embedded losslessly (Flate, with a soft mask for alpha). Null when the data are no readable
    // image. Large JPEG data wait on disk until the document is written (PDFStreamSpool.h) unless
    // spoolLargeData is false, for a page whose document is written out at once.
    static PDFPage initWithImage(const QByteArray& encodedImage, bool spoolLargeData = true);

    bool isNull() const { return !m_doc; }
    explicit operator bool() const { return !isNull(); }

    // The box, normalised (x0 < x1, y0 < y1). The crop box falls back to the media box and is clipped to it;
    // inherited boxes are honoured.
    QRectF boundsForBox(PDFDisplayBox box) const;
    void setBounds(const QRectF& bounds, PDFDisplayBox box);

    // Degrees clockwise, the page's own or inherited /Rotate, normalised into 0, 90, 180, 270.
    int rotation() const;
    // Sets the rotation; answers false (and changes nothing) unless degrees is a multiple of 90.
    bool setRotation(int degrees);

    // Text and drawing are each bounded by PageTimeLimit() (PageDeadline.h): a page that takes longer gives
    // what a page that cannot be read gives.
    //
    // The page's text in reading order; empty when it has none or the text cannot be had.
    QString string() const;
    // The page's text with its fonts, sizes and colours as a rich text document; nullptr when there is none.
    std::unique_ptr<QTextDocument> attributedString() const;

    // The visible page (crop box, rotation applied) drawn on white paper at the given resolution.
    // Null image on failure or when the bitmap would be absurdly large.
    QImage renderToImage(double xdpi, double ydpi) const;

    // The page's index in its document, -1 when it is no longer part of it.
    int index() const;

private:
    friend class PDFDocument;
    friend struct PDFDocumentData;
    PDFPage(std::shared_ptr<PDFDocumentData> doc, int objectId, int generation);

    std::shared_ptr<PDFDocumentData> m_doc;
    int m_objectId = 0;
    int m_generation = 0;
};
