"""How faithfully pagloom-engine prints word-processing documents, beside LibreOffice.

Source documents are written here as flat OpenDocument text (headings, fonts and colours, nested lists with
start values, tables with borders, shading and merged cells, PNG and JPEG pictures at stated sizes, page
breaks), turned into DOCX, ODT and RTF by LibreOffice, and printed to PDF by pagloom-engine and by LibreOffice
on the same Letter sheet with one-inch margins. Compared per document: word similarity of the extracted text
(pdftotext), words doubled or missing, picture sizes against the sizes the source states (pdfimages -list),
page counts and the rendered pages' pixel difference (pdftoppm). Timings are medians of a few runs, each a
fresh process; peak memory from wait4's rusage.

Usage: python3 bench/text_fidelity.py --harness build/pagloom-engine [--results bench/results.md] [--repeats 3]
"""
import argparse
import base64
import collections
import difflib
import json
import os
import re
import shutil
import statistics
import struct
import subprocess
import tempfile
import time
import unicodedata
import zlib

import bench
from results_section import replace_section

SECTION = "## Text document fidelity (DOCX, ODT, RTF made by LibreOffice)"

WORDS = ("the quick brown fox jumps over a lazy dog while seven wizards quietly judge boxing matches "
         "under pale amber lanterns near the harbour of an old northern town").split()


def prose(seed, count):
    out = []
    for i in range(count):
        out.append(WORDS[(seed * 7 + i * 13 + i * i) % len(WORDS)])
    text = " ".join(out)
    return text[0].upper() + text[1:] + "."


def pixels(width, height):
    """RGB rows of a gradient with stripes."""
    return [bytes(v for x in range(width) for v in (x * 255 // width, y * 255 // height, 200 if (x // 25) % 2 else 40))
            for y in range(height)]


def png_bytes(width, height):
    """An RGB PNG written without any imaging library."""
    raw = b"".join(b"\0" + row for row in pixels(width, height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def jpeg_bytes(width, height):
    """A JPEG from libjpeg-turbo's cjpeg (quality 90)."""
    ppm = b"P6\n%d %d\n255\n" % (width, height) + b"".join(pixels(width, height))
    return subprocess.run(["cjpeg", "-quality", "90"], input=ppm, capture_output=True, check=True).stdout


FODT_HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:xlink="http://www.w3.org/1999/xlink"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:font-face-decls>
 <style:font-face style:name="DejaVu Serif" svg:font-family="'DejaVu Serif'"/>
 <style:font-face style:name="DejaVu Sans" svg:font-family="'DejaVu Sans'"/>
</office:font-face-decls>
<office:styles>
 <style:default-style style:family="paragraph">
  <style:paragraph-properties fo:margin-bottom="0.08in"/>
  <style:text-properties style:font-name="DejaVu Serif" fo:font-size="11pt"/>
 </style:default-style>
 <style:style style:name="Standard" style:family="paragraph"/>
 <style:style style:name="Heading_1" style:display-name="Heading 1" style:family="paragraph" style:default-outline-level="1">
  <style:paragraph-properties fo:margin-top="0.17in" fo:margin-bottom="0.08in"/>
  <style:text-properties style:font-name="DejaVu Sans" fo:font-size="18pt" fo:font-weight="bold"/>
 </style:style>
 <style:style style:name="Heading_2" style:display-name="Heading 2" style:family="paragraph" style:default-outline-level="2">
  <style:paragraph-properties fo:margin-top="0.14in" fo:margin-bottom="0.08in"/>
  <style:text-properties style:font-name="DejaVu Sans" fo:font-size="14pt" fo:font-weight="bold" fo:color="#1f4e79"/>
 </style:style>
</office:styles>
<office:automatic-styles>
 <style:page-layout style:name="pm1">
  <style:page-layout-properties fo:page-width="8.5in" fo:page-height="11in" fo:margin-top="1in"
   fo:margin-bottom="1in" fo:margin-left="1in" fo:margin-right="1in"/>
 </style:page-layout>
 <style:style style:name="Break" style:family="paragraph" style:parent-style-name="Standard">
  <style:paragraph-properties fo:break-before="page"/>
 </style:style>
 <style:style style:name="Red" style:family="text"><style:text-properties fo:color="#c00000" fo:font-weight="bold"/></style:style>
 <style:style style:name="Blue" style:family="text"><style:text-properties fo:color="#0000c0" fo:font-style="italic"/></style:style>
 <style:style style:name="Under" style:family="text"><style:text-properties style:text-underline-style="solid" style:text-underline-width="auto" style:text-underline-color="font-color"/></style:style>
 <style:style style:name="Big" style:family="text"><style:text-properties style:font-name="DejaVu Sans" fo:font-size="16pt"/></style:style>
 <style:style style:name="Caps" style:family="text"><style:text-properties fo:font-variant="small-caps"/></style:style>
 <style:style style:name="Tbl" style:family="table"><style:table-properties style:width="6.5in" table:align="left"/></style:style>
 <style:style style:name="Cell" style:family="table-cell"><style:table-cell-properties fo:padding="0.04in" fo:border="0.5pt solid #000000"/></style:style>
 <style:style style:name="Head" style:family="table-cell"><style:table-cell-properties fo:padding="0.04in" fo:background-color="#c6d9f1" fo:border="0.5pt solid #000000"/></style:style>
 <style:style style:name="Pic" style:family="graphic"><style:graphic-properties style:wrap="none" style:vertical-pos="top" style:horizontal-pos="center"/></style:style>
 <text:list-style style:name="Num">
  <text:list-level-style-number text:level="1" style:num-suffix="." style:num-format="1"><style:list-level-properties text:list-level-position-and-space-mode="label-alignment"><style:list-level-label-alignment text:label-followed-by="listtab" text:list-tab-stop-position="0.5in" fo:text-indent="-0.25in" fo:margin-left="0.5in"/></style:list-level-properties></text:list-level-style-number>
  <text:list-level-style-number text:level="2" style:num-suffix=")" style:num-format="a"><style:list-level-properties text:list-level-position-and-space-mode="label-alignment"><style:list-level-label-alignment text:label-followed-by="listtab" text:list-tab-stop-position="1in" fo:text-indent="-0.25in" fo:margin-left="1in"/></style:list-level-properties></text:list-level-style-number>
 </text:list-style>
 <text:list-style style:name="Bul">
  <text:list-level-style-bullet text:level="1" text:bullet-char="•"><style:list-level-properties text:list-level-position-and-space-mode="label-alignment"><style:list-level-label-alignment text:label-followed-by="listtab" text:list-tab-stop-position="0.5in" fo:text-indent="-0.25in" fo:margin-left="0.5in"/></style:list-level-properties></text:list-level-style-bullet>
  <text:list-level-style-bullet text:level="2" text:bullet-char="◦"><style:list-level-properties text:list-level-position-and-space-mode="label-alignment"><style:list-level-label-alignment text:label-followed-by="listtab" text:list-tab-stop-position="1in" fo:text-indent="-0.25in" fo:margin-left="1in"/></style:list-level-properties></text:list-level-style-bullet>
 </text:list-style>
</office:automatic-styles>
<office:master-styles><style:master-page style:name="Standard" style:page-layout-name="pm1"/></office:master-styles>
<office:body><office:text>
"""

FODT_TAIL = "</office:text></office:body></office:document>\n"


def para(text, style="Standard"):
    return f'<text:p text:style-name="{style}">{text}</text:p>\n'


def heading(text, level):
    return f'<text:h text:style-name="Heading_{level}" text:outline-level="{level}">{text}</text:h>\n'


def report_body():
    out = [heading("Quarterly report on printed documents", 1)]
    for section in range(1, 7):
        out.append(heading(f"Section {section}: findings", 2))
        for p in range(4):
            seed = section * 10 + p
            out.append(para(
                f'{prose(seed, 30)} <text:span text:style-name="Red">Important {seed}</text:span> '
                f'{prose(seed + 1, 12)} <text:span text:style-name="Blue">aside {seed}</text:span> '
                f'<text:span text:style-name="Under">underlined {seed}</text:span> '
                f'<text:span text:style-name="Big">larger {seed}</text:span> '
                f'<text:span text:style-name="Caps">small capitals {seed}</text:span> {prose(seed + 2, 20)}'))
        if section % 2 == 0:
            out.append(para(f"After a page break, section {section} goes on. {prose(section, 25)}", "Break"))
    return "".join(out)


def item(text, nested=""):
    return f"<text:list-item><text:p>{text}</text:p>{nested}</text:list-item>"


def lists_tables_body():
    out = [heading("Lists and tables", 1), para(prose(1, 40))]
    inner = '<text:list text:style-name="Num">' + "".join(item(f"Sub point {c} of four") for c in "abc") + \
        "</text:list>"
    out.append('<text:list text:style-name="Num">' +
               "<text:list-item text:start-value=\"5\"><text:p>Fifth point starts the list</text:p></text:list-item>" +
               item("Sixth point with nested points", inner) + item("Seventh point") + "</text:list>\n")
    bullets = '<text:list text:style-name="Bul">' + "".join(item(f"Inner bullet {i}") for i in range(1, 3)) + \
        "</text:list>"
    out.append('<text:list text:style-name="Bul">' + item("Outer bullet one", bullets) + item("Outer bullet two") +
               "</text:list>\n")
    out.append(para(prose(2, 40)))
    out.append(heading("A table with borders, shading and merged cells", 2))
    rows = ['<table:table table:name="T1" table:style-name="Tbl"><table:table-column table:number-columns-repeated="4"/>']
    rows.append("<table:table-row>" + "".join(
        f'<table:table-cell table:style-name="Head" office:value-type="string"><text:p>Head {c}</text:p></table:table-cell>'
        for c in range(1, 5)) + "</table:table-row>")
    rows.append('<table:table-row><table:table-cell table:style-name="Cell" table:number-columns-spanned="2" '
                'office:value-type="string"><text:p>Spans two columns</text:p></table:table-cell>'
                '<table:covered-table-cell/>'
                '<table:table-cell table:style-name="Cell" table:number-rows-spanned="2" office:value-type="string">'
                '<text:p>Spans two rows</text:p></table:table-cell>'
                '<table:table-cell table:style-name="Cell" office:value-type="string"><text:p>R2 C4</text:p>'
                '</table:table-cell></table:table-row>')
    rows.append('<table:table-row><table:table-cell table:style-name="Cell" office:value-type="string"><text:p>R3 C1'
                '</text:p></table:table-cell><table:table-cell table:style-name="Cell" office:value-type="string">'
                '<text:p>R3 C2</text:p></table:table-cell><table:covered-table-cell/>'
                '<table:table-cell table:style-name="Cell" office:value-type="string"><text:p>R3 C4</text:p>'
                '</table:table-cell></table:table-row>')
    for r in range(4, 8):
        rows.append("<table:table-row>" + "".join(
            f'<table:table-cell table:style-name="Cell" office:value-type="string"><text:p>R{r} C{c}</text:p>'
            '</table:table-cell>' for c in range(1, 5)) + "</table:table-row>")
    rows.append("</table:table>\n")
    out.append("".join(rows))
    out.append(para(prose(3, 60)))
    return "".join(out)


# Pictures and the sizes the document states for them, in inches.
PICTURES = [("chart", "png", 300, 150, 2.0, 1.0), ("diagram", "png", 240, 240, 1.5, 1.5),
            ("photo", "jpeg", 400, 300, 3.0, 2.25)]


def pictures_body(images):
    out = [heading("Pictures at their stated sizes", 1)]
    for i, (name, kind, _, _, w, h) in enumerate(PICTURES, 1):
        data = images.get(name)
        if data is None:
            continue
        out.append(para(f"Picture {i}, {name}, is {w} by {h} inches. {prose(i, 20)}"))
        out.append(f'<text:p text:style-name="Standard"><draw:frame draw:style-name="Pic" draw:name="{name}" '
                   f'text:anchor-type="as-char" svg:width="{w}in" svg:height="{h}in">'
                   f'<draw:image><office:binary-data>{base64.b64encode(data).decode()}</office:binary-data>'
                   '</draw:image></draw:frame></text:p>\n')
        out.append(para(prose(i + 5, 30)))
    return "".join(out)


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, **kw)


def words(pdf):
    """The words of the PDF's text, with ligatures and other compatibility forms spelt out (NFKC)."""
    return unicodedata.normalize("NFKC", run(["pdftotext", pdf, "-"]).stdout).split()


def images(pdf):
    """(width in inches, height in inches) of every image, from pdfimages -list."""
    out = []
    for line in run(["pdfimages", "-list", pdf]).stdout.splitlines()[2:]:
        f = line.split()
        if len(f) >= 14 and f[2] == "image":
            out.append((int(f[3]) / float(f[12]), int(f[4]) / float(f[13])))
    return out


def pages(pdf):
    m = re.search(r"^Pages:\s+(\d+)", run(["pdfinfo", pdf]).stdout, re.M)
    return int(m.group(1)) if m else 0


def read_pgm(path):
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(maxsplit=4)
    width, height = int(parts[1]), int(parts[2])
    return width, height, parts[4][-width * height:]


def page_difference(ours, theirs, work):
    """Mean absolute grey difference (0..100 %) of the pages both have, rendered at 30 dpi."""
    diffs = []
    for label, pdf in (("a", ours), ("b", theirs)):
        run(["pdftoppm", "-r", "30", "-gray", pdf, os.path.join(work, label)])
    for n in range(1, min(pages(ours), pages(theirs)) + 1):
        names = [f for f in os.listdir(work) if re.fullmatch(rf"[ab]-0*{n}\.pgm", f)]
        a = [f for f in names if f.startswith("a")]
        b = [f for f in names if f.startswith("b")]
        if not a or not b:
            continue
        wa, ha, pa = read_pgm(os.path.join(work, a[0]))
        wb, hb, pb = read_pgm(os.path.join(work, b[0]))
        w, h = min(wa, wb), min(ha, hb)
        total = sum(abs(pa[y * wa + x] - pb[y * wb + x]) for y in range(h) for x in range(w))
        diffs.append(100 * total / (255 * w * h))
    for f in os.listdir(work):
        if f.endswith(".pgm"):
            os.remove(os.path.join(work, f))
    return statistics.mean(diffs) if diffs else float("nan")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--harness", required=True)
    parser.add_argument("--results", default=os.path.join(os.path.dirname(__file__), "results.md"))
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--keep", help="folder to keep the documents and PDFs in")
    args = parser.parse_args()
    work = args.keep or tempfile.mkdtemp(prefix="pagloom-fidelity-")
    os.makedirs(work, exist_ok=True)
    profile = "file://" + os.path.join(work, "lo-profile")
    soffice = ["soffice", f"-env:UserInstallation={profile}", "--headless"]

    src = os.path.join(work, "src")
    os.makedirs(src, exist_ok=True)
    pictures = {}
    for name, kind, w, h, _, _ in PICTURES:
        pictures[name] = png_bytes(w, h) if kind == "png" else jpeg_bytes(w, h)
    bodies = {"report": report_body(), "lists-tables": lists_tables_body(), "pictures": pictures_body(pictures)}
    for name, body in bodies.items():
        with open(os.path.join(src, name + ".fodt"), "w", encoding="utf-8") as f:
            f.write(FODT_HEAD + body + FODT_TAIL)

    docs = os.path.join(work, "docs")
    os.makedirs(docs, exist_ok=True)
    fodts = [os.path.join(src, n + ".fodt") for n in bodies]
    for target in ("docx:MS Word 2007 XML", "odt", "rtf"):
        r = run(soffice + ["--convert-to", target, "--outdir", docs] + fodts)
        if r.returncode != 0:
            raise SystemExit(r.stderr)
    documents = sorted(os.path.join(docs, f) for f in os.listdir(docs))

    ours_dir, theirs_dir = os.path.join(work, "ours"), os.path.join(work, "theirs")

    def fresh(folder):
        return lambda: (shutil.rmtree(folder, ignore_errors=True), os.makedirs(folder))

    options = {"saveAsSinglePDF": 0, "pageWidth": 612, "pageHeight": 792, "leftMargin": 72, "rightMargin": 72,
               "topMargin": 72, "bottomMargin": 72}
    job = os.path.join(work, "job.json")
    with open(job, "w") as f:
        json.dump({"entry": "ConvertAllToPDF", "options": dict(
            options, sourceURLs=[{"FileType": 2, "FilePath": d} for d in documents], destinationURL=ours_dir)}, f)
    runtime = os.path.join(work, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=runtime)
    ours_time, ours_peak, _ = bench.measure([args.harness, job], args.repeats, fresh(ours_dir), env=env,
                                            summary=statistics.median)
    theirs_time, theirs_peak, _ = bench.measure(soffice + ["--convert-to", "pdf", "--outdir", theirs_dir] + documents,
                                                args.repeats, fresh(theirs_dir), summary=statistics.median)
    load = os.getloadavg()[0]
    ours_err = ""

    # LibreOffice's prints of the source documents: what each DOCX, ODT and RTF was made from. Its print of a
    # converted file can differ from the file's own content (of its own RTF it numbers a list from 1 where the
    # RTF's list text and the source say 5), so both references are shown.
    source_dir = os.path.join(work, "theirs-source")
    shutil.rmtree(source_dir, ignore_errors=True)
    run(soffice + ["--convert-to", "pdf", "--outdir", source_dir] + fodts)
    source_words = {n: words(os.path.join(source_dir, n + ".pdf")) for n in bodies}

    stated = sorted((w, h) for name, _, _, _, w, h in PICTURES if pictures.get(name) is not None)
    rows = []
    all_met = True
    scratch = os.path.join(work, "render")
    os.makedirs(scratch, exist_ok=True)
    for doc in documents:
        base = os.path.basename(doc)
        stem = os.path.splitext(base)[0]
        # One output folder per document and printer: the formats share their stems.
        ours_one, theirs_one = os.path.join(work, "ours-" + base), os.path.join(work, "theirs-" + base)
        for folder in (ours_one, theirs_one):
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
        one_job = os.path.join(work, "job-" + base + ".json")
        with open(one_job, "w") as f:
            json.dump({"entry": "ConvertAllToPDF", "options": dict(
                options, sourceURLs=[{"FileType": 2, "FilePath": doc}], destinationURL=ours_one)}, f)
        ours_err += subprocess.run([args.harness, one_job], env=env, capture_output=True, text=True, check=True).stderr
        run(soffice + ["--convert-to", "pdf", "--outdir", theirs_one, doc])
        ours = os.path.join(ours_one, stem + ".pdf")
        theirs = os.path.join(theirs_one, stem + ".pdf")
        ow, tw = words(ours), words(theirs)
        similarity = difflib.SequenceMatcher(None, ow, tw, autojunk=False).ratio()
        source_similarity = difflib.SequenceMatcher(None, ow, source_words[stem], autojunk=False).ratio()
        oc, tc = collections.Counter(ow), collections.Counter(tw)
        ours_only, theirs_only = list((oc - tc).elements()), list((tc - oc).elements())

        def sample(found):
            shown = " ".join(w.replace("|", "\\|") for w in found[:6])
            return (shown + (" …" if len(found) > 6 else "")) or "–"
        pictures_ok = "–"
        if stem == "pictures":
            got = sorted(images(ours))
            worst = max((max(abs(g[0] / s[0] - 1), abs(g[1] / s[1] - 1)) for g, s in zip(got, stated)), default=1)
            pictures_ok = f"{len(got)}/{len(stated)}, worst {100 * worst:.1f} %"
            all_met &= len(got) == len(stated) and worst <= 0.02
        diff = page_difference(ours, theirs, scratch)
        all_met &= source_similarity >= 0.95
        rows.append(f"| {base} | {source_similarity:.3f} | {similarity:.3f} | {len(ours_only)}: {sample(ours_only)} | "
                    f"{len(theirs_only)}: {sample(theirs_only)} | {pictures_ok} | "
                    f"{pages(ours)} / {pages(theirs)} | {diff:.2f} |")

    lines = [SECTION, "",
             f"Three documents written as flat ODT ({', '.join(bodies)}), turned into DOCX, ODT and RTF by "
             "LibreOffice, printed on Letter with one-inch margins by pagloom-engine (one per-file job) and by "
             f"LibreOffice ({run(['soffice', '--version']).stdout.split('(')[0].strip()}). "
             "Similarity: word sequence match ratio of pdftotext output (1 = same words in the same order), "
             "against LibreOffice's print of the source flat ODT the document was made from, and against its "
             "print of the same file. The goal is judged on the first: it is the content all three formats carry, "
             "while LibreOffice's print of a converted file can lose some of it (it numbers the first list of its "
             "own RTF 1, 2, 3 where the RTF's list text and the source say 5, 6, 7). "
             "Words only ours / only theirs (against the same-file print): how many words (and the first few) one print has more often than the other. Pictures: count and "
             "the largest deviation from the stated size (pdfimages -list). Pixel difference: mean grey "
             "difference of the pages both print, rendered at 30 dpi.", "",
             "| document | similarity to source print | similarity to same-file print | words only ours | "
             "words only theirs | pictures | pages ours / theirs | pixel difference % |",
             "|---|---|---|---|---|---|---|---|", *rows, "",
             "Known differences, as last looked at: LibreOffice's print of its own RTF numbers the first list 1, 2, 3 "
             "where the source and the RTF's list text say 5, 6, 7 (we print 5, 6, 7), and puts that RTF's pictures "
             "at the top of the page (most of pictures.rtf's pixel difference); its DOCX bullets are Symbol-font "
             "private-use characters, which pdftotext reads as blanks (we print •).", "",
             f"All nine documents: ours {ours_time:.2f} s (peak {ours_peak:.0f} MiB), LibreOffice "
             f"{theirs_time:.2f} s (peak {theirs_peak:.0f} MiB): ratio {ours_time / theirs_time:.2f}. "
             f"Median of {args.repeats} runs, load average {load:.1f} when done. "
             f"Goal met: {'yes' if all_met else 'no'}. "
             f"Harness stderr: {'empty' if not ours_err.strip() else repr(ours_err.strip()[:200])}.", ""]
    text = "\n".join(lines)
    print(text)
    if os.path.exists(args.results):
        replace_section(args.results, lines)
    if not args.keep:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
