"""PDFs that look like real documents for the merge rows: 25 pages each, an embedded TrueType font, a
standard heading font, Flate-compressed page contents and a JPEG photo on every page."""
import os
import random
import subprocess
import zlib

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
WORDS = ("the merge keeps every page of every source with its fonts images and bookmarks while memory stays "
         "flat and only one file is open at a time so long lists of documents fit the open file limit").split()


def make_photos(folder, count, seed=7):
    """count small JPEG photos (noise over gradients, 240 x 180, about 20 KB each); returns their bytes."""
    rng = random.Random(seed)
    photos = []
    for n in range(count):
        w, h = 240, 180
        pixels = bytearray()
        for y in range(h):
            for x in range(w):
                noise = rng.randrange(12)
                pixels += bytes(((x * 255 // w + noise + n * 13) % 256, (y * 255 // h + noise) % 256,
                                 (128 + noise * 2 + n * 29) % 256))
        ppm = os.path.join(folder, f"photo{n}.ppm")
        with open(ppm, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (w, h) + bytes(pixels))
        photos.append(subprocess.run(["cjpeg", "-quality", "85", ppm], check=True, capture_output=True).stdout)
        os.remove(ppm)
    return photos


def make_document(path, pages, label, photos, font_program, seed):
    rng = random.Random(seed)
    objects = {}
    # 1 catalog, 2 pages, 3 embedded font, 4 its descriptor, 5 its program, 6 heading font, 7 info, 8 outline.
    widths = " ".join(["602"] * 95)
    objects[3] = ("<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSansMono /FirstChar 32 /LastChar 126 "
                  f"/Widths [{widths}] /Encoding /WinAnsiEncoding /FontDescriptor 4 0 R >>")
    objects[4] = ("<< /Type /FontDescriptor /FontName /DejaVuSansMono /Flags 33 /FontBBox [-558 -375 718 1042] "
                  "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 5 0 R >>")
    packed = zlib.compress(font_program, 6)
    objects[5] = (f"<< /Length {len(packed)} /Length1 {len(font_program)} /Filter /FlateDecode >>", packed)
    objects[6] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>"
    objects[7] = f"<< /Title ({label}) /Producer (bench) >>"
    kids, first = [], 9
    for i in range(pages):
        page, content, image = first + 3 * i, first + 3 * i + 1, first + 3 * i + 2
        kids.append(f"{page} 0 R")
        lines = [f"BT /F2 16 Tf 72 740 Td ({label}, page {i + 1}) Tj ET",
                 "q 240 0 0 180 300 520 cm /Im1 Do Q"]
        for j in range(36):
            words = " ".join(rng.choice(WORDS) for _ in range(11))
            lines.append(f"BT /F1 9 Tf 72 {500 - 12 * j} Td ({words}) Tj ET")
        stream = zlib.compress("\n".join(lines).encode("latin-1"), 6)
        objects[page] = ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                         f"/Resources << /Font << /F1 3 0 R /F2 6 0 R >> /XObject << /Im1 {image} 0 R >> >> "
                         f"/Contents {content} 0 R >>")
        objects[content] = (f"<< /Length {len(stream)} /Filter /FlateDecode >>", stream)
        photo = photos[(seed + i) % len(photos)]
        objects[image] = (f"<< /Type /XObject /Subtype /Image /Width 240 /Height 180 /ColorSpace /DeviceRGB "
                          f"/BitsPerComponent 8 /Filter /DCTDecode /Length {len(photo)} >>", photo)
    objects[2] = f"<< /Type /Pages /Kids [{' '.join(kids)}] /Count {pages} >>"
    objects[8] = f"<< /Type /Outlines /First {first + 3 * pages} 0 R /Last {first + 3 * pages} 0 R /Count 1 >>"
    objects[first + 3 * pages] = f"<< /Title (Start) /Parent 8 0 R /Dest [{first} 0 R /Fit] >>"
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /Outlines 8 0 R >>"
    out = bytearray(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for n in sorted(objects):
        offsets[n] = len(out)
        body = objects[n]
        if isinstance(body, tuple):
            out += f"{n} 0 obj\n{body[0]}\nstream\n".encode("latin-1") + body[1] + b"\nendstream\nendobj\n"
        else:
            out += f"{n} 0 obj\n{body}\nendobj\n".encode("latin-1")
    size = max(objects) + 1
    xref = len(out)
    out += f"xref\n0 {size}\n0000000000 65535 f \n".encode()
    for n in range(1, size):
        out += f"{offsets[n]:010d} 00000 n \n".encode() if n in offsets else b"0000000000 00001 f \n"
    out += f"trailer\n<< /Size {size} /Root 1 0 R /Info 7 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
    with open(path, "wb") as f:
        f.write(out)


def make_documents(folder, count, pages=25):
    """count documents in folder; returns their paths."""
    photos = make_photos(folder, 40)
    with open(FONT, "rb") as f:
        font_program = f.read()
    paths = []
    for n in range(count):
        path = os.path.join(folder, f"doc{n:04d}.pdf")
        make_document(path, pages, f"Document {n}", photos, font_program, n)
        paths.append(path)
    return paths
