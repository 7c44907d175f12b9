#!/usr/bin/env bash
# The user manual is printed reproducibly: the build's own print job, run twice more at other times, gives the
# very bytes the build made, and the manual is dated by the build's SOURCE_DATE_EPOCH.
# Usage: manual_reproducible.sh ENGINE JOB BUILT_PDF SOURCE_DATE_EPOCH
set -euo pipefail
engine=$1 job=$2 built=$3 epoch=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/pagloom-manual.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "manual-reproducible: $*" >&2; exit 1; }
[[ -s "$built" ]] || fail "$built is not built"
# The job prints into the build's manual folder; these runs print into folders of their own.
folder=$(sed -n 's/.*"destinationURL": "\([^"]*\)".*/\1/p' "$job")
[[ -n "$folder" ]] || fail "no destination in $job"
for run in 1 2; do
  mkdir "$work/$run"
  text=$(<"$job")
  printf '%s\n' "${text//"\"$folder\""/"\"$work/$run\""}" >"$work/job-$run.json"
  # A new second for each run, so that a clock read anywhere in the print shows.
  sleep 1
  SOURCE_DATE_EPOCH=$epoch QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 \
    "$engine" "$work/job-$run.json" >"$work/out-$run" 2>&1 || fail "run $run failed: $(cat "$work/out-$run")"
done
name=$(basename "$built")
cmp "$work/1/$name" "$work/2/$name" || fail "two prints of the manual differ"
cmp "$built" "$work/1/$name" || fail "a print of the manual differs from the built one"
expected=$(date -u -d "@$epoch" +%Y-%m-%dT%H:%M:%S)
for field in CreationDate ModDate; do
  value=$(pdfinfo -isodates "$built" | sed -n "s/^$field: *//p")
  [[ "$value" == "$expected"* ]] || fail "$field is '$value', not the build's date $expected"
done
echo "manual-reproducible: identical prints dated $expected"
