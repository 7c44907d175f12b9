"""The image road at length: N A4 300 dpi JPEG scans (each a different picture) into one PDF at quality 0.8,
against img2pdf, for several N. For each: the median wall time of the runs, the ratio to img2pdf, the cores
kept busy (user + system CPU time over wall time) and the peak resident memory of both.

Usage: python3 bench/image_scans.py --harness build-release/pagloom-engine --results bench/results.md
           [--counts 24,200,384] [--repeats 3] [--big]
Writes the section "## Image road: A4 scans into one PDF" of the results file (replacing an earlier one).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from bench import make_scan, scans_job, write_job  # noqa: E402
from results_section import replace_section  # noqa: E402
from timed_runs import timed_runs  # noqa: E402

SECTION = "## Image road: A4 scans into one PDF"


def run(cmd, repeats):
    """Median wall seconds, median cores busy and the largest peak RSS (MiB) of repeated runs."""
    runs = timed_runs(cmd, repeats)
    return (statistics.median(r.wall for r in runs), statistics.median(r.cpu / r.wall for r in runs),
            max(r.peak for r in runs))


def big_picture_line(args, work):
    """One 16,000 x 16,000 JPEG onto an A4 page with margins, kept at its own pixels (no downsampling) and with
    downsampling to 300 dpi: peak resident memory and time."""
    path = os.path.join(work, "big.jpg")
    side = 16000
    row = bytes(((x * 7 + (x >> 4)) & 255) for x in range(side * 3))
    with open(path, "wb") as out:
        cjpeg = subprocess.Popen(["cjpeg", "-quality", "85"], stdin=subprocess.PIPE, stdout=out)
        cjpeg.stdin.write(b"P6\n%d %d\n255\n" % (side, side))
        for y in range(side):
            shift = (y % 97) * 3
            cjpeg.stdin.write(row[shift:] + row[:shift])
        cjpeg.stdin.close()
        cjpeg.wait()
    results = []
    for dpi in (0, 300):
        job = os.path.join(work, "big.json")
        write_job(job, {"entry": "ConvertAllToPDF", "options": {
            "sourceURLs": [{"FileType": 1, "FilePath": path}], "destinationURL": os.path.join(work, "big.pdf"),
            "saveAsSinglePDF": 1, "pageSizeOption": 1, "pageWidth": 595.28, "pageHeight": 841.89,
            "leftMargin": 36, "rightMargin": 36, "topMargin": 36, "bottomMargin": 36, "imageEncodingType": 4,
            "colorModel": 1, "compressionQuality": 0.8, "scalePercent": 100, "downsampleDPI": dpi}})
        results.append(run([args.harness, job], args.repeats))
    os.remove(path)
    (t0, _, m0), (t1, _, m1) = results
    return (f"16,000 x 16,000 JPEG (256 MP) onto one A4 page: kept at its pixels {t0:.2f} s, peak {m0:.0f} MiB; "
            f"downsampled to 300 dpi {t1:.2f} s, peak {m1:.0f} MiB.")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--harness", required=True)
    parser.add_argument("--results", required=True)
    parser.add_argument("--counts", default="24,200,384")
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--big", action="store_true", help="also a 16,000 x 16,000 JPEG onto one A4 page")
    args = parser.parse_args()
    counts = [int(c) for c in args.counts.split(",")]
    work = tempfile.mkdtemp(prefix="pagloom-scans.")
    lines = ["| scans | ours median (s) | img2pdf median (s) | ours/img2pdf | ours cores busy | img2pdf cores busy "
             "| ours peak MiB | img2pdf peak MiB |", "|---|---|---|---|---|---|---|---|"]
    try:
        # A few distinct pictures, repeated through the list (decoding cost does not depend on the picture).
        pictures = []
        for seed in range(8):
            path = os.path.join(work, f"picture{seed}.jpg")
            make_scan(path, 2480, 3508, seed)
            pictures.append(path)
        for count in counts:
            scans = []
            for i in range(count):
                path = os.path.join(work, f"scan{i:04d}.jpg")
                if not os.path.exists(path):
                    shutil.copyfile(pictures[i % len(pictures)], path)
                scans.append(path)
            merged = os.path.join(work, "scans.pdf")
            job = os.path.join(work, "scans.json")
            write_job(job, scans_job(scans, merged))
            ours = run([args.harness, job], args.repeats)
            peer = run(["img2pdf", "--pagesize", "A4", *scans, "-o", merged], args.repeats)
            lines.append(f"| {count} | {ours[0]:.3f} | {peer[0]:.3f} | {ours[0] / peer[0]:.2f} | {ours[1]:.1f} "
                         f"| {peer[1]:.1f} | {ours[2]:.1f} | {peer[2]:.1f} |")
            print(lines[-1], flush=True)
        big = big_picture_line(args, work) if args.big else None
    finally:
        shutil.rmtree(work, ignore_errors=True)

    load = os.getloadavg()[0]
    intro = (f"Median of {args.repeats} runs on {os.cpu_count()} cores (load average {load:.1f} when done: other "
             "work on the machine takes its share). Ours re-encodes every page at quality 0.8 on all cores "
             "(requantized in the DCT domain: the scans keep their size and colour model); img2pdf embeds the "
             "JPEG data as they are. Cores busy = (user + system CPU time) / wall time.")
    section = [SECTION, "", intro, ""] + lines + ([] if big is None else ["", big])
    replace_section(args.results, section)


if __name__ == "__main__":
    main()
