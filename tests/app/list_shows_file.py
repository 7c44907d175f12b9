#!/usr/bin/env python3
"""Waits until the running Pagloom window lists a file, read through the desktop's accessibility bus (AT-SPI),
as a screen reader reads it. Usage: list_shows_file.py PATH [SECONDS]. Exits 0 once a cell of the file list
shows PATH (or its name), 1 when the time runs out."""
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def texts_under(node, depth=0):
    """Names of every accessible below node (the table's cells among them), depth first."""
    if node is None or depth > 40:
        return
    try:
        name = node.get_name()
        count = node.get_child_count()
    except gi.repository.GLib.Error:
        return
    if name:
        yield name
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except gi.repository.GLib.Error:
            continue
        yield from texts_under(child, depth + 1)


def pagloom_apps():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name().lower() == "pagloom":
            yield app


def main():
    path = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60
    wanted = {path, path.rsplit("/", 1)[-1]}
    deadline = time.monotonic() + seconds
    seen = set()
    while time.monotonic() < deadline:
        for app in pagloom_apps():
            for text in texts_under(app):
                if text in wanted:
                    print(f"listed: {text}")
                    return 0
                seen.add(text)
        time.sleep(0.5)
    print(f"{path} is not listed; the window shows: {sorted(seen)[:40]}", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
