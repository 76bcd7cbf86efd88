#!/usr/bin/env bash
# The sidetone on a sound server, measured from outside: a private PulseAudio server
# with a null sink (48 kHz, mono), its monitor recorded by parec into tone-probe, which
# stamps every read on CLOCK_MONOTONIC and matches each tone to its key-down. The keying
# daemons are fed PARIS over UDP at 20 WPM as a logger would: velkar-keyer with its audio
# threads real-time (the default) and with --no-realtime, and Debian's cwdaemon (its
# PulseAudio sidetone, -x p) when it is installed, keyed on a faked serial device through
# the keying shim so its DTR edges are stamped too. Each runs idle and loaded: four busy
# loops on two cores; idle or loaded, the daemon and the sound server run on those two.
#
# Per run: tone onset after key-down (p50 / p99 / max; a tone starts where its level
# passes half its steady level, 2.5 ms into a 5 ms rise), tone length less key-down
# length (p50 / p99 / max of its size), gaps (tones broken in two, and dips inside a tone),
# and the server's underruns (a stream that ran dry, from its log).
#
# Usage: bench/sidetone_server.sh BUILD_DIR [seconds of text per run, default 20]
#   BUILD_DIR configured with -DVELKAR_BENCH=ON -DVELKAR_TESTS=ON (velkar-keyer,
#   tone-probe, the keying shim).
set -u
build=$(cd "${1:?usage: sidetone_server.sh BUILD_DIR [SECONDS]}" && pwd)
seconds=${2:-20}
here=$(cd "$(dirname "$0")" && pwd)
E2E_BUILD=$build
. "$here/../tests/e2e/pulse_server.sh"
shim="$build/libkeying_shim.so"
for f in "$build/velkar-keyer" "$build/tone-probe" "$shim"; do
  [ -e "$f" ] || { echo "missing $f (configure with -DVELKAR_BENCH=ON -DVELKAR_TESTS=ON)"; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/velkar-sidetone-bench.XXXXXX")
daemon= loops=()
cleanup() {
  [ -n "$daemon" ] && kill "$daemon" 2>/dev/null && wait "$daemon" 2>/dev/null
  for p in "${loops[@]}"; do kill "$p" 2>/dev/null; done
  pulse_stop
  rm -rf "$work"
}
trap cleanup EXIT
e2e_fail() { echo "FAIL: $*" >&2; exit 1; }
pulse_prepare "$work/pulse" || exit 1
export PULSE_LOG_LEVEL=debug  # the underruns are logged at this level

wpm=20
unit=$(awk -v w=$wpm 'BEGIN { print 1.2 / w }')
words=$(awk -v s="$seconds" -v w=$wpm 'BEGIN { n = int(s * w / 60); print (n < 1 ? 1 : n) }')
cores=0,1

# run NAME LOADED: one daemon, one load; prints its line of figures.
run() {
  local name=$1 loaded=$2 port trace="$work/trace" record="$work/shim"
  rm -f "$trace" "$record" "$work/pulse/server.log"
  pulse_launch || e2e_fail "the server would not start"
  # Idle or loaded, the daemon and the server share the same two cores.
  taskset -a -p -c $cores "$PULSE_PID" >/dev/null
  if [ "$loaded" = yes ]; then
    for i in 1 2 3 4; do
      taskset -c $cores sh -c 'while :; do :; done' &
      loops+=($!)
    done
  fi
  port=$((20000 + RANDOM % 20000))
  case $name in
    velkar-keyer) taskset -c $cores "$build/velkar-keyer" -n -d null -p $port -x a -s $wpm -T 700 --trace "$trace" \
      >"$work/daemon.log" 2>&1 & ;;
    velkar-keyer-no-rt) taskset -c $cores "$build/velkar-keyer" -n -d null -p $port -x a -s $wpm -T 700 \
      --no-realtime --trace "$trace" >"$work/daemon.log" 2>&1 & ;;
    cwdaemon)
      : >"$record"
      truncate -s 20M "$record"
      LD_PRELOAD="$shim" KEYING_SHIM_FILE="$record" KEYING_SHIM_DEVICE=/dev/ttyS77 \
        taskset -c $cores cwdaemon -n -d ttyS77 -p $port -x p -s $wpm -T 700 >"$work/daemon.log" 2>&1 & ;;
  esac
  daemon=$!
  sleep 1
  # A stream through the server is silent for a second or two after it opens: a T first.
  printf 'T' >"/dev/udp/127.0.0.1/$port"
  sleep 3
  if [ "$name" = cwdaemon ]; then
    pulse_record "$work/report" --shim "$record" || e2e_fail "parec did not connect"
  else
    pulse_record "$work/report" --trace "$trace" || e2e_fail "parec did not connect"
  fi
  # The underruns counted are those from here to the end of the recording, past the
  # start of the stream (which the server counts as underruns too).
  local from
  from=$(wc -l <"$work/pulse/server.log")
  # One word per datagram, 45 units apart: ahead of the keying, never far ahead.
  local k t0
  t0=$(date +%s.%N)
  for ((k = 0; k < words; k++)); do
    printf 'PARIS ' >"/dev/udp/127.0.0.1/$port"
    sleep "$(awk -v t0="$t0" -v k=$((k + 1)) -v u="$unit" -v now="$(date +%s.%N)" 'BEGIN { d = t0 + k * 45 * u - now; print (d > 0 ? d : 0) }')"
  done
  sleep "$(awk -v u="$unit" 'BEGIN { print 60 * u + 1 }')"
  pulse_recorded
  local underruns
  underruns=$(tail -n +$((from + 1)) "$work/pulse/server.log" | grep -c "end of underrun")
  kill "$daemon" 2>/dev/null
  wait "$daemon" 2>/dev/null
  daemon=
  for p in "${loops[@]}"; do kill "$p" 2>/dev/null; done
  loops=()
  pulse_stop
  awk <"$work/report" -v name="$name" -v loaded="$loaded" -v underruns="$underruns" '
    $1 == "onset_ms" { on = sprintf("%5.2f %5.2f %5.2f", $2, $3, $4) }
    $1 == "length_error_ms" { len = sprintf("%5.2f %5.2f %5.2f", $2, $3, $4) }
    $1 == "tones" { tones = $2 } $1 == "matched" { matched = $2 } $1 == "marks" { marks = $2 } $1 == "dips" { dips = $2 }
    END { printf "%-19s %-6s %5d %5d   %s   %s   %5d %5d\n", name, loaded == "yes" ? "loaded" : "idle",
            marks, matched, on, len, tones - matched + dips, underruns }'
}

echo "sidetone on a private PulseAudio server, $words x PARIS at $wpm WPM per run; loaded: 4 busy loops on cores $cores"
echo "                           marks heard   onset ms p50 p99 max   |length err| ms p50 p99 max   gaps underruns"
programs="velkar-keyer velkar-keyer-no-rt"
command -v cwdaemon >/dev/null 2>&1 && programs="$programs cwdaemon"
for loaded in no yes; do
  for p in $programs; do run "$p" $loaded; done
done
