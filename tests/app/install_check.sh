#!/usr/bin/env bash
# `cmake --install` of a build puts the program, its desktop entry, icon, AppStream metainfo and man page
# where the desktop finds them, and each passes its format's validator.
# Usage: install_check.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d "${TMPDIR:-/tmp}/pagloom-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
fail() { echo "install-check: $*" >&2; exit 1; }
for f in bin/pagloom share/applications/org.pagloom.Pagloom.desktop \
         share/icons/hicolor/scalable/apps/org.pagloom.Pagloom.svg share/metainfo/org.pagloom.Pagloom.metainfo.xml \
         share/man/man1/pagloom.1; do
  [[ -s "$prefix/$f" ]] || fail "$f is not installed"
done
desktop-file-validate "$prefix/share/applications/org.pagloom.Pagloom.desktop"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/org.pagloom.Pagloom.metainfo.xml" >/dev/null ||
  fail "appstreamcli finds faults in the metainfo"
groff -man -Tutf8 -ww -z "$prefix/share/man/man1/pagloom.1" 2>"$prefix/groff.log"
[[ ! -s "$prefix/groff.log" ]] || fail "the man page has faults: $(cat "$prefix/groff.log")"
# The entry claims the documents and images Pagloom converts, never folders, source code or XML.
mime=$(grep '^MimeType=' "$prefix/share/applications/org.pagloom.Pagloom.desktop")
for claimed in application/pdf image/jpeg text/plain text/html \
               application/vnd.openxmlformats-officedocument.wordprocessingml.document; do
  [[ "$mime" == *"$claimed;"* ]] || fail "the entry does not claim $claimed"
done
for foreign in inode/directory text/xml application/xml text/x-csrc text/x-python application/x-shellscript; do
  [[ "$mime" != *"$foreign;"* ]] || fail "the entry claims $foreign"
done
grep -qx 'StartupWMClass=Pagloom' "$prefix/share/applications/org.pagloom.Pagloom.desktop" || fail "no StartupWMClass"
# The installed program answers.
"$prefix/bin/pagloom" --version | grep -q '^Pagloom ' || fail "the installed program does not answer --version"
echo "install-check: installed and valid"
