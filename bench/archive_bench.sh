#!/bin/sh
# SPDX-License-Identifier: MIT
# Descriptions from archives: tarnodir /D /Z /Q over a directory of small ZIP archives
# (each a FILE_ID.DIZ of three lines and a packed text), against /D /Q alone on the same
# directory, and against `unzip -p ARCHIVE FILE_ID.DIZ` for each archive in a shell loop
# (left out when unzip is not installed), in one run.
#
#   archive_bench.sh [build-dir] [archives]   (default build, 2000 archives)
# The archives are made with python3's zipfile module.
set -u
build=${1:-build}
count=${2:-2000}
case $build in /*) ;; *) build=$(pwd)/$build ;; esac
program=$build/bin/tarnodir
if [ ! -x "$program" ]; then
  echo "archive_bench: no program at $program" >&2
  exit 1
fi
if ! command -v python3 >/dev/null 2>&1; then
  echo "archive_bench: python3 is not installed; skipped"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/cd/FILES"

python3 - "$work/cd/FILES" "$count" <<'EOF'
import sys, zipfile
directory, count = sys.argv[1], int(sys.argv[2])
text = ''.join('Line %d of the program documentation, shareware.\r\n' % i for i in range(200))
for n in range(count):
    diz = ('PROG%04d 1.%d - A small program for DOS\r\n'
           'Runs on any PC with 512K of memory.\r\n'
           'Shareware, register for $10.\r\n' % (n, n % 10))
    with zipfile.ZipFile('%s/P%07d.ZIP' % (directory, n), 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr(zipfile.ZipInfo('PROG.DOC', (1995, 3, 7, 12, 0, 0)), text, zipfile.ZIP_DEFLATED)
        z.writestr(zipfile.ZipInfo('FILE_ID.DIZ', (1995, 3, 7, 12, 0, 0)), diz, zipfile.ZIP_DEFLATED)
EOF

now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }

run_directory() {  # run directory, switches...
  dir=$1; shift
  mkdir -p "$dir"
  printf ';header line\r\n' > "$dir/TARNOHDR.DAT"
  printf 'D:\\FILES\nOUT.LST\nN\n' > "$dir/input.txt"
  (cd "$dir" && TARNO_DRIVE_D="$work/cd" "$program" "$@" < input.txt > screen.txt 2> errors.txt)
  code=$?
  if [ $code -ne 0 ] || [ ! -f "$dir/OUT.LST" ]; then
    echo "archive_bench: tarnodir $* failed (exit $code)" >&2
    cat "$dir/errors.txt" >&2
    exit 1
  fi
}

t0=$(now); run_directory "$work/plain" /D /Q; t1=$(now)
t2=$(now); run_directory "$work/diz" /D /Z /Q; t3=$(now)
plain_s=$(seconds "$t0" "$t1")
diz_s=$(seconds "$t2" "$t3")
taken=$(grep -c '^;  ' "$work/diz/OUT.LST")
awk -v n="$count" -v p="$plain_s" -v d="$diz_s" -v c="$taken" 'BEGIN {
  printf "tarnodir /D /Q:    %d archives in %.3f s\n", n, p
  printf "tarnodir /D /Z /Q: %d archives in %.3f s (%d continuation lines), %.3f ms an archive more\n", n, d, c, (d - p) * 1000 / n
}'
grep -h 'from archives' "$work/diz/screen.txt" "$work/diz/errors.txt" 2>/dev/null | head -n 1

if command -v unzip >/dev/null 2>&1; then
  t4=$(now)
  for archive in "$work"/cd/FILES/*.ZIP; do
    unzip -p "$archive" FILE_ID.DIZ
  done > "$work/unzip.out"
  t5=$(now)
  unzip_s=$(seconds "$t4" "$t5")
  awk -v n="$count" -v u="$unzip_s" -v d="$diz_s" 'BEGIN {
    printf "unzip -p loop:     %d archives in %.3f s, %.3f ms an archive\n", n, u, u * 1000 / n
    printf "ratio /D /Z to the unzip loop: %.2f\n", d / u
  }'
else
  echo "unzip -p loop:     left out (unzip is not installed)"
fi
