#!/usr/bin/env bash
# The README's main command as a new user runs it: `scripts/run FILE` on a display (run this under xvfb-run
# and dbus-run-session). It builds what is missing, opens the window with FILE in its list (read through the
# accessibility bus, as a screen reader reads it), and ends with status 0 when the window is closed with
# Ctrl+W. Without a display the same script starts the program under Xvfb itself: checked with --version.
set -euo pipefail
# shellcheck source=e2e_close_window.sh
source "$(dirname "$0")/e2e_close_window.sh"
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/pagloom-run.XXXXXX")
pid=0
trap 'if [[ $pid -gt 0 ]]; then kill "$pid" 2>/dev/null || true; fi; rm -rf "$work"' EXIT

if [[ -z "${DISPLAY:-}" ]]; then
  echo "e2e-run: no display; run me under xvfb-run" >&2
  exit 2
fi
file="$work/in/Quarterly notes.txt"
mkdir -p "$work/in" "$work/home" "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
printf 'Notes for the list\n' > "$file"

export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
# The window goes to this X server whatever the caller's environment says; Qt answers on the accessibility
# bus only when asked to or when a screen reader is known to run.
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
"$root/scripts/run" "$file" > "$work/run.log" 2>&1 &
pid=$!

# scripts/run may have to build first.
if ! window=$(timeout 900 xdotool search --sync --onlyvisible --name '^Pagloom$' | head -1) || [[ -z "$window" ]]; then
  echo "e2e-run: the window did not open" >&2
  cat "$work/run.log" >&2
  exit 1
fi
# Debian's own interpreter, which has the GObject bindings (python3-gi), whatever python3 comes first on PATH.
if ! /usr/bin/python3 "$root/tests/app/list_shows_file.py" "$file" 60; then
  cat "$work/run.log" >&2
  exit 1
fi

close_window_and_wait e2e-run "$window" "$pid"
if [[ $status -ne 0 ]]; then
  echo "e2e-run: scripts/run ended with status $status" >&2
  cat "$work/run.log" >&2
  exit 1
fi

# The branch without a display: the script starts its own virtual X server.
version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/scripts/run" --version 2>"$work/version.log") || {
  echo "e2e-run: scripts/run --version without a display failed" >&2
  cat "$work/version.log" >&2
  exit 1
}
if [[ "$version" != "Pagloom "* ]]; then
  echo "e2e-run: scripts/run --version printed '$version'" >&2
  exit 1
fi
echo "e2e-run: scripts/run opened the window with the file listed and ended with status 0; without a display: $version"
