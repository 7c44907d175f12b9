#!/usr/bin/env bash
# The program as a user starts it, on a real X server (run under xvfb-run): started with a folder of files
# that holds a protected PDF, it shows its window, asks for the PDF's password in a sheet, takes the typed
# password, and ends when its window is closed with Ctrl+W. Its window carries the class that the desktop
# entry's StartupWMClass names, so that docks and task bars match the window with the entry.
set -euo pipefail
# shellcheck source=e2e_close_window.sh
source "$(dirname "$0")/e2e_close_window.sh"
app=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/pagloom-e2e.XXXXXX")
trap 'if [[ $pid -gt 0 ]]; then kill "$pid" 2>/dev/null || true; fi; rm -rf "$work"' EXIT
pid=0
mkdir -p "$work/in/sub"
printf 'Notes for the list\n' > "$work/in/notes.txt"
printf '<html><body><p>A page</p></body></html>\n' > "$work/in/sub/page.html"
printf '%%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]>>endobj\ntrailer<</Root 1 0 R>>\n%%%%EOF\n' \
  > "$work/plain.pdf"
qpdf --warning-exit-0 --encrypt secret owner 256 -- "$work/plain.pdf" "$work/in/locked.pdf"
pdftoppm -r 20 -png -singlefile "$work/plain.pdf" "$work/in/page"

export HOME="$work/home" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
"$app" "$work/in" &
pid=$!

window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Pagloom$' | head -1)
entry="$(dirname "$0")/../../app/resources/org.pagloom.Pagloom.desktop"
wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
# WM_CLASS(STRING) = "instance", "class"
window_class=$(xprop -id "$window" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p')
if [[ -z "$wm_class" || "$window_class" != "$wm_class" ]]; then
  echo "e2e: the window's class is '$window_class', the desktop entry's StartupWMClass '$wm_class'" >&2
  exit 1
fi
sheet=$(timeout 60 xdotool search --sync --onlyvisible --name '^Password$' | head -1)
xdotool windowfocus --sync "$sheet"
xdotool type --delay 20 secret
xdotool key Return
# The sheet goes away once the password unlocked the file.
for _ in $(seq 100); do
  xdotool search --onlyvisible --name '^Password$' >/dev/null 2>&1 || break
  sleep 0.1
done
sleep 0.5  # a wrong password would show the sheet again by now
if xdotool search --onlyvisible --name '^Password$' >/dev/null 2>&1; then
  echo "e2e: the password sheet is still shown after the right password" >&2
  exit 1
fi
xwd -root -silent -out "$work/shot.xwd"
test -s "$work/shot.xwd"

close_window_and_wait e2e "$window" "$pid"
echo "e2e: window shown, password taken, program ended with status $status"
exit "$status"
