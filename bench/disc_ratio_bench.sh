#!/bin/sh
# SPDX-License-Identifier: MIT
# The whole disc against a script: "tarnodir /S" then "tarnodir /B /Q" over the model of
# the 1994 CP/M CD-ROM (built from the shared listings by tests/tools/cpm_disc_tree),
# against bench/find_awk_listings doing the same job the simplest way (one find, one
# awk, no sync), both writing into a fresh directory of the same file system, in
# alternation. Target: the two commands within 2.5 times the script. Seven rounds; the
# median of each counts.
#
#   disc_ratio_bench.sh [build-dir] [listings-dir]
#   (default build, and the shared listings beside the repository; without them it
#   says so and ends with 0)
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
listings=${2:-${TARNO_SHARED_DATA:-$here/../../shared/data}/listings}
case $build in /*) ;; *) build=$(pwd)/$build ;; esac
program=$build/bin/tarnodir
tree_tool=$build/tests/cpm_disc_tree
rounds=7
for needed in "$program" "$tree_tool"; do
  if [ ! -x "$needed" ]; then
    echo "disc_ratio_bench: no program at $needed" >&2
    exit 1
  fi
done
if [ ! -f "$listings/wc-cpm-1994_00-INDEX.TXT" ]; then
  echo "disc_ratio_bench: no shared listings in $listings, nothing measured"
  exit 0
fi
# The outputs go beside the tree, on the file system of the bench's temporary directory.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$tree_tool" "$listings" "$work/cd" > /dev/null || exit 1

now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", b - a }'; }
median() { tr ' ' '\n' | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

converter() {  # directory: /S then /B /Q, the seconds of both
  mkdir "$1" && cd "$1" || return 1
  t0=$(now)
  echo 'D:\' | TARNO_DRIVE_D=$work/cd "$program" /S > walk.txt 2> walk.err &&
    TARNO_DRIVE_D=$work/cd "$program" /B /Q < /dev/null > batch.txt 2> batch.err || {
    echo "disc_ratio_bench: tarnodir failed in $1" >&2
    cat walk.err batch.err >&2
    return 1
  }
  t1=$(now)
  cd "$work" || return 1
  seconds "$t0" "$t1"
}

script() {  # directory: the seconds of the script
  t0=$(now)
  "$here/find_awk_listings" "$work/cd" "$work/cd/00-INDEX.TXT" "$1" || return 1
  t1=$(now)
  seconds "$t0" "$t1"
}

tarno_s= awk_s=
round=0
while [ $round -lt $rounds ]; do
  t=$(converter "$work/run$round") || exit 1
  tarno_s="$tarno_s $t"
  t=$(script "$work/awk$round") || exit 1
  awk_s="$awk_s $t"
  rm -rf "$work/run$round" "$work/awk$round"
  round=$((round + 1))
done
tarno_m=$(echo $tarno_s | median)
awk_m=$(echo $awk_s | median)
awk -v t="$tarno_m" -v a="$awk_m" 'BEGIN {
  printf "disc_ratio: /S then /B /Q %.3f s, find + awk %.3f s (medians of 7)\n", t, a
  printf "  /S then /B /Q / find + awk = %.2f (target at most 2.50): %s\n", t / a,
    t / a <= 2.5 ? "met" : "MISSED"
}'
