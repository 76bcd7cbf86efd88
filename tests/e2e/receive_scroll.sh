#!/usr/bin/env bash
# Received text that fills the five rows of the receive window (391 characters after
# "RECEIVE: ") scrolls them up a row at a time, on the terminal as on the screen: what the
# terminal shows once the text has scrolled is what a whole redrawing of the screen shows.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$@"

# The fastest speed the station takes, with characters of a dot or two, so the window
# fills in about 35 s; seven characters a period, so no two rows of it look alike.
sed -i -e '3s/.*/60\r/' -e '10s/.*/6001\r/' "$E2E_STATION/cw.dat"
text=$(for i in $(seq 58); do printf 'EEEEEEI'; done)
"$E2E_BUILD/velkar-keygen" --wpm 60 --lead 300 --tail 500 -o "$E2E_STATION/rx.wave" "$text" ||
  e2e_fail "velkar-keygen failed"

e2e_start --sidetone none --rx-replay rx.wave
e2e_wait_main_screen
e2e_keys Left
e2e_wait_reverse 14 "ABORT SENDING"
e2e_keys F9
e2e_wait_for "RECEIVE: E" 10
window() { e2e_capture | sed -n '21,25p'; }
# Until the replay has ended: the window the same for a second, and scrolled (its first
# row no longer the RECEIVE: one).
last="" same=0
for ((i = 0; i < 600 && same < 10; i++)); do
  now=$(window)
  if [ "$now" = "$last" ]; then same=$((same + 1)); else same=0; fi
  last=$now
  sleep 0.1
done
[ "$same" -ge 10 ] || e2e_fail "the received text did not come to an end"
shown=$(window)
printf '%s\n' "$shown" | head -n 1 | grep -q '^RECEIVE: ' && e2e_fail "the window never scrolled: $(window)"

# A change of size makes the station draw the whole screen afresh from what it holds.
e2e_tmux resize-window -t e2e -x 80 -y 26
sleep 0.5
e2e_tmux resize-window -t e2e -x 80 -y 25
sleep 0.5
redrawn=$(window)
[ "$shown" = "$redrawn" ] || e2e_fail "the terminal showed
$shown
where the screen holds
$redrawn"
for r in 1 2 3 4; do
  [ -n "$(printf '%s\n' "$redrawn" | sed -n "${r}p" | tr -d ' ')" ] || e2e_fail "row $((20 + r)) of the window is blank"
done
echo "ok"
exit 0
