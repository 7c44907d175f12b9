"""Large TIFF sources onto one A4 page downsampled to 300 dpi: peak resident memory and time of ours against
ImageMagick (convert, resized to the same pixels, written as a JPEG-compressed page by its PDFA coder, which
Debian's policy allows where it refuses the PDF coder). The sources are
a 6,000 x 8,000 RGB float TIFF (deflate, floating-point predictor, strips of 16 rows: 576 MB of samples
decoded whole) and a 16-bit RGB TIFF of the same size (288 MB decoded whole).

Usage: python3 bench/tiff_pages.py --harness build-release/pagloom-engine --results bench/results.md [--repeats 3]
Writes the section "## Large TIFF sources onto one A4 page" of the results file (replacing an earlier one).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from bench import magick_environment, write_job  # noqa: E402
from results_section import replace_section  # noqa: E402
from timed_runs import timed_runs  # noqa: E402

SECTION = "## Large TIFF sources onto one A4 page"
WIDTH, HEIGHT = 6000, 8000
# The page image: A4 less half-inch margins at 300 dpi, the source's aspect kept.
PAGE_PIXELS = "2179x2906"


def make_sources(work, env):
    """The float and 16-bit TIFFs, made by ImageMagick from a gradient with some texture."""
    sources = []
    for name, options in (("float", ["-depth", "32", "-define", "quantum:format=floating-point"]),
                          ("16-bit", ["-depth", "16"])):
        path = os.path.join(work, f"{name}.tif")
        subprocess.run(["convert", "-size", f"{WIDTH}x{HEIGHT}", "gradient:#1040c0-#f0c020", "-attenuate", "0.2",
                        "+noise", "Uniform", *options, "-compress", "zip", "-define", "tiff:predictor=" +
                        ("3" if name == "float" else "2"), "-define", "tiff:rows-per-strip=16", path],
                       check=True, env=env)
        sources.append((name, path))
    return sources


def run(cmd, repeats, env=None):
    runs = timed_runs(cmd, repeats, env=env)
    return statistics.median(r.wall for r in runs), max(r.peak for r in runs)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--harness", required=True)
    parser.add_argument("--results", required=True)
    parser.add_argument("--repeats", type=int, default=3)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="pagloom-tiff-pages.")
    lines = ["| source | file MiB | ours median (s) | convert median (s) | ours peak MiB | convert peak MiB |",
             "|---|---|---|---|---|---|"]
    try:
        env = magick_environment(work)
        for name, path in make_sources(work, env):
            job = os.path.join(work, "page.json")
            write_job(job, {"entry": "ConvertAllToPDF", "options": {
                "sourceURLs": [{"FileType": 1, "FilePath": path}], "destinationURL": os.path.join(work, "ours.pdf"),
                "saveAsSinglePDF": 1, "pageSizeOption": 1, "pageWidth": 595.28, "pageHeight": 841.89,
                "leftMargin": 36, "rightMargin": 36, "topMargin": 36, "bottomMargin": 36, "imageEncodingType": 4,
                "colorModel": 1, "compressionQuality": 0.8, "scalePercent": 100, "downsampleDPI": 300}})
            ours = run([args.harness, job], args.repeats)
            peer = run(["convert", path, "-resize", PAGE_PIXELS, "-depth", "8", "-compress", "jpeg", "-quality", "80",
                        "PDFA:" + os.path.join(work, "peer.pdf")], args.repeats, env=env)
            size = os.path.getsize(path) / 2**20
            lines.append(f"| {WIDTH:,} x {HEIGHT:,} {name} RGB | {size:.0f} | {ours[0]:.2f} | {peer[0]:.2f} "
                         f"| {ours[1]:.0f} | {peer[1]:.0f} |")
            print(lines[-1], flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    load = os.getloadavg()[0]
    intro = (f"Median of {args.repeats} runs (load average {load:.1f} when done), the largest peak of the runs. "
             "Ours decodes the TIFF reduced by area averaging a strip at a time, so memory follows the page "
             "image rather than the decoded source; our peak counts the pages of the source file it maps.")
    replace_section(args.results, [SECTION, "", intro, ""] + lines)


if __name__ == "__main__":
    main()
