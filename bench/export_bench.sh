#!/bin/sh
# SPDX-License-Identifier: MIT
# The cost of the export (/E) on the CP/M disc model (602 areas, 19,838 files from the
# shared listings): tarnodir /B /Q /E against tarnodir /B /Q alone, after one /S walk.
# Rounds alternate and the best of each counts (five rounds); the ratio is printed.
# Needs the shared listings and the tool cpm_disc_tree of the test build.
#
#   export_bench.sh [build-dir]   (default build)
set -u
build=${1:-build}
rounds=5
here=$(cd "$(dirname "$0")" && pwd)
case $build in /*) ;; *) build=$(pwd)/$build ;; esac
program=$build/bin/tarnodir
tree_tool=$build/tests/cpm_disc_tree
listings=${TARNO_SHARED_LISTINGS:-$here/../../shared/data/listings}
for needed in "$program" "$tree_tool"; do
  if [ ! -x "$needed" ]; then
    echo "export_bench: no $needed (a test build makes it); skipped" >&2
    exit 0
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! "$tree_tool" "$listings" "$work/cd" >/dev/null 2>&1; then
  echo "export_bench: no CP/M master index in $listings; skipped" >&2
  exit 0
fi
cd "$work" || exit 1
export TARNO_DRIVE_D="$work/cd"
printf 'D:\\\n' | "$program" /S >/dev/null 2>&1 || { echo "export_bench: /S failed" >&2; exit 1; }

seconds() {  # switches...
  start=$(date +%s.%N)
  "$program" "$@" >/dev/null 2>&1 || { echo "export_bench: $* failed" >&2; exit 1; }
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}
best_plain=; best_export=
i=0
while [ $i -lt $rounds ]; do
  plain=$(seconds /B /Q)
  export=$(seconds /B /Q /E)
  if [ -z "$best_plain" ] || [ "$(echo "$plain < $best_plain" | bc)" = 1 ]; then best_plain=$plain; fi
  if [ -z "$best_export" ] || [ "$(echo "$export < $best_export" | bc)" = 1 ]; then best_export=$export; fi
  i=$((i + 1))
done
ratio=$(echo "scale=2; $best_export / $best_plain" | bc)
echo "export_bench: CP/M disc model, /B /Q ${best_plain}s, /B /Q /E ${best_export}s (best of $rounds), ratio $ratio"
