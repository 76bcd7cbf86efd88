#!/usr/bin/env bash
# Receive end to end: a waveform keyed by velkar-keygen at the station's speed is replayed
# into the key line of the real binary; F9 in keyboard mode shows "RECEIVE: " and the text
# on rows 21-25, and a key ends receive and clears the window.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$@"

# 6001 is a delayCount a station could have measured, and gives the receiver its dot at
# the configured speed.
sed -i '10s/.*/6001\r/' "$E2E_STATION/cw.dat"
speed=$(sed -n '3p' "$E2E_STATION/cw.dat" | tr -dc '0-9')
[ -n "$speed" ] || e2e_fail "no speed in cw.dat"

text="CQ DE N0CALL K"
"$E2E_BUILD/velkar-keygen" --wpm "$speed" --jitter 5% --seed 11 --lead 300 -o "$E2E_STATION/rx.wave" "$text" ||
  e2e_fail "velkar-keygen failed"

e2e_start --sidetone none --rx-replay rx.wave
e2e_wait_main_screen
e2e_keys Left                       # Working -> Keyboard: keyboard mode at once
e2e_wait_reverse 14 "ABORT SENDING"
e2e_keys F9
e2e_wait_for "RECEIVE: " 10
# The replay restarts when receive starts reading; the text takes some seconds to arrive.
e2e_wait_for "RECEIVE: $text" $((10 + ${#text} * 24 / speed))

e2e_keys q
for ((i = 0; i < 50; i++)); do
  [ -z "$(e2e_capture | sed -n '21,25p' | tr -d ' \n')" ] && break
  sleep 0.1
done
[ -z "$(e2e_capture | sed -n '21,25p' | tr -d ' \n')" ] || e2e_fail "the text window was not cleared after the key"
e2e_keys Right
e2e_wait_reverse 12 "Working: NONE"
e2e_keys Up Up Up Up Right
e2e_quit
echo "ok: received \"$text\" at $speed WPM"
exit 0
