#!/bin/sh
# SPDX-License-Identifier: MIT
# Headless batch speed: tarnodir /B /Q (standard output not a terminal) over a generated
# listing, beside awk doing the simplest line transform (a path put before each line) on
# the same file, as a ratio; then the same batch without /Q over 20,000 entries.
#
#   headless_batch_bench.sh [build-dir] [entries]   (default build, 1000000 entries)
#   TARNO_BENCH_PACED=0 leaves out the run without /Q.
set -u
build=${1:-build}
entries=${2:-1000000}
case $build in /*) ;; *) build=$(pwd)/$build ;; esac
program=$build/bin/tarnodir
if [ ! -x "$program" ]; then
  echo "headless_batch_bench: no program at $program" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One entry line a file, a few with a description long enough to be split.
generate() {
  awk -v n="$1" 'BEGIN {
    for (i = 0; i < n; i++) {
      if (i % 10 == 0)
        printf "F%07d.ZIP  %d  03-14-95  A longer description that runs past forty-five characters and is cut in two\r\n", i, 1000 + i
      else
        printf "F%07d.ZIP  %d  03-14-95  Program number %d, shareware\r\n", i, 1000 + i, i
    }
  }' > "$2"
}

now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }

setup() {  # directory, listing
  mkdir -p "$1"
  printf 'MASK OUT?.LST\r\nEND\r\nE:\\%s E:\\FILES\r\n' "$2" > "$1/TARNODIR.CFG"
  printf ';header line\r\n' > "$1/TARNOHDR.DAT"
}

run_batch() {  # directory, switches...
  dir=$1; shift
  (cd "$dir" && TARNO_DRIVE_E=$work "$program" "$@" < /dev/null > "$dir/screen.txt" 2> "$dir/errors.txt")
}

generate "$entries" "$work/BIG.LST"
bytes=$(wc -c < "$work/BIG.LST")
setup "$work/quick" BIG.LST

t0=$(now); run_batch "$work/quick" /B /Q; code=$?; t1=$(now)
if [ $code -ne 0 ] || ! grep -q 'TARNODIR Done' "$work/quick/screen.txt"; then
  echo "headless_batch_bench: tarnodir /B /Q failed (exit $code)" >&2
  cat "$work/quick/errors.txt" >&2
  exit 1
fi
t2=$(now); awk '{ print "E:\\FILES\\" $0 }' "$work/BIG.LST" > "$work/awk.out"; t3=$(now)
tarno_s=$(seconds "$t0" "$t1")
awk_s=$(seconds "$t2" "$t3")
awk -v e="$entries" -v b="$bytes" -v t="$tarno_s" -v a="$awk_s" 'BEGIN {
  printf "tarnodir /B /Q headless: %d entries (%.1f MB) in %.3f s, %.0f entries/s\n", e, b / 1e6, t, e / t
  printf "awk line transform:      same file in %.3f s\n", a
  printf "ratio tarnodir/awk:      %.2f\n", t / a
}'

if [ "${TARNO_BENCH_PACED:-1}" != 0 ]; then
  generate 20000 "$work/SMALL.LST"
  setup "$work/paced" SMALL.LST
  t0=$(now); run_batch "$work/paced" /B; code=$?; t1=$(now)
  if [ $code -ne 0 ]; then
    echo "headless_batch_bench: tarnodir /B failed (exit $code)" >&2
    exit 1
  fi
  echo "tarnodir /B headless (no /Q): 20000 entries in $(seconds "$t0" "$t1") s"
fi
