#!/usr/bin/env bash
# The station's sidetone on a real sound server, its sink named as the server names it
# (--sidetone audio:velkar_test): a private PulseAudio server with a null sink, its
# monitor recorded and stamped on the monotonic clock by tone-probe while PARIS is typed
# in keyboard mode. Each keyed mark is heard as its tone at the Frequency setting (within
# 1 Hz), starting within 15 ms of the trace's key-down; on a machine that is not busy, as
# one tone with no dip in its level. Skipped (77) without tmux or the sound server.
set -u
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/pulse_server.sh"
e2e_init "$@"
pulse_start "$E2E_DIR/pulse" || exit $?
trap 'pulse_stop; e2e_stop' EXIT

sed -i '3s/.*/20\r/' "$E2E_STATION/cw.dat"  # speed
sed -i '4s/.*/1\r/' "$E2E_STATION/cw.dat"   # sidetone on
sed -i '5s/.*/700\r/' "$E2E_STATION/cw.dat" # pitch
trace="$E2E_DIR/trace"
e2e_start --trace "$trace" --sidetone "audio:$PULSE_SINK_NAME"
e2e_wait_main_screen
e2e_keys Left
e2e_wait_reverse 14 "ABORT SENDING"
# A stream through a sound server is silent for a second or two after it opens, while the
# server fills its buffer: a T first, and the measurement starts after it.
e2e_keys -l "T "
e2e_wait_keyed "$trace" 1
sleep 3
pulse_record "$E2E_DIR/report" --trace "$trace" || e2e_fail "parec did not connect to the private server"
e2e_keys -l "PARIS PARIS "
marks=28
e2e_wait_keyed "$trace" $((marks + 1))
sleep 0.5
pulse_recorded
report=$(cat "$E2E_DIR/report")
value() { echo "$report" | sed -n "s/^$1 //p"; }
echo "$report" | grep -v '^tone \|^mark '
sound_checks "$report" $marks 700
echo "ok: $marks marks keyed, each heard at 700 Hz, onset p50 $(value onset_ms | cut -d' ' -f1) ms"
