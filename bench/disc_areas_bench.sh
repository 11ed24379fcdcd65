#!/bin/sh
# SPDX-License-Identifier: MIT
# A whole disc in two commands: the model of the 1994 CP/M CD-ROM (its master index of
# 602 sections with every file it names, sparse, and two directories' own FILES.BBS and
# FILES.PCB), built from the shared listings, then "tarnodir /S" and "tarnodir /B /Q"
# timed each, with the areas they make and the files they list.
#
#   disc_areas_bench.sh [build-dir] [listings-dir]
#   (default build, and the shared listings beside the repository; without them it
#   says so and ends with 0)
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
listings=${2:-$here/../../shared/data/listings}
case $build in /*) ;; *) build=$(pwd)/$build ;; esac
program=$build/bin/tarnodir
tree_tool=$build/tests/cpm_disc_tree
for needed in "$program" "$tree_tool"; do
  if [ ! -x "$needed" ]; then
    echo "disc_areas_bench: no program at $needed" >&2
    exit 1
  fi
done
if [ ! -f "$listings/wc-cpm-1994_00-INDEX.TXT" ]; then
  echo "disc_areas_bench: no shared listings in $listings, nothing measured"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }

"$tree_tool" "$listings" "$work/cd" > /dev/null || exit 1
cd "$work" || exit 1
t0=$(now)
echo 'D:\' | TARNO_DRIVE_D=$work/cd "$program" /S > walk.txt 2> walk.err || {
  echo "disc_areas_bench: tarnodir /S failed" >&2; cat walk.err >&2; exit 1; }
t1=$(now)
TARNO_DRIVE_D=$work/cd "$program" /B /Q < /dev/null > batch.txt 2> batch.err || {
  echo "disc_areas_bench: tarnodir /B /Q failed" >&2; cat batch.err >&2; exit 1; }
t2=$(now)
areas=$(wc -l < TARNODIR.FAR)
entries=$(cat DIR*.LST | grep -c '^D:')
echo "disc_areas: /S $(seconds "$t0" "$t1") s, /B /Q $(seconds "$t1" "$t2") s;" \
  "$areas areas, $entries entry lines"
