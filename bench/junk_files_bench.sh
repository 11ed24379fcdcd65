#!/bin/sh
# SPDX-License-Identifier: MIT
# A request directory that a node has filled with 50,000 junk files, then keeps busy:
# one renamed every 10 ms, and (the second run) a directory under a request's name
# renamed to another request's name every 10 ms, which wakes a pass each time. The
# server runs headless without a SCAN line; the share of one core it uses over 10 s is
# reported. Target: under 10% in both (a pass looks again only at what changed).
# Usage: bench/junk_files_bench.sh [build-directory]   (TARNO_JUNK_SECONDS, default 10)
build=${1:-build}
case $build in
/*) ;;
*) build="$(pwd)/$build" ;;
esac
program="$build/bin/tarnoreq"
seconds=${TARNO_JUNK_SECONDS:-10}
[ -x "$program" ] || { echo "junk_files_bench: no $program (build first)"; exit 1; }
command -v python3 >/dev/null 2>&1 || { echo "junk_files_bench: needs python3"; exit 1; }
ticks=$(getconf CLK_TCK)
work=$(mktemp -d /tmp/tarno-junk-XXXXXX)
trap 'rm -rf "$work"' EXIT INT TERM
failed=0

cpu_ticks() {  # user + system time of a process, in clock ticks
  sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'
}

measure() {  # $1: label, $2: what is renamed (file or directory), $3 and $4: its two names
  rm -rf "$work/req" "$work/lock" "$work/state"
  mkdir "$work/req" "$work/lock" "$work/state"
  chmod 700 "$work/lock" "$work/state"
  python3 -c "
import sys
for i in range(50000): open(sys.argv[1] + '/JUNK%05d.DAT' % i, 'w').close()
" "$work/req"
  printf 'REQS %s\r\n' "$work/req" > "$work/TARNOREQ.CFG"
  (cd "$work" && TARNO_LOCK_DIR="$work/lock" TARNO_STATE_DIR="$work/state" \
    exec "$program" < /dev/null > "$work/journal.txt" 2>&1) &
  pid=$!
  i=0
  while [ $i -lt 50 ] && ! grep -q 'Press ESC' "$work/journal.txt" 2>/dev/null; do
    sleep 0.1
    i=$((i + 1))
  done
  python3 - "$2" "$work/req/$3" "$work/req/$4" "$((seconds + 2))" <<'EOF' &
import os, sys, time
kind, a, b, seconds = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
os.mkdir(a) if kind == "directory" else open(a, "w").close()
end = time.time() + seconds
while time.time() < end:
    os.rename(a, b)
    a, b = b, a
    time.sleep(0.01)
EOF
  renamer=$!
  sleep 1
  before=$(cpu_ticks $pid)
  sleep "$seconds"
  after=$(cpu_ticks $pid)
  wait $renamer
  kill -TERM $pid 2>/dev/null
  wait $pid || { echo "junk_files_bench: $1: the server did not end with 0"; failed=1; }
  share=$(awk -v t=$((after - before)) -v s="$seconds" -v hz="$ticks" 'BEGIN { printf "%.1f", 100 * t / (s * hz) }')
  echo "$1: $share% of one core (target under 10%)"
}

measure "50,000 junk files, one renamed every 10 ms" file MOVE.A MOVE.B
measure "50,000 junk files, a directory under a request's name renamed every 10 ms" directory \
  LAN00001.REQ LAN00002.REQ
exit $failed
