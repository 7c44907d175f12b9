"""The PDF tools (text, page rendering, image extraction) beside poppler's and MuPDF's tools.

Usage: python3 bench/pdftools.py --harness PATH [--results bench/results.md] [--quick]

Inputs are generated: a 500-page book of Times text with running numbers, 117 report pages (text, a bar chart, rules) for rendering and
text for rendering, a page of 3,141 small inline images. Each command runs in a fresh process at least three
times; the table shows the median wall time, the ratio to the peer and the peak resident memory (wait4's
rusage). The section "PDF tools" of the results file is replaced; the rest is kept.
"""
import argparse
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zlib

from results_section import replace_section
from timed_runs import timed_runs

SECTION = "## PDF tools"


def write_pdf(path, page_contents, resources, media=(612, 792)):
    # Fonts are objects of their own, as producers write them.
    objects = ["<< /Type /Catalog /Pages 2 0 R >>", None, resources,
               "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>",
               "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>"]
    kids = []
    for content in page_contents:
        data = zlib.compress(content, 6)
        objects.append(b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data) + data + b"\nendstream")
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources 3 0 R /Contents %d 0 R >>"
                       % (media[0], media[1], len(objects)))
        kids.append(len(objects))
    objects[1] = "<< /Type /Pages /Count %d /Kids [%s] >>" % (len(kids), " ".join("%d 0 R" % k for k in kids))
    out = bytearray(b"%PDF-1.7\n")
    offsets = []
    for n, body in enumerate(objects, 1):
        offsets.append(len(out))
        body = body if isinstance(body, bytes) else body.encode("latin-1")
        out += b"%d 0 obj\n" % n + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)


FONTS = "<< /Font << /F1 4 0 R /F2 5 0 R >> >>"
WORDS = ("the of and to in a is that for it as was with be by on not he this are or his from at which but have an "
         "they you were her she there one all we their has been would will more if no when what so out up said "
         "about into than them can only other new some could time these two may then do first any my now such "
         "like our over man me even most made after also did many before must through back years where much "
         "your way well down should because each just those people how too little state good very make world "
         "still own see men work long get here between both life being under never day same another know while "
         "last might us great old year off come since against go came right used take three").split()


def random_line(rng, width):
    """Words drawn from WORDS until the line is at least width characters long."""
    words = []
    while len(" ".join(words)) < width:
        words.append(rng.choice(WORDS))
    return " ".join(words).encode()


def book(path, pages):
    rng = random.Random(7)
    contents = []
    for p in range(pages):
        lines = [b"BT /F2 14 Tf 72 750 Td (Chapter %d) Tj ET" % (p + 1)]
        y = 720
        for _ in range(44):
            lines.append(b"BT /F1 10 Tf 72 %d Td (%s) Tj ET" % (y, random_line(rng, 80)))
            y -= 15
        # A small table and the page number, each cell its own text object.
        for row in range(3):
            for col in range(4):
                lines.append(b"BT /F1 10 Tf %d %d Td (%d,%03d) Tj ET" % (72 + 110 * col, 60 - 12 * row, p, row * 4 + col))
        lines.append(b"BT /F1 10 Tf 300 20 Td (%d) Tj ET" % (p + 1))
        contents.append(b"\n".join(lines))
    write_pdf(path, contents, FONTS)


def drawing(path, pages):
    """Pages as reports look: a heading, 40 lines of text, a chart of coloured bars and thin rules."""
    rng = random.Random(11)
    contents = []
    for p in range(pages):
        ops = [b"0 g BT /F2 18 Tf 72 740 Td (Report page %d) Tj ET" % (p + 1)]
        y = 710
        for _ in range(40):
            ops.append(b"BT /F1 10 Tf 72 %d Td (%s) Tj ET" % (y, random_line(rng, 85)))
            y -= 13
        for i in range(12):
            ops.append(b"%.2f %.2f %.2f rg %d 60 24 %d re f" % (rng.random(), rng.random(), rng.random(),
                       90 + 36 * i, rng.randrange(20, 110)))
        ops.append(b"0.5 w 0 G")
        for i in range(30):
            ops.append(b"72 %d m 540 %d l S" % (60 + 4 * i, 60 + 4 * i))
        contents.append(b"\n".join(ops))
    write_pdf(path, contents, FONTS)


def inline_images(path, count):
    rng = random.Random(5)
    ops = []
    for i in range(count):
        x, y = (i % 57) * 10 + 6, (i // 57) * 14 + 6
        # Raw samples without the byte "E", so that no "EI" can appear inside the data.
        data = bytes(rng.choice(range(0x46, 0x100)) for _ in range(8 * 8 * 3))
        ops.append(b"q 8 0 0 8 %d %d cm BI /W 8 /H 8 /BPC 8 /CS /RGB ID " % (x, y) + data + b" EI Q")
    write_pdf(path, [b"\n".join(ops)], "<< >>", media=(600, 800))


def measure(cmd, repeats, before=None, env=None):
    runs = timed_runs(cmd, repeats, before, env)
    return (statistics.median(r.wall for r in runs), max(r.peak for r in runs),
            statistics.median(r.cpu for r in runs))


def job(path, entry, options):
    with open(path, "w") as f:
        json.dump({"entry": entry, "options": options}, f)
    return path


def fresh(folder):
    def clear():
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
    return clear


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--harness", required=True)
    parser.add_argument("--results", default=os.path.join(os.path.dirname(__file__), "results.md"))
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--repeats", type=int, default=3)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="pagloom-pdftools-")
    out = os.path.join(work, "out")
    rows = []

    def row(task, ours_cmd, peers, before=None):
        ours = measure(ours_cmd, args.repeats, before)
        for name, cmd in peers:
            peer = measure(cmd, args.repeats, before)
            rows.append((task, name, ours, peer))
            print(f"{task} | {name}: ours {ours[0]:.3f} s, peer {peer[0]:.3f} s, {ours[0] / peer[0]:.2f}x", flush=True)

    pages = 60 if args.quick else 500
    text_pdf = os.path.join(work, "book.pdf")
    book(text_pdf, pages)
    text_peers = [("pdftotext", ["pdftotext", "-enc", "UTF-8", text_pdf, os.path.join(out, "peer.txt")]),
                  ("mutool draw -F txt", ["mutool", "draw", "-q", "-F", "txt", "-o", os.path.join(out, "peer.txt"),
                                          text_pdf])]
    for fmt, label in ((1, "plain UTF-8"), (3, "RTF")):
        j = job(os.path.join(work, f"text{fmt}.json"), "ExtractPDFText",
                {"sourceURL": text_pdf, "destinationURL": out, "textFormat": fmt, "fileExtension": "txt"})
        row(f"text of {pages} pages, {label}", [args.harness, j], text_peers[:1] if fmt == 3 else text_peers,
            fresh(out))

    render_pages = 20 if args.quick else 117
    render_pdf = os.path.join(work, "drawing.pdf")
    drawing(render_pdf, render_pages)
    render_peers = [("mutool draw -r 150 (PNG)", ["mutool", "draw", "-q", "-r", "150", "-o",
                                                  os.path.join(out, "p%d.png"), render_pdf]),
                    ("pdftoppm -r 150 -png", ["pdftoppm", "-r", "150", "-png", render_pdf, os.path.join(out, "p")])]
    for concurrent in (0, 1):
        j = job(os.path.join(work, f"render{concurrent}.json"), "RasterizePDFPages",
                {"sourceURL": render_pdf, "destinationURL": out, "outputType": 7, "dpi": 150,
                 "concurrentPages": concurrent})
        row(f"{render_pages} pages at 150 dpi to PNG, {'concurrent' if concurrent else 'serial'}",
            [args.harness, j], render_peers, fresh(out))
    j = job(os.path.join(work, "render600.json"), "RasterizePDFPages",
            {"sourceURL": render_pdf, "destinationURL": out, "outputType": 7, "dpi": 600, "concurrentPages": 0,
             "pageRangeMode": 2, "firstPage": 1, "lastPage": 4})
    row("4 pages at 600 dpi to PNG, serial", [args.harness, j],
        [("pdftoppm -r 600 -png", ["pdftoppm", "-r", "600", "-png", "-f", "1", "-l", "4", render_pdf,
                                   os.path.join(out, "p")])], fresh(out))

    count = 300 if args.quick else 3141
    images_pdf = os.path.join(work, "inline.pdf")
    inline_images(images_pdf, count)
    j = job(os.path.join(work, "images.json"), "ExtractPDFImages",
            {"sourceURL": images_pdf, "destinationURL": out, "outputType": 7})
    row(f"{count} inline 8x8 images to PNG", [args.harness, j],
        [("pdfimages -png", ["pdfimages", "-png", images_pdf, os.path.join(out, "i")])], fresh(out))

    lines = [SECTION, "",
             f"Generated inputs (bench/pdftools.py); median of {args.repeats} runs; {os.cpu_count()} cores. "
             "CPU is user + system time.", "",
             "| task | peer | ours (s) | peer (s) | ours/peer | ours CPU (s) | peer CPU (s) | ours peak MiB | peer peak MiB |",
             "|---|---|---|---|---|---|---|---|---|"]
    for task, name, ours, peer in rows:
        lines.append(f"| {task} | {name} | {ours[0]:.3f} | {peer[0]:.3f} | {ours[0] / peer[0]:.2f} | {ours[2]:.2f} | "
                     f"{peer[2]:.2f} | {ours[1]:.1f} | {peer[1]:.1f} |")
    replace_section(args.results, lines)
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
