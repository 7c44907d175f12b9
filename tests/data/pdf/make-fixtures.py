#!/usr/bin/env python3
"""Writes the small PDFs of this folder with qpdf: each is described here as qpdf JSON (objects by number,
streams with their data) and written by `qpdf --json-input`, which lays out the file and its cross-reference
table. Run it here; check each output with `qpdf --check` (direct-page-objects.pdf warns, as it should).

direct-page-objects.pdf     two pages written as dictionaries inside /Kids, not as references
zero-crop-box.pdf           page 1 with a crop box of zero width, page 2 with [0 0 0 0]
repeated-form-kids.pdf      a form field tree that lists the same kid twice at every one of 40 levels
table-cells.pdf             a table whose cells are separate text objects, and three close words
table-of-contents.pdf       titles on the left, page numbers on the right
form-fields-beside-labels.pdf  labels in the page content, field values in widget appearances
cmyk-image.pdf              a 6 x 1 DeviceCMYK image: white, C, M, Y, K and a mixed ink
no-text.pdf                 one page holding only an image, no text
"""
import base64
import json
import os
import subprocess
import tempfile


def ref(number):
    return "%d 0 R" % number


def text(value):
    return "u:" + value


def stream(data, **entries):
    return {"stream": {"dict": entries, "data": base64.b64encode(data).decode()}}


def value(v):
    return {"value": v}


def write(name, objects, version="1.7"):
    """objects: the document's objects in order from 1; object 1 is the catalogue."""
    body = {"obj:%d 0 R" % (i + 1): o if ("stream" in o or "value" in o) else value(o)
            for i, o in enumerate(objects)}
    body["trailer"] = value({"/Root": ref(1), "/Size": len(objects) + 1})
    document = {"qpdf": [{"jsonversion": 2, "pdfversion": version, "maxobjectid": len(objects)}, body]}
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
        json.dump(document, f)
    try:
        subprocess.run(["qpdf", "--json-input", "--compress-streams=n", "--deterministic-id", f.name, name],
                       check=True)
    finally:
        os.unlink(f.name)


HELVETICA = {"/Type": "/Font", "/Subtype": "/Type1", "/BaseFont": "/Helvetica", "/Encoding": "/WinAnsiEncoding"}


def cell(x, y, words, size=10):
    return b"BT /F1 %d Tf %g %g Td (%s) Tj ET" % (size, x, y, words)


def one_page(content, extra=(), page_extra=None, catalog_extra=None):
    """Objects 1 catalogue, 2 page tree, 3 the page, 4 its content, 5 Helvetica, then extra from 6."""
    page = {"/Type": "/Page", "/Parent": ref(2), "/MediaBox": [0, 0, 612, 792], "/Contents": ref(4),
            "/Resources": {"/Font": {"/F1": ref(5)}}}
    page.update(page_extra or {})
    catalog = {"/Type": "/Catalog", "/Pages": ref(2)}
    catalog.update(catalog_extra or {})
    return [catalog, {"/Type": "/Pages", "/Count": 1, "/Kids": [ref(3)]}, page, stream(content),
            HELVETICA] + list(extra)


def direct_page_objects():
    def page(contents):
        return {"/Type": "/Page", "/Parent": ref(2), "/MediaBox": [0, 0, 200, 200], "/Contents": ref(contents),
                "/Resources": {"/Font": {"/F1": ref(5)}}}
    return [{"/Type": "/Catalog", "/Pages": ref(2)},
            {"/Type": "/Pages", "/Count": 2, "/Kids": [page(3), page(4)]},
            stream(b"1 0 0 rg 20 20 160 160 re f BT /F1 24 Tf 30 100 Td (One) Tj ET"),
            stream(b"0 0 1 rg 20 20 160 160 re f BT /F1 24 Tf 30 100 Td (Two) Tj ET"),
            HELVETICA]


def zero_crop_box():
    def page(crop):
        return {"/Type": "/Page", "/Parent": ref(2), "/MediaBox": [0, 0, 200, 200], "/CropBox": crop,
                "/Contents": ref(5)}
    return [{"/Type": "/Catalog", "/Pages": ref(2)},
            {"/Type": "/Pages", "/Count": 2, "/Kids": [ref(3), ref(4)]},
            page([50, 50, 50, 150]), page([0, 0, 0, 0]),
            stream(b"1 0 0 rg 20 20 160 160 re f")]


def repeated_form_kids(levels=40):
    first = 6
    objects = [{"/Type": "/Catalog", "/Pages": ref(2), "/AcroForm": {"/Fields": [ref(first)]}},
               {"/Type": "/Pages", "/Count": 1, "/Kids": [ref(3)]},
               {"/Type": "/Page", "/Parent": ref(2), "/MediaBox": [0, 0, 200, 200], "/Contents": ref(4),
                "/Resources": {"/Font": {"/F1": ref(5)}}, "/Annots": [ref(first + levels)]},
               stream(b"BT /F1 24 Tf 30 100 Td (Form) Tj ET"), HELVETICA]
    for i in range(levels):
        kid = first + i + 1
        field = {"/T": text("f%d" % i), "/Kids": [ref(kid), ref(kid)]}
        if i > 0:
            field["/Parent"] = ref(first + i - 1)
        objects.append(field)
    objects.append({"/Type": "/Annot", "/Subtype": "/Widget", "/FT": "/Tx", "/T": text("leaf"),
                    "/Parent": ref(first + levels - 1), "/Rect": [10, 10, 100, 30], "/P": ref(3), "/V": text("x")})
    return objects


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
    for i, (label, field_value) in enumerate([(b"Name:", b"Jane Example"), (b"City:", b"Vienna"),
                                              (b"Amount:", b"1,250.00")]):
        c.append(cell(72, y, label))
        appearance = 6 + len(extra)
        extra.append(stream(b"/Tx BMC BT /F1 10 Tf 2 4 Td (%s) Tj ET EMC" % field_value,
                            **{"/Type": "/XObject", "/Subtype": "/Form", "/BBox": [0, 0, 150, 16],
                               "/Resources": {"/Font": {"/F1": ref(5)}}}))
        widgets.append(6 + len(extra))
        extra.append({"/Type": "/Annot", "/Subtype": "/Widget", "/FT": "/Tx", "/T": text("f%d" % i),
                      "/V": text(field_value.decode()), "/Rect": [115, y - 4, 265, y + 12], "/P": ref(3),
                      "/AP": {"/N": ref(appearance)}, "/DA": text("/F1 10 Tf 0 g")})
        y -= 24
    refs = [ref(w) for w in widgets]
    return one_page(b"\n".join(c), extra, {"/Annots": refs}, {"/AcroForm": {"/Fields": refs}})


def image_page(width, height, colour_space, data, bpc=8):
    return [{"/Type": "/Catalog", "/Pages": ref(2)}, {"/Type": "/Pages", "/Count": 1, "/Kids": [ref(3)]},
            {"/Type": "/Page", "/Parent": ref(2), "/MediaBox": [0, 0, 60, 10], "/Contents": ref(4),
             "/Resources": {"/XObject": {"/Im1": ref(5)}}},
            stream(b"q 60 0 0 10 0 0 cm /Im1 Do Q"),
            stream(data, **{"/Type": "/XObject", "/Subtype": "/Image", "/Width": width, "/Height": height,
                            "/BitsPerComponent": bpc, "/ColorSpace": colour_space})]


def cmyk_image():
    inks = bytes([0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 128, 64, 32, 16])
    return image_page(6, 1, "/DeviceCMYK", inks)


def no_text():
    return image_page(2, 1, "/DeviceGray", bytes([0, 255]))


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
        write(name, make())
