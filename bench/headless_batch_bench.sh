#!/bin/sh
# SPDX-License-Identifier: MIT
# Headless batch speed: tarnodir /B /Q (standard output not a terminal) over a generated
# listing of about 100 MB, in one run:
# - its entries' names numbered in order (F0000000.ZIP, F0000001.ZIP, ...) against the
#   same listing with the numbers scrambled (the same bytes in another order of names):
#   target at most 1.15;
# - against awk doing the simplest line transform (a path put before each line) on the
#   same file: target at most 1.6;
# - against a Python model of the batch (bench/batch_model.py): target at least 20
#   times its speed.
# Rounds alternate and the best of each counts (five rounds; the model, some seconds a
# run, the best of two). Then the same batch without /Q over 20,000 entries.
#
#   headless_batch_bench.sh [build-dir] [entries]   (default build, 1400000 entries)
#   TARNO_BENCH_PACED=0 leaves out the run without /Q; TARNO_BENCH_PYTHON=0 the model.
set -u
build=${1:-build}
entries=${2:-1400000}
rounds=5
here=$(cd "$(dirname "$0")" && pwd)
case $build in /*) ;; *) build=$(pwd)/$build ;; esac
program=$build/bin/tarnodir
if [ ! -x "$program" ]; then
  echo "headless_batch_bench: no program at $program" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One entry line a file, a few with a description long enough to be split. With
# "scrambled" the seven digits of the names are a permutation of the numbers.
generate() {  # entries, file, numbered|scrambled
  awk -v n="$1" -v kind="$3" 'BEGIN {
    for (i = 0; i < n; i++) {
      number = kind == "scrambled" ? (i * 7368787 + 1234567) % 10000000 : i
      if (i % 10 == 0)
        printf "F%07d.ZIP  %d  03-14-95  A longer description that runs past forty-five characters and is cut in two\r\n", number, 1000 + i
      else
        printf "F%07d.ZIP  %d  03-14-95  Program number %d, shareware\r\n", number, 1000 + i, i
    }
  }' > "$2"
}

now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
least() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }

setup() {  # directory, listing
  mkdir -p "$1"
  printf 'MASK OUT?.LST\r\nEND\r\nE:\\%s E:\\FILES\r\n' "$2" > "$1/TARNODIR.CFG"
  printf ';header line\r\n' > "$1/TARNOHDR.DAT"
}

run_batch() {  # directory, switches...
  dir=$1; shift
  (cd "$dir" && TARNO_DRIVE_E=$work "$program" "$@" < /dev/null > "$dir/screen.txt" 2> "$dir/errors.txt")
}

timed_batch() {  # directory: prints the seconds, fails with the run
  t0=$(now); run_batch "$1" /B /Q; code=$?; t1=$(now)
  if [ $code -ne 0 ] || ! grep -q 'TARNODIR Done' "$1/screen.txt"; then
    echo "headless_batch_bench: tarnodir /B /Q failed in $1 (exit $code)" >&2
    cat "$1/errors.txt" >&2
    return 1
  fi
  seconds "$t0" "$t1"
}

generate "$entries" "$work/BIG.LST" numbered
generate "$entries" "$work/MIXED.LST" scrambled
bytes=$(wc -c < "$work/BIG.LST")
setup "$work/numbered" BIG.LST
setup "$work/scrambled" MIXED.LST

numbered_s= scrambled_s= awk_s=
round=0
while [ $round -lt $rounds ]; do
  t=$(timed_batch "$work/numbered") || exit 1
  numbered_s=$(least "$numbered_s" "$t")
  t=$(timed_batch "$work/scrambled") || exit 1
  scrambled_s=$(least "$scrambled_s" "$t")
  t0=$(now); awk '{ print "E:\\FILES\\" $0 }' "$work/BIG.LST" > "$work/awk.out"; t1=$(now)
  awk_s=$(least "$awk_s" "$(seconds "$t0" "$t1")")
  round=$((round + 1))
done
awk -v e="$entries" -v b="$bytes" -v t="$numbered_s" -v s="$scrambled_s" -v a="$awk_s" 'BEGIN {
  printf "tarnodir /B /Q headless, %d entries (%.1f MB), best of 5:\n", e, b / 1e6
  printf "  names numbered in order: %.3f s, %.0f entries/s\n", t, e / t
  printf "  names scrambled:         %.3f s\n", s
  printf "  numbered / scrambled = %.2f (target at most 1.15): %s\n", t / s, (t / s <= 1.15 ? "met" : "MISSED")
  printf "awk line transform:        same file in %.3f s\n", a
  printf "  tarnodir / awk = %.2f (target at most 1.60): %s\n", t / a, (t / a <= 1.6 ? "met" : "MISSED")
}'

if [ "${TARNO_BENCH_PYTHON:-1}" != 0 ] && command -v python3 > /dev/null; then
  model_s=
  for round in 1 2; do
    t0=$(now); python3 "$here/batch_model.py" "$work/BIG.LST" "$work/model.out" > /dev/null; t1=$(now)
    model_s=$(least "$model_s" "$(seconds "$t0" "$t1")")
  done
  awk -v t="$numbered_s" -v m="$model_s" 'BEGIN {
    printf "Python model of the batch: same file in %.3f s (best of 2)\n", m
    printf "  model / tarnodir = %.1f (target at least 20): %s\n", m / t, (m / t >= 20 ? "met" : "MISSED")
  }'
fi

if [ "${TARNO_BENCH_PACED:-1}" != 0 ]; then
  generate 20000 "$work/SMALL.LST" numbered
  setup "$work/paced" SMALL.LST
  t0=$(now); run_batch "$work/paced" /B; code=$?; t1=$(now)
  if [ $code -ne 0 ]; then
    echo "headless_batch_bench: tarnodir /B failed (exit $code)" >&2
    exit 1
  fi
  echo "tarnodir /B headless (no /Q): 20000 entries in $(seconds "$t0" "$t1") s"
fi
