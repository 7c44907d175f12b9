#!/usr/bin/env bash
# `cmake --install` of a build, staged into a DESTDIR as a package build does, puts exactly the program, its web
# module, the user manual, the desktop entry, icon, AppStream metainfo, man page and licence under the prefix, where the
# desktop finds them, and each passes its format's validator.
# Usage: install_check.sh BUILD_DIR
set -euo pipefail
build=$1
stage=$(mktemp -d "${TMPDIR:-/tmp}/pagloom-install.XXXXXX")
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
prefix="$stage/usr"
fail() { echo "install-check: $*" >&2; exit 1; }
expected=(bin/pagloom lib/pagloom/pagloom-web.so "share/pagloom/Pagloom User Manual.pdf"
          share/applications/org.pagloom.Pagloom.desktop share/icons/hicolor/scalable/apps/org.pagloom.Pagloom.svg
          share/metainfo/org.pagloom.Pagloom.metainfo.xml share/man/man1/pagloom.1 share/doc/pagloom/COPYING)
for f in "${expected[@]}"; do
  [[ -s "$prefix/$f" ]] || fail "$f is not installed"
done
# Nothing else, and nothing outside the prefix (an absolute destination would escape DESTDIR's prefix).
installed=$(cd "$stage" && find . -type f | sed 's|^\./usr/||' | sort)
listed=$(printf '%s\n' "${expected[@]}" | sort)
[[ "$installed" == "$listed" ]] || fail "installed files differ from the list: $(diff <(echo "$listed") <(echo "$installed") | grep '^[<>]' | tr '\n' ' ')"
[[ -x "$prefix/bin/pagloom" ]] || fail "bin/pagloom is not executable"
desktop-file-validate "$prefix/share/applications/org.pagloom.Pagloom.desktop"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/org.pagloom.Pagloom.metainfo.xml" >/dev/null ||
  fail "appstreamcli finds faults in the metainfo"
groff -man -Tutf8 -ww -z "$prefix/share/man/man1/pagloom.1" 2>"$stage/groff.log"
[[ ! -s "$stage/groff.log" ]] || fail "the man page has faults: $(cat "$stage/groff.log")"
# The man page names the program's options and files.
man_text=$(groff -man -Tascii -rHY=0 -rLL=200n -P-c -P-b -P-u "$prefix/share/man/man1/pagloom.1" 2>/dev/null)
for words in "--help" "--version" "FILES" "pagloom-engine"; do
  [[ "$man_text" == *"$words"* ]] || fail "the man page does not mention $words"
done
# The entry claims the documents and images Pagloom converts, never folders, source code or XML (the whole
# list is checked against the program's tables by test_app's DesktopEntry tests).
mime=$(grep '^MimeType=' "$prefix/share/applications/org.pagloom.Pagloom.desktop")
for claimed in application/pdf image/jpeg text/plain text/html \
               application/vnd.openxmlformats-officedocument.wordprocessingml.document; do
  [[ "$mime" == *"$claimed;"* ]] || fail "the entry does not claim $claimed"
done
for foreign in inode/directory text/xml application/xml text/x-csrc text/x-python application/x-shellscript; do
  [[ "$mime" != *"$foreign;"* ]] || fail "the entry claims $foreign"
done
grep -qx 'StartupWMClass=Pagloom' "$prefix/share/applications/org.pagloom.Pagloom.desktop" || fail "no StartupWMClass"
# The metainfo names the entry that is installed beside it.
grep -q '<launchable type="desktop-id">org.pagloom.Pagloom.desktop</launchable>' \
  "$prefix/share/metainfo/org.pagloom.Pagloom.metainfo.xml" || fail "the metainfo does not name the desktop entry"
# Without a developer build the installed programs carry no path of the build folder for the web module: none
# in their constant data, as 8-bit or as UTF-16 (QStringLiteral) text. Debug information may name it.
if grep -qx 'PAGLOOM_DEV_BUILD:BOOL=OFF' "$build/CMakeCache.txt"; then
  for f in bin/pagloom lib/pagloom/pagloom-web.so; do
    if { strings -a -el "$prefix/$f"; objcopy -O binary --only-section='.rodata*' "$prefix/$f" /dev/stdout | strings -a; } |
       grep -qF "$build"; then
      fail "$f names the build folder $build"
    fi
  done
fi
# The licence installed is the one the metainfo names.
grep -q "Version 3, 29 June 2007" "$prefix/share/doc/pagloom/COPYING" || fail "COPYING is not the GNU GPL version 3"
# The installed program answers.
"$prefix/bin/pagloom" --version | grep -q '^Pagloom ' || fail "the installed program does not answer --version"
echo "install-check: installed and valid"
