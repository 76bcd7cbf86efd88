#!/usr/bin/env bash
# velkar-keyer's sidetone on a real sound server (-x a, the sink by its server name): a
# private PulseAudio server with a null sink whose monitor tone-probe records, while a logger's text comes over UDP. Each
# keyed mark is heard as one tone at the -T pitch within 1 Hz, starting within 15 ms of the
# trace's key-down. The server is then stopped and started again: the daemon says both,
# and is heard again. Skipped (77) without the sound server.
set -u
build=$(cd "$1" && pwd)
keyer="$build/velkar-keyer"
[ -x "$keyer" ] || { echo "no velkar-keyer in $build"; exit 1; }
E2E_BUILD=$build
# lib.sh for its helpers only: this script runs no tmux.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/pulse_server.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/velkar-keyer-sound.XXXXXX")
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  pulse_stop
  rm -rf "$work"
}
trap cleanup EXIT
e2e_fail() {
  echo "FAIL: $*"
  [ -s "$work/log" ] && { echo "--- velkar-keyer:"; cat "$work/log"; }
  exit 1
}
pulse_start "$work/pulse" || exit $?

trace="$work/trace"
e2e_keyer_start "$keyer" "$work/log" -d null -x a --sound-device "$PULSE_SINK_NAME" -s 20 -T 600 --trace "$trace" -y i
pid=$E2E_KEYER_PID
port=$E2E_KEYER_PORT
send() { printf '%b' "$1" >"/dev/udp/127.0.0.1/$port"; }

# The stream is silent for a second or two after it opens: a T first.
send "T"
e2e_wait_keyed "$trace" 1
sleep 3
# Records while TEXT is sent, until the trace has KEYED marks in all; the report in $report.
hear() {
  pulse_record "$work/report" --trace "$trace" || e2e_fail "parec did not connect to the private server"
  send "$1"
  e2e_wait_keyed "$trace" "$2"
  sleep 0.5
  pulse_recorded
  report=$(cat "$work/report")
}
hear "PARIS PARIS" 29
echo "$report" | grep -v '^tone \|^mark '
sound_checks "$report" 28 600
echo "ok: velkar-keyer's 28 marks heard at 600 Hz, onset p50 $(echo "$report" | sed -n 's/^onset_ms //p' | cut -d' ' -f1) ms"

# The server goes away while the daemon idles and comes back: each is said once, in its
# messages, and the sidetone is heard again without a word from the logger.
wait_log() {
  local i
  for ((i = 0; i < ${2}0; i++)); do
    grep -q "$1" "$work/log" && return 0
    sleep 0.1
  done
  e2e_fail "velkar-keyer did not say \"$1\" within $2 s"
}
pulse_stop
wait_log "^velkar-keyer: warning: sidetone: sound device lost$" 10
pulse_launch || e2e_fail "the server would not start again"
wait_log "^velkar-keyer: warning: sidetone: sound device back$" 15
[ "$(grep -c 'sidetone: sound device' "$work/log")" = 2 ] || e2e_fail "the loss or the return was said more than once"
hear "PARIS" 43
sound_checks "$report" 14 600
echo "ok: the server's loss and return were said; the sidetone was heard again"
