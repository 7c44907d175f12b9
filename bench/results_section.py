"""The sections of the results file (bench/results.md): each benchmark writes its own, under its "## " heading,
and keeps every other section as it is."""
import os


def replace_section(path, section):
    """Puts section (lines, its "## " heading first) in place of the section under the same heading in the
    file at path, up to the next "## " heading, or at the end of the file when it has none; makes the file
    when it is missing."""
    heading = section[0]
    while section and not section[-1]:
        section = section[:-1]
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    else:
        lines = ["# Benchmarks"]
    if heading in lines:
        start = lines.index(heading)
        end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("## ")), len(lines))
        lines[start:end] = section + [""]
    else:
        lines += [""] + section
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines).rstrip("\n") + "\n")
