#!/bin/sh
# SPDX-License-Identifier: MIT
# A batch of many small listings: "tarnodir /B /Q" over 100, 1,000 and 10,000 listings of
# ten entries each, every output replacing last night's, and the cost of one listing
# at each size. The batch writes all its outputs, syncs them in one pass and looks for
# leftover temporaries once per output directory, so a listing of the big batch costs
# what one of the small batch does: target, the per-listing time at 10,000 at most 1.5
# times that at 100. Best of three rounds at each size.
#
#   batch_outputs_bench.sh [build-dir]   (default build)
set -u
build=${1:-build}
case $build in /*) ;; *) build=$(pwd)/$build ;; esac
program=$build/bin/tarnodir
if [ ! -x "$program" ]; then
  echo "batch_outputs_bench: no program at $program" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rounds=3

now() { date +%s.%N; }
least() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }

setup() {  # listings: a directory of that many listings and its configuration
  dir=$work/$1
  mkdir -p "$dir/cd"
  awk -v n="$1" -v dir="$dir" 'BEGIN {
    printf "MASK DIR?.LST\r\nEND\r\n" > (dir "/TARNODIR.CFG")
    for (i = 1; i <= n; i++) {
      file = sprintf("%s/cd/L%05d.LST", dir, i)
      for (j = 0; j < 10; j++)
        printf "F%03d%04d.ZIP  %d  03-14-95  Program %d of listing %d\r\n", j, i, 1000 + j, j, i > file
      close(file)
      printf "E:\\L%05d.LST E:\\FILES\r\n", i > (dir "/TARNODIR.CFG")
    }
  }'
  printf ';header line\r\n' > "$dir/TARNOHDR.DAT"
}

timed() {  # listings: the seconds of one batch
  dir=$work/$1
  t0=$(now)
  (cd "$dir" && TARNO_DRIVE_E=$dir/cd "$program" /B /Q < /dev/null > screen.txt 2> errors.txt) || {
    echo "batch_outputs_bench: tarnodir /B /Q failed over $1 listings" >&2
    cat "$dir/errors.txt" >&2
    return 1
  }
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }'
}

for n in 100 1000 10000; do setup $n; done
best_100= best_1000= best_10000=
round=0
while [ $round -lt $rounds ]; do
  for n in 100 1000 10000; do
    t=$(timed $n) || exit 1
    eval "best_$n=\$(least \"\$best_$n\" \"$t\")"
  done
  round=$((round + 1))
done
awk -v a="$best_100" -v b="$best_1000" -v c="$best_10000" 'BEGIN {
  pa = a / 100 * 1000; pb = b / 1000 * 1000; pc = c / 10000 * 1000
  printf "batch_outputs: per listing %.3f ms at 100, %.3f ms at 1,000, %.3f ms at 10,000;", pa, pb, pc
  printf " 1,000/100 %.2f\n", pb / pa
  printf "  per listing at 10,000 / per listing at 100 = %.2f (target at most 1.50): %s\n",
    pc / pa, pc / pa <= 1.5 ? "met" : "MISSED"
}'
