#!/bin/sh
# SPDX-License-Identifier: MIT
# An idle tarnoreq: run headless with SCAN 2 and with no SCAN line, and report the
# share of one core it used, its wake-ups a second (context switches) and, when strace
# is installed, its system calls a second.
# Targets: at most 1% of one core in both; at most one wake-up a second with SCAN 2, and
# about one a second without a SCAN line (a pass at each second boundary): at most 1.5.
# Fails when the server does not start or does not end on SIGTERM with exit code 0.
# Usage: bench/server_idle_bench.sh [build-directory]   (TARNO_IDLE_SECONDS, default 10)
build=${1:-build}
case $build in
/*) ;;
*) build="$(pwd)/$build" ;;  # the server runs in a directory of its own
esac
program="$build/bin/tarnoreq"
seconds=${TARNO_IDLE_SECONDS:-10}
[ -x "$program" ] || { echo "server_idle_bench: no $program (build first)"; exit 1; }
ticks=$(getconf CLK_TCK)
work=$(mktemp -d /tmp/tarno-idle-XXXXXX)
trap 'rm -rf "$work"' EXIT INT TERM
mkdir "$work/req"
# The server's lock in a directory of this run's own, unless one is named.
if [ -z "${TARNO_LOCK_DIR:-}" ]; then
  mkdir -m 700 "$work/locks"
  TARNO_LOCK_DIR=$work/locks
  export TARNO_LOCK_DIR
fi
failed=0

cpu_ticks() {  # user + system time of a process, in clock ticks
  # The command name is in parentheses and may hold blanks; count fields after it.
  sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'
}

switches() {  # voluntary + involuntary context switches: each is a wake-up
  awk '/ctxt_switches/ { n += $2 } END { print n + 0 }' "/proc/$1/status"
}

# Waits until the server has written its idle status: it has started and waits.
started() {  # $1: pid
  i=0
  while [ $i -lt 50 ]; do
    kill -0 "$1" 2>/dev/null || return 1
    grep -q 'Press ESC' "$work/journal.txt" 2>/dev/null && return 0
    sleep 0.1
    i=$((i + 1))
  done
  return 1
}

stop() {  # $1: pid, $2: label; fails unless the server ends with exit code 0
  kill -TERM "$1" 2>/dev/null
  wait "$1"
  status=$?
  if [ "$status" -ne 0 ]; then
    echo "server_idle_bench: $2: the server ended with exit code $status"
    sed 's/^/  | /' "$work/journal.txt"
    failed=1
  fi
}

measure() {  # $1: label, $2: configuration text, $3: the most wake-ups a second
  printf '%b' "$2" > "$work/TARNOREQ.CFG"
  : > "$work/journal.txt"
  (cd "$work" && exec "$program" < /dev/null > "$work/journal.txt" 2>&1) &
  pid=$!
  if ! started "$pid"; then
    echo "server_idle_bench: $1: the server did not start"
    sed 's/^/  | /' "$work/journal.txt"
    kill -TERM "$pid" 2>/dev/null
    wait "$pid"
    failed=1
    return
  fi
  used0=$(cpu_ticks "$pid")
  woke0=$(switches "$pid")
  sleep "$seconds"
  used=$(($(cpu_ticks "$pid") - used0))
  woke=$(($(switches "$pid") - woke0))
  stop "$pid" "$1"
  awk -v label="$1" -v used="$used" -v ticks="$ticks" -v s="$seconds" -v woke="$woke" \
    -v most="$3" 'BEGIN {
    share = 100 * used / ticks / s
    printf "%s\n", label
    printf "  percent of one core = %.2f (target at most 1.00): %s\n", share,
      share <= 1 ? "met" : "MISSED"
    printf "  wake-ups a second = %.1f (target at most %.1f): %s\n", woke / s, most,
      woke / s <= most ? "met" : "MISSED"
  }'
}

count_calls() {  # $1: label, $2: configuration text
  printf '%b' "$2" > "$work/TARNOREQ.CFG"
  : > "$work/journal.txt"
  (cd "$work" && exec strace -f -ttt -o "$work/strace.txt" "$program" < /dev/null \
    > "$work/journal.txt" 2>&1) &
  pid=$!
  if ! started "$pid"; then
    echo "server_idle_bench: $1: the server did not start under strace"
    kill -TERM "$pid" 2>/dev/null
    wait "$pid"
    failed=1
    return
  fi
  # Only the calls of the idle window count, not those of the start-up.
  sleep 1
  from=$(date +%s.%N)
  sleep "$seconds"
  to=$(date +%s.%N)
  server=$(pgrep -P "$pid" | head -1)
  [ -n "$server" ] && kill -TERM "$server"
  wait "$pid"
  awk -v from="$from" -v to="$to" -v label="$1" '
    $2 + 0 >= from + 0 && $2 + 0 < to + 0 && $3 !~ /^(<\.\.\.|\+\+\+|---)/ { n++ }
    END { printf "%-14s %6.1f system calls a second\n", label, n / (to - from) }' \
    "$work/strace.txt"
}

scan="REQS $work/req\r\nSCAN 2\r\n"
noscan="REQS $work/req\r\n"
measure "SCAN 2" "$scan" 1
measure "no SCAN line" "$noscan" 1.5
if command -v strace > /dev/null 2>&1; then
  count_calls "SCAN 2" "$scan"
  count_calls "no SCAN line" "$noscan"
else
  echo "(strace not installed: no system-call counts)"
fi
exit $failed
