#!/bin/sh
# Processor time of an idle tarnoreq: run headless for 10 seconds with SCAN 2 and with
# no SCAN line (passes back to back), and report the share of one core it used.
# Targets: under 1% with SCAN 2, under 5% without a SCAN line.
# Usage: bench/server_idle_bench.sh [build-directory]
build=${1:-build}
program="$build/bin/tarnoreq"
seconds=${TARNO_IDLE_SECONDS:-10}
[ -x "$program" ] || { echo "server_idle_bench: no $program (build first)"; exit 1; }
ticks=$(getconf CLK_TCK)
work=$(mktemp -d /tmp/tarno-idle-XXXXXX)
trap 'rm -rf "$work"' EXIT INT TERM
mkdir "$work/req"

cpu_ticks() {  # user + system time of a process, in clock ticks
  # The command name is in parentheses and may hold blanks; count fields after it.
  sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'
}

measure() {  # $1: label, $2: configuration text
  printf '%b' "$2" > "$work/TARNOREQ.CFG"
  (cd "$work" && exec "$program" < /dev/null > "$work/journal.txt" 2>&1) &
  pid=$!
  sleep "$seconds"
  used=$(cpu_ticks "$pid")
  kill -TERM "$pid"
  wait "$pid"
  status=$?
  awk -v label="$1" -v used="$used" -v ticks="$ticks" -v s="$seconds" -v st="$status" 'BEGIN {
    cpu = used / ticks
    printf "%-16s %6.2f s processor in %d s = %5.2f%% of one core (exit %d)\n", label, cpu, s, 100 * cpu / s, st
  }'
}

measure "SCAN 2" "REQS $work/req\r\nSCAN 2\r\n"
measure "no SCAN line" "REQS $work/req\r\n"
