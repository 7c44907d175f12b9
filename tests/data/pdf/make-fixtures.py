#!/usr/bin/env python3
"""Writes the small hand-made PDFs of this folder. Run it here; check each output with `qpdf --check`.

direct-page-objects.pdf     two pages written as dictionaries inside /Kids, not as references
zero-crop-box.pdf           page 1 with a crop box of zero width, page 2 with [0 0 0 0]
repeated-form-kids.pdf      a form field tree that lists the same kid twice at every one of 40 levels
table-cells.pdf             a table whose cells are separate text objects, and three close words
table-of-contents.pdf       titles on the left, page numbers on the right
form-fields-beside-labels.pdf  labels in the page content, field values in widget appearances
cmyk-image.pdf              a 6 x 1 DeviceCMYK image: white, C, M, Y, K and a mixed ink
no-text.pdf                 one page holding only an image, no text
"""
import zlib


def pdf(objs):
    out = b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"
    offs = []
    for i, o in enumerate(objs):
        offs.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + o + b"\nendobj\n"
    x = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offs)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, x)
    return out


def stream(data, extra=b""):
    return b"<< /Length %d %s>>\nstream\n" % (len(data), extra) + data + b"\nendstream"


HELVETICA = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"


def cell(x, y, text, size=10):
    return b"BT /F1 %d Tf %g %g Td (%s) Tj ET" % (size, x, y, text)


def one_page(content, extra=(), page_extra=b"", catalog_extra=b""):
    objs = [b"<< /Type /Catalog /Pages 2 0 R %s>>" % catalog_extra,
            b"<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
            b"/Resources << /Font << /F1 5 0 R >> >> %s>>" % page_extra,
            stream(content), HELVETICA] + list(extra)
    return pdf(objs)


def direct_page_objects():
    page = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents %d 0 R "
            b"/Resources << /Font << /F1 5 0 R >> >> >>")
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>",
            b"<< /Type /Pages /Count 2 /Kids [ " + page % 3 + b" " + page % 4 + b" ] >>",
            stream(b"1 0 0 rg 20 20 160 160 re f BT /F1 24 Tf 30 100 Td (One) Tj ET"),
            stream(b"0 0 1 rg 20 20 160 160 re f BT /F1 24 Tf 30 100 Td (Two) Tj ET"),
            HELVETICA]
    return pdf(objs)


def zero_crop_box():
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>",
            b"<< /Type /Pages /Count 2 /Kids [3 0 R 4 0 R] >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /CropBox [50 50 50 150] /Contents 5 0 R >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /CropBox [0 0 0 0] /Contents 5 0 R >>",
            stream(b"1 0 0 rg 20 20 160 160 re f")]
    return pdf(objs)


def repeated_form_kids(levels=40):
    first = 6
    objs = [b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [%d 0 R] >> >>" % first,
            b"<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
            b"/Resources << /Font << /F1 5 0 R >> >> /Annots [%d 0 R] >>" % (first + levels),
            stream(b"BT /F1 24 Tf 30 100 Td (Form) Tj ET"), HELVETICA]
    for i in range(levels):
        kid = first + i + 1
        parent = b" /Parent %d 0 R" % (first + i - 1) if i > 0 else b""
        objs.append(b"<< /T (f%d) /Kids [%d 0 R %d 0 R]%s >>" % (i, kid, kid, parent))
    objs.append(b"<< /Type /Annot /Subtype /Widget /FT /Tx /T (leaf) /Parent %d 0 R /Rect [10 10 100 30] "
                b"/P 3 0 R /V (x) >>" % (first + levels - 1))
    return pdf(objs)


def table_cells():
    rows = [(b"City", b"Population", b"Area", b"Code"),
            (b"Berlin", b"3,645,000", b"891.8", b"BE"),
            (b"Vienna", b"1,897,000", b"414.6", b"VI"),
            (b"Paris", b"2,161,000", b"105.4", b"PA"),
            (b"83,190,55", b"68,935,112", b"7", b"X")]
    c = []
    y = 700
    for row in rows:
        for x, t in zip((72, 150, 250, 330), row):
            c.append(cell(x, y, t))
        y -= 14
    # Three words as separate boxes 3 pt (0.3 em) apart on one line.
    c += [cell(72, 600, b"Berlin"), cell(103.9, 600, b"Vienna"), cell(140.3, 600, b"Paris")]
    return one_page(b"\n".join(c))


def table_of_contents():
    c = [cell(72, 740, b"Contents", 16)]
    y = 700
    for title, page in [(b"1 Introduction", b"3"), (b"2 Getting started", b"12"),
                        (b"3 Tables and figures", b"27"), (b"Index", b"131")]:
        c += [cell(72, y, title), cell(480, y, page)]
        y -= 16
    return one_page(b"\n".join(c))


def form_fields_beside_labels():
    c, extra, widgets = [], [], []
    y = 700
    for i, (label, value) in enumerate([(b"Name:", b"Jane Example"), (b"City:", b"Vienna"),
                                        (b"Amount:", b"1,250.00")]):
        c.append(cell(72, y, label))
        appearance = 6 + len(extra)
        extra.append(stream(b"/Tx BMC BT /F1 10 Tf 2 4 Td (%s) Tj ET EMC" % value,
                            b"/Type /XObject /Subtype /Form /BBox [0 0 150 16] "
                            b"/Resources << /Font << /F1 5 0 R >> >> "))
        widgets.append(6 + len(extra))
        extra.append(b"<< /Type /Annot /Subtype /Widget /FT /Tx /T (f%d) /V (%s) /Rect [115 %d 265 %d] /P 3 0 R "
                     b"/AP << /N %d 0 R >> /DA (/F1 10 Tf 0 g) >>" % (i, value, y - 4, y + 12, appearance))
        y -= 24
    refs = b" ".join(b"%d 0 R" % w for w in widgets)
    return one_page(b"\n".join(c), extra, b"/Annots [%s] " % refs, b"/AcroForm << /Fields [%s] >> " % refs)


def image_page(width, height, colour_space, data, bpc=8):
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 60 10] /Contents 4 0 R "
            b"/Resources << /XObject << /Im1 5 0 R >> >> >>",
            stream(b"q 60 0 0 10 0 0 cm /Im1 Do Q"),
            stream(data, b"/Type /XObject /Subtype /Image /Width %d /Height %d /BitsPerComponent %d "
                         b"/ColorSpace %s " % (width, height, bpc, colour_space))]
    return pdf(objs)


def cmyk_image():
    inks = bytes([0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 128, 64, 32, 16])
    return image_page(6, 1, b"/DeviceCMYK", inks)


def no_text():
    return image_page(2, 1, b"/DeviceGray", bytes([0, 255]))


FIXTURES = {
    "direct-page-objects.pdf": direct_page_objects,
    "zero-crop-box.pdf": zero_crop_box,
    "repeated-form-kids.pdf": repeated_form_kids,
    "table-cells.pdf": table_cells,
    "table-of-contents.pdf": table_of_contents,
    "form-fields-beside-labels.pdf": form_fields_beside_labels,
    "cmyk-image.pdf": cmyk_image,
    "no-text.pdf": no_text,
}

if __name__ == "__main__":
    for name, make in FIXTURES.items():
        with open(name, "wb") as f:
            f.write(make())
