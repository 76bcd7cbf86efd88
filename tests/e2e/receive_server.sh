#!/usr/bin/env bash
# Receive from a real sound server: velkar --rx audio:velkar_test.monitor (the server's
# own name for the monitor of its null sink) records while paplay plays a velkar-keygen
# recording at the station's speed and pitch into that sink; F9 in keyboard mode shows
# the text decoded; --list-audio lists the server's sink and monitor. Then the server goes
# away and comes back: the capture opens the monitor again by itself and decodes what is
# played after. Skipped (77) without tmux or the sound server.
set -u
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/pulse_server.sh"
e2e_init "$@"
pulse_start "$E2E_DIR/pulse" || exit $?
player=
trap '[ -n "$player" ] && kill "$player" 2>/dev/null; pulse_stop; e2e_stop' EXIT

speed=$(sed -n '3p' "$E2E_STATION/cw.dat" | tr -dc '0-9')
pitch=$(sed -n '5p' "$E2E_STATION/cw.dat" | tr -dc '0-9')
text="CQ DE N0CALL K"
# A clean signal with noise all through, so the receiver never meets digital silence.
"$E2E_BUILD/velkar-keygen" --wpm "$speed" --pitch "$pitch" --rate 48000 --snr 30 --seed 5 --lead 1500 \
  --audio "$E2E_DIR/rx.wav" "$text" >/dev/null || e2e_fail "velkar-keygen --audio failed"
again="TEST"
"$E2E_BUILD/velkar-keygen" --wpm "$speed" --pitch "$pitch" --rate 48000 --snr 30 --seed 6 --lead 1500 \
  --audio "$E2E_DIR/again.wav" "$again" >/dev/null || e2e_fail "velkar-keygen --audio failed"

# --list-audio names what the server offers, as the server does.
listing=$("$E2E_VELKAR" --list-audio)
for line in "pulse: $PULSE_SINK_NAME (sound server) output" "pulse: $PULSE_SINK_NAME.monitor (sound server) input"; do
  echo "$listing" | grep -qxF "$line" || e2e_fail "--list-audio lacks \"$line\": $listing"
done

e2e_start --sidetone none --rx "audio:$PULSE_SINK_NAME.monitor"
e2e_wait_main_screen
e2e_keys Left
e2e_wait_reverse 14 "ABORT SENDING"
paplay -d "$PULSE_SINK_NAME" "$E2E_DIR/rx.wav" &
player=$!
sleep 0.8  # into the noise before the first mark
e2e_keys F9
e2e_wait_for "RECEIVE: "
e2e_wait_for "RECEIVE: $text" $((15 + ${#text} * 24 / speed))
wait "$player"
player=

# --- the server restarts: nothing is heard while it is away; once it is back the capture
# records again, so a text played (again, until heard: the capture may come back in the
# middle of one) is decoded.
pulse_stop
pulse_launch || e2e_fail "the server would not start again"
heard=0
for ((i = 0; i < 8 && !heard; i++)); do
  paplay -d "$PULSE_SINK_NAME" "$E2E_DIR/again.wav" || e2e_fail "paplay failed on the new server"
  sleep 1
  e2e_capture | sed -n '21,25p' | grep -qF "$again" && heard=1
done
[ "$heard" = 1 ] || e2e_fail "after the server came back nothing was decoded: $(e2e_capture | sed -n '21,25p')"
e2e_keys q
echo "ok: received \"$text\" at $speed WPM from the sound server's monitor, and \"$again\" after it restarted"
