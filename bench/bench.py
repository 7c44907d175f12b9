"""Side-by-side timings of pagloom-engine and peer tools on generated inputs.

Each command runs in a fresh process a few times; the table shows the best wall time (the least disturbed
by other work on the machine), the ratio to the peer and the peak resident memory (from wait4's rusage).
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import merge_inputs
from results_section import replace_section
from timed_runs import timed_runs


def make_pdf(path, pages, label):
    """A plain text PDF with `pages` pages, written with a correct cross-reference table."""
    objects = ["<< /Type /Catalog /Pages 2 0 R >>"]
    kids = " ".join(f"{4 + 2 * i} 0 R" for i in range(pages))
    objects.append(f"<< /Type /Pages /Kids [{kids}] /Count {pages} >>")
    objects.append("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    for i in range(pages):
        text = f"BT /F1 18 Tf 72 700 Td ({label} page {i + 1}) Tj ET " + " ".join(
            f"BT /F1 10 Tf 72 {680 - 12 * j} Td (line {j} of a longer page to give it some body) Tj ET"
            for j in range(40))
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                       f"/Resources << /Font << /F1 3 0 R >> >> /Contents {5 + 2 * i} 0 R >>")
        objects.append(f"<< /Length {len(text)} >>\nstream\n{text}\nendstream")
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for n, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += f"{n} 0 obj\n{body}\nendobj\n".encode("latin-1")
    xref = len(out)
    out += f"xref\n0 {len(objects) + 1}\n0000000000 65535 f \n".encode()
    for off in offsets:
        out += f"{off:010d} 00000 n \n".encode()
    out += f"trailer\n<< /Size {len(objects) + 1} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
    with open(path, "wb") as f:
        f.write(out)


def output_size(path):
    """MiB of a file, or of every file below a folder."""
    if os.path.isdir(path):
        return sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(path) for f in fs) / 2**20
    return os.path.getsize(path) / 2**20


def measure(cmd, repeats, before=None, output=None, fatal=True, env=None, summary=min):
    """Best time (or summary of the times), peak memory and output size of cmd; None when it fails and fatal
    is False."""
    runs = timed_runs(cmd, repeats, before, env, fatal)
    if runs is None:
        return None
    return summary([r.wall for r in runs]), max(r.peak for r in runs), output_size(output) if output else 0.0


def scans_job(scans, merged):
    """The job that merges JPEG scans onto A4 pages, re-encoded at quality 0.8, as the window asks."""
    return {"entry": "ConvertAllToPDF", "options": {
        "sourceURLs": [{"FileType": 1, "FilePath": p} for p in scans], "destinationURL": merged,
        "saveAsSinglePDF": 1, "addFileBookmarks": 1, "pageSizeOption": 1, "pageWidth": 595.28,
        "pageHeight": 841.89, "imageEncodingType": 4, "colorModel": 1, "compressionQuality": 0.8,
        "scalePercent": 100, "centerHorizontally": 1, "centerVertically": 1}}


def measure_median(cmd, repeats, output=None):
    """Median time, peak memory (largest of the runs) and output size of cmd over repeats runs."""
    return measure(cmd, repeats, output=output, summary=statistics.median)


def merge_rows(args, work, counts, repeats):
    """Merging documents that look like real ones (fonts, images, 25 pages each) with a bookmark per file,
    plain and with AES-256, against pdfunite, mutool merge and qpdf --pages; then a list longer than the
    common open-file limit of 1024, under that limit."""
    folder = os.path.join(work, "merge-inputs")
    os.makedirs(folder, exist_ok=True)
    sources = merge_inputs.make_documents(folder, max(counts))
    merged = os.path.join(work, "merged.pdf")
    rows = []

    def ours(entries, protect):
        job = os.path.join(work, "merge.json")
        options = {"sourceURLs": [{"FileType": 3, "FilePath": p} for p in entries], "destinationURL": merged,
                   "saveAsSinglePDF": 1, "addFileBookmarks": 1}
        if protect:
            options["pdfWriteOptions"] = {"UserPassword": "u", "OwnerPassword": "o", "EncryptionKeyLength": 256}
        write_job(job, {"entry": "ConvertAllToPDF", "options": options})
        return [args.harness, job]

    for count in counts:
        entries = sources[:count]
        title = f"merge {count} PDFs, {count * 25} pages (fonts, images), bookmarks"
        plain = measure_median(ours(entries, False), repeats, merged)
        protected = measure_median(ours(entries, True), repeats, merged)
        peers = (("pdfunite", ["pdfunite", *entries, merged]),
                 ("mutool merge", ["mutool", "merge", "-o", merged, *entries]),
                 ("qpdf --empty --pages", ["qpdf", "--empty", "--pages", *entries, "--", merged]))
        for name, cmd in peers:
            if not shutil.which(cmd[0]):
                continue
            theirs = measure_median(cmd, repeats, merged)
            rows.append((title, name, plain, theirs))
            rows.append((title + ", AES-256", name, protected, theirs))
            print(table_row(*rows[-2]), table_row(*rows[-1]), sep="\n", flush=True)

    # More inputs than open files allowed: each source is closed before the next is opened. Peers that keep
    # every source open fail here; their row says so.
    many = [sources[i % len(sources)] for i in range(1100)]
    limit = ["prlimit", "--nofile=1024:1024", "--"]
    title = "merge 1100 PDFs under ulimit -n 1024, bookmarks"
    plain = measure_median(limit + ours(many, False), 1, merged)
    for name, cmd in (("pdfunite", ["pdfunite", *many, merged]),
                      ("mutool merge", ["mutool", "merge", "-o", merged, *many])):
        if not shutil.which(cmd[0]):
            continue
        theirs = measure(limit + cmd, 1, output=merged, fatal=False)
        rows.append((title, name, plain, theirs) if theirs else (title, name + " (fails: too many open files)", plain))
    return rows


MERGE_HEADING = "## Merge of documents that look like real ones"


def merge_section(rows):
    lines = [MERGE_HEADING, "",
             "Generated inputs: 25 pages each, an embedded TrueType font, a heading font, compressed contents and a "
             "JPEG photo per page (about 0.5 MiB a file). Median of 3 runs; peak memory is the largest of them.",
             "", "| task | peer | ours (s) | peer (s) | ours/peer | ours peak MiB | peer peak MiB "
             "| ours output MiB | peer output MiB |", "|---|---|---|---|---|---|---|---|---|"]
    lines += [table_row(*row) if len(row) == 4 else
              f"| {row[0]} | {row[1]} | {row[2][0]:.3f} | — | — | {row[2][1]:.1f} | — | {row[2][2]:.1f} | — |"
              for row in rows]
    return lines


def merge_only(args):
    """Measures the merge rows alone and writes them as their own section of the results file, replacing
    that section and leaving every other line as it is."""
    work = tempfile.mkdtemp(prefix="pagloom-bench.")
    try:
        rows = merge_rows(args, work, (20,) if args.quick else (200, 800), 1 if args.quick else 3)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    section = merge_section(rows)
    print("\n".join(section))
    replace_section(args.results, section)


def write_job(path, job):
    with open(path, "w") as f:
        json.dump(job, f)


PRINTED_PAGE = {"pageWidth": 612, "pageHeight": 792, "leftMargin": 72, "rightMargin": 72, "topMargin": 72,
                "bottomMargin": 72}


def text_rows(args, work, repeats):
    """Plain text against LibreOffice headless (when installed; bench/run installs it)."""
    rows = []
    page = PRINTED_PAGE
    lines_per_file = 200 * 46 if not args.quick else 20 * 46
    text = os.path.join(work, "long.txt")
    with open(text, "w", encoding="utf-8") as f:
        for n in range(lines_per_file):
            f.write(f"Line {n + 1}: the quick brown fox jumps over the lazy dog, déjà vu.\n")
    outdir = os.path.join(work, "text-out")

    def fresh_text_out():
        shutil.rmtree(outdir, ignore_errors=True)
        os.makedirs(outdir)

    job = os.path.join(work, "text.json")
    write_job(job, {"entry": "ConvertAllToPDF", "options": dict(page, **{
        "sourceURLs": [{"FileType": 2, "FilePath": text}], "destinationURL": outdir})})
    ours = measure([args.harness, job], repeats, fresh_text_out, output=outdir)
    if shutil.which("soffice"):
        profile = "file://" + os.path.join(work, "lo-profile")
        peer = measure(["soffice", f"-env:UserInstallation={profile}", "--headless", "--convert-to", "pdf",
                        "--outdir", outdir, text], repeats, fresh_text_out, output=outdir)
        rows.append((f"plain text of {lines_per_file} lines to PDF", "LibreOffice headless", ours, peer))
    return rows


def make_scan(path, width, height, seed):
    """A photo-like A4 scan as JPEG (cjpeg from a generated PPM): gradients and some noise."""
    ppm = path + ".ppm"
    row = bytearray(width * 3)
    with open(ppm, "wb") as f:
        f.write(f"P6 {width} {height} 255\n".encode())
        for y in range(height):
            for x in range(0, width * 3, 3):
                v = (x // 3 * 255 // width + seed * 37) & 0xFF
                row[x] = v
                row[x + 1] = (y * 255 // height) & 0xFF
                row[x + 2] = ((x // 3 + y) // 7 * 13 + seed) & 0xFF
            f.write(row)
    with open(path, "wb") as out:
        subprocess.run(["cjpeg", "-quality", "85", ppm], stdout=out, check=True)
    os.remove(ppm)
    if shutil.which("exiftool"):
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-JFIF:ResolutionUnit=inches",
                        "-JFIF:XResolution=300", "-JFIF:YResolution=300", path], check=True)


def magick_environment(work):
    """ImageMagick's environment with resource limits that let it hold the whole set: Debian's policy (256 MiB
    memory, 1 GiB disk cache) refuses more than about 16 such scans. A policy file found through
    MAGICK_CONFIGURE_PATH raises the limits for this run only."""
    folder = os.path.join(work, "magick-policy")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "policy.xml"), "w") as f:
        f.write('<policymap>\n'
                '  <policy domain="resource" name="memory" value="2GiB"/>\n'
                '  <policy domain="resource" name="map" value="4GiB"/>\n'
                '  <policy domain="resource" name="disk" value="16GiB"/>\n'
                '</policymap>\n')
    return dict(os.environ, MAGICK_CONFIGURE_PATH=folder)


def image_rows(args, work, repeats):
    """A4 300 dpi JPEG scans merged into one PDF at quality 0.8, against img2pdf (no re-encoding) and
    ImageMagick's convert (each only when installed). --scans sets the number of scans (24 by default; 200
    checks the memory bound on a long list, without ImageMagick, whose pixel cache would need some 14 GB)."""
    if not shutil.which("cjpeg"):
        return []
    count = 4 if args.quick else args.scans
    width, height = (1240, 1754) if args.quick else (2480, 3508)
    base = os.path.join(work, "scan.jpg")
    make_scan(base, width, height, 1)
    scans = []
    for i in range(count):
        path = os.path.join(work, f"scan{i:03d}.jpg")
        shutil.copyfile(base, path)
        scans.append(path)
    merged = os.path.join(work, "scans.pdf")
    job = os.path.join(work, "scans.json")
    write_job(job, scans_job(scans, merged))
    ours = measure([args.harness, job], repeats, output=merged)
    title = f"{count} A4 300 dpi JPEG scans into one PDF"
    rows = []
    if shutil.which("img2pdf"):
        rows.append((title, "img2pdf (no re-encoding)", ours,
                     measure(["img2pdf", "--pagesize", "A4", *scans, "-o", merged], repeats, output=merged)))
    magick = "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else shutil.which("convert")
    if magick and count <= 24:
        # Debian's ImageMagick policy refuses the PDF coder; its PDF/A coder writes the same pages.
        peer = measure([magick, *scans, "-quality", "80", "PDFA:" + merged], 1, output=merged, fatal=False,
                       env=magick_environment(work))
        if peer:
            rows.append((title, "ImageMagick convert -quality 80 (PDFA coder)", ours, peer))
    return rows


def size_road_lines(args):
    """The list's size road: opening image files for their size alone (bench_image_size_road)."""
    tool = os.path.join(os.path.dirname(args.harness), "bench_image_size_road")
    if not os.path.exists(tool):
        print(f"bench: {tool} is not built (configure with -DPAGLOOM_BUILD_BENCH=ON, as bench/run does); "
              "the size road is left out", file=sys.stderr)
        return []
    count = "100" if args.quick else "1000"
    out = subprocess.run([tool, "--count", count], capture_output=True, text=True)
    return ["", "## Size road (image files opened for their size alone)", "", "```", out.stdout.strip(), "```"]


def table_row(task, peer, ours, theirs):
    (ot, om, osz), (pt, pm, psz) = ours, theirs
    return (f"| {task} | {peer} | {ot:.3f} | {pt:.3f} | {ot / pt:.2f} | {om:.1f} | {pm:.1f} "
            f"| {osz:.1f} | {psz:.1f} |")


def html_rows(args, work, repeats):
    """Small HTML files merged into one PDF against Chromium's --print-to-pdf, one run per file (when
    installed; bench/run installs it)."""
    rows = []
    page = PRINTED_PAGE
    count = 20
    pages = []
    for i in range(count):
        path = os.path.join(work, f"page{i:02d}.html")
        with open(path, "w") as f:
            f.write(f"<html><head><style>td{{border:1px solid #888}}</style></head><body><h1>Page {i}</h1>"
                    + "".join(f"<p>Paragraph {j} of a small page.</p>" for j in range(30))
                    + "<table>" + "".join(f"<tr><td>{r}</td><td>cell</td></tr>" for r in range(20))
                    + "</table></body></html>")
        pages.append(path)
    merged = os.path.join(work, "html.pdf")
    job = os.path.join(work, "html.json")
    write_job(job, {"entry": "ConvertAllToPDF", "options": dict(page, **{
        "sourceURLs": [{"FileType": 4, "FilePath": p} for p in pages], "destinationURL": merged,
        "saveAsSinglePDF": 1, "addFileBookmarks": 1})})
    ours = measure([args.harness, job], repeats, output=merged)
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    if chromium:
        script = os.path.join(work, "chromium-each.sh")
        with open(script, "w") as f:
            f.write("set -e\n" + "".join(
                f"'{chromium}' --headless --no-sandbox --disable-gpu --print-to-pdf='{p}.pdf' "
                f"'file://{p}' 2>/dev/null\n" for p in pages))
        rows.append((f"merge {count} small HTML files", f"{count} chromium --print-to-pdf runs", ours,
                     measure(["sh", script], repeats, output=pages[-1] + ".pdf")))
    return rows


def rows_only(args, make_rows):
    """Measures one group of rows alone and puts them into the results file where the rows of the same task
    were (after the table's last row when there were none), leaving every other line as it is."""
    work = tempfile.mkdtemp(prefix="pagloom-bench.")
    try:
        rows = make_rows(args, work, 1 if args.quick else 5)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    new = [table_row(*row) for row in rows]
    tasks = {f"| {row[0]} |" for row in rows}
    lines = open(args.results).read().splitlines() if os.path.exists(args.results) else []
    replaced = [i for i, line in enumerate(lines) if any(line.startswith(task) for task in tasks)]
    kept = [line for i, line in enumerate(lines) if i not in replaced]
    if replaced:
        at = replaced[0]
    else:
        at = max((i for i, line in enumerate(kept) if line.startswith("|")), default=len(kept) - 1) + 1
    kept[at:at] = new
    report = "\n".join(kept) + "\n"
    print("\n".join(new))
    with open(args.results, "w") as f:
        f.write(report)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--harness", required=True)
    parser.add_argument("--results", required=True)
    parser.add_argument("--quick", action="store_true", help="small inputs, one run each")
    parser.add_argument("--only", choices=["all", "images", "html", "merge"], default="all",
                        help="images, html, merge: only those rows, replacing them in the results file")
    parser.add_argument("--scans", type=int, default=24, help="number of A4 scans in the image rows")
    args = parser.parse_args()
    if args.only == "merge":
        merge_only(args)
        return
    if args.only != "all":
        rows_only(args, {"images": image_rows, "html": html_rows}[args.only])
        return

    files, pages = (20, 20) if args.quick else (200, 25)
    repeats = 1 if args.quick else 5
    repeats_merge = 1 if args.quick else 3
    work = tempfile.mkdtemp(prefix="pagloom-bench.")
    try:
        sources = []
        for i in range(files):
            path = os.path.join(work, f"src{i:04d}.pdf")
            make_pdf(path, pages, f"file {i}")
            sources.append(path)
        rows = []

        # Per-file export with AES-256 protection against qpdf --encrypt over the same files.
        outdir = os.path.join(work, "each")

        def fresh_outdir():
            shutil.rmtree(outdir, ignore_errors=True)
            os.makedirs(outdir)

        job = os.path.join(work, "each.json")
        write_job(job, {"entry": "ConvertAllToPDF", "options": {
            "sourceURLs": [{"FileType": 3, "FilePath": p} for p in sources],
            "destinationURL": outdir,
            "pdfWriteOptions": {"UserPassword": "u", "OwnerPassword": "o", "EncryptionKeyLength": 256}}})
        ours = measure([args.harness, job], repeats, fresh_outdir, output=outdir)
        script = os.path.join(work, "qpdf-each.sh")
        with open(script, "w") as f:
            f.write("set -e\n" + "".join(
                f"qpdf --encrypt u o 256 -- '{p}' '{outdir}/{os.path.basename(p)}'\n" for p in sources))
        rows.append((f"encrypt {files} PDFs one by one (AES-256)", "qpdf --encrypt per file",
                     ours, measure(["sh", script], repeats, fresh_outdir, output=outdir)))

        rows += text_rows(args, work, repeats)
        rows += html_rows(args, work, repeats)
        rows += image_rows(args, work, repeats)

        lines = ["# Benchmarks", "",
                 f"Generated inputs: {files} PDFs of {pages} text pages each. Best of {repeats} run(s).", "",
                 "| task | peer | ours (s) | peer (s) | ours/peer | ours peak MiB | peer peak MiB "
                 "| ours output MiB | peer output MiB |",
                 "|---|---|---|---|---|---|---|---|---|"]
        lines += [table_row(*row) for row in rows]
        lines += size_road_lines(args)
        lines += [""] + merge_section(merge_rows(args, work, (20,) if args.quick else (200, 800), repeats_merge))
        report = "\n".join(lines) + "\n"
        print(report)
        with open(args.results, "w") as f:
            f.write(report)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
