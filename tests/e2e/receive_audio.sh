#!/usr/bin/env bash
# Receive from audio end to end: velkar-keygen writes receiver audio in noise at a speed
# the station is not set to; velkar --rx wav:FILE plays it into the audio receiver when F9
# starts receive in keyboard mode. Rows 21-25 show "RECEIVE: " and the text, row 20 the
# pitch, SNR and measured speed at its right while the signal lasts, nothing once the
# recording has ended; a key ends receive and clears both.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$@"

speed=28  # a brisk speed keeps the run short; the station stays at its Speed of 14
pitch=$(sed -n '5p' "$E2E_STATION/cw.dat" | tr -dc '0-9')
text="CQ DE N0CALL/P K"
"$E2E_BUILD/velkar-keygen" --wpm "$speed" --pitch "$pitch" --snr 6 --seed 3 --lead 300 \
  --audio "$E2E_STATION/rx.wav" "$text" >/dev/null || e2e_fail "velkar-keygen --audio failed"

e2e_start --sidetone none --rx wav:rx.wav
e2e_wait_main_screen
e2e_keys Left                       # Working -> Keyboard: keyboard mode at once
e2e_wait_reverse 14 "ABORT SENDING"
e2e_keys F9
e2e_wait_for "RECEIVE: "
# The recording starts when receive does; the text takes some seconds at this speed.
e2e_wait_for "RECEIVE: $text" $((10 + ${#text} * 24 / speed))
status=$(e2e_row 20)
echo "$status" | grep -Eq "^ +[0-9]+ Hz  SNR -?[0-9]+ dB  [0-9]+ WPM$" || e2e_fail "row 20 is not pitch, SNR and speed: \"$status\""
[ ${#status} -eq 80 ] || e2e_fail "row 20 is not right-aligned: \"$status\""
shown=$(echo "$status" | sed -E 's/^ +([0-9]+) Hz.*/\1/')
[ $((shown - pitch)) -le 5 ] && [ $((pitch - shown)) -le 5 ] || e2e_fail "locked to $shown Hz, not $pitch Hz"
wpm=$(echo "$status" | sed -E 's/.*  ([0-9]+) WPM$/\1/')
[ $((wpm - speed)) -le 2 ] && [ $((speed - wpm)) -le 2 ] || e2e_fail "measured $wpm WPM, not $speed"
# The recording over, silence: no figures without a signal.
for ((i = 0; i < 60; i++)); do
  [ -z "$(e2e_row 20 | tr -d ' ')" ] && break
  sleep 0.1
done
[ -z "$(e2e_row 20 | tr -d ' ')" ] || e2e_fail "row 20 still shows figures on silence: \"$(e2e_row 20)\""

e2e_keys q
for ((i = 0; i < 50; i++)); do
  if [ -z "$(e2e_capture | sed -n '20,25p' | tr -d ' \n')" ]; then
    echo "ok: received \"$text\" from audio at $speed WPM, $pitch Hz"
    exit 0
  fi
  sleep 0.1
done
e2e_fail "rows 20-25 were not cleared after the key"
