#!/usr/bin/env bash
# No sound server when the station starts, with the sidetone on: the station keys all the
# same, row 20 says once that there is no sound device, and when a server starts the
# sidetone finds it by itself and says so. A private PulseAudio server; skipped (77)
# without tmux or the sound server.
set -u
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/pulse_server.sh"
e2e_init "$@"
pulse_prepare "$E2E_DIR/pulse" || exit $?
trap 'pulse_stop; e2e_stop' EXIT

sed -i '4s/.*/1\r/' "$E2E_STATION/cw.dat"  # sidetone on
trace="$E2E_DIR/trace"
e2e_start --trace "$trace"
e2e_wait_main_screen
e2e_wait_for "Sidetone: no sound device" 5
e2e_keys Left
e2e_wait_reverse 14 "ABORT SENDING"
e2e_keys -l "PARIS "
for ((i = 0; i < 300; i++)); do
  [ "$(grep -c ' out 378 01$' "$trace")" -ge 14 ] && break
  sleep 0.1
done
[ "$(grep -c ' out 378 01$' "$trace")" = 14 ] || e2e_fail "PARIS was not keyed without a sound device"
[ "$(e2e_capture | grep -c 'Sidetone: ')" = 2 ] || e2e_fail "said more than once (or not at all)"  # and the cell
[ "$(grep -c ' sound no sound device$' "$trace")" = 1 ] || e2e_fail "the trace does not say it once"

pulse_launch || e2e_fail "the server would not start"
for ((i = 0; i < 100; i++)); do
  grep -q ' sound back$' "$trace" && break
  sleep 0.1
done
grep -q ' sound back$' "$trace" || e2e_fail "the sidetone did not find the server within 10 s"
e2e_wait_for "Sidetone: sound device back" 5
echo "ok: keyed without a sound device, said so once, and found the server when it came"
