#!/usr/bin/env bash
# A second real logger keys through velkar-keyer: xlog's keyer window (Ctrl+R) under
# Xvfb. xlog sends every request in an 80-byte buffer: the request, a NUL, then whatever
# the buffer held before. Its F1 message must be keyed as the text alone (the key-downs
# and the length of the message's waveform from velkar-keygen), its speed spin button
# (Up) must be taken, and Escape must stop a message in the middle with the key up.
# xlog sends to 127.0.0.1 port 6789 and nowhere else, so the test runs in a network
# namespace of its own when it may make one (a daemon already on that port is then not
# disturbed); without one it needs the port free. Skipped (77) without xlog, Xvfb or
# xdotool, or when the port is taken and no namespace can be made.
set -u
for tool in xlog Xvfb xdotool; do
  command -v "$tool" >/dev/null 2>&1 || {
    echo "$tool is not installed (apt-get install xlog xvfb xdotool): skipped"
    exit 77
  }
done
if [ -z "${VELKAR_E2E_NETNS:-}" ] && command -v unshare >/dev/null 2>&1 && command -v ip >/dev/null 2>&1; then
  for how in -n -rn; do
    unshare $how true 2>/dev/null && exec env VELKAR_E2E_NETNS=1 unshare $how bash "$0" "$@"
  done
fi
[ -n "${VELKAR_E2E_NETNS:-}" ] && { ip link set lo up || exit 1; }

build=$(cd "$1" && pwd)
keyer="$build/velkar-keyer"
keygen="$build/velkar-keygen"
[ -x "$keyer" ] && [ -x "$keygen" ] || { echo "no velkar-keyer or velkar-keygen in $build"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/velkar-xlog-e2e.XXXXXX")
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- keyer log:"
  cat "$work/keyer.log"
  exit 1
}
wait_for() { # wait_for SECONDS COMMAND...: until the command succeeds
  local s=$1 i
  shift
  for ((i = 0; i < s * 20; i++)); do "$@" && return 0; sleep 0.05; done
  return 1
}
trace="$work/trace"
downs() { awk '$2 == "out" && $3 == "378" { l = $4 % 2; if (l && !last) n++; last = l } END { print n + 0 }' "$trace"; }
downs_at_least() { [ "$(downs)" -ge "$1" ]; }
in_log() { grep -q -- "$1" "$work/keyer.log"; }

"$keyer" -n -d null -p 6789 -x n --no-realtime --trace "$trace" -y d >"$work/keyer.log" 2>&1 &
pids+=($!)
if ! wait_for 5 in_log "listening on 127.0.0.1 port 6789"; then
  in_log "already in use" && { echo "UDP port 6789 is taken and no network namespace could be made: skipped"; exit 77; }
  fail "velkar-keyer would not start"
fi

Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
wait_for 10 test -s "$work/display" || fail "Xvfb would not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n 1 "$work/display")"
# A settings directory made beforehand: xlog asks nothing on its first start.
mkdir -p "$work/home/.xlog"
HOME="$work/home" xlog >"$work/xlog.log" 2>&1 &
pids+=($!)
window() { xdotool search --name "$1" 2>/dev/null | head -n 1; }
has_window() { [ -n "$(window "$1")" ]; }
wait_for 20 has_window '^xlog$' || fail "xlog showed no window: $(cat "$work/xlog.log")"
# Without a window manager the keys go to the window under the pointer.
# (the main window's QSO form: the scoring window lies over its right-hand side).
xdotool mousemove --window "$(window '^xlog$')" 100 150
open_keyer() {
  xdotool key ctrl+r
  wait_for 2 has_window 'xlog - keyer'
}
wait_for 10 open_keyer || fail "xlog's keyer window did not open"
xdotool mousemove --window "$(window 'xlog - keyer')" 150 290
# The window sends its speed as it opens: a number, whatever follows its NUL.
wait_for 5 in_log "speed 24" || fail "xlog's speed was not taken"

message="CQ DE N0CALL N0CALL TEST"
per_message=$("$keygen" -w 24 --lead 0 --tail 0 "$message" | grep -c '^1 ')
xdotool key F1
wait_for 5 in_log "text \"$message\"\$" || fail "F1 was not taken as \"$message\" alone"
wait_for 15 downs_at_least "$per_message" || fail "only $(downs) key-downs of $per_message came"
sleep 1.5 # anything stale after the text would be keyed by now
[ "$(downs)" = "$per_message" ] || fail "$(downs) key-downs for one message, not $per_message"

# Up on the speed spin button: 25 WPM, and the next message at that speed.
xdotool key Up
wait_for 5 in_log "speed 25" || fail "xlog's speed change was not taken"
xdotool key F1
wait_for 15 downs_at_least $((2 * per_message)) || fail "the second message was not keyed"
sleep 0.5
want=$("$keygen" -w 25 --lead 0 --tail 0 "$message" | awk '!/^#/ { s += $2 } END { print s }')
got=$(awk -v from="$per_message" '
  $2 == "out" && $3 == "378" {
    l = $4 % 2
    if (l == last) next
    last = l
    if (l) downs++
    if (downs > from && l && !start) start = $1
    if (downs > from && !l) end = $1
  }
  END { printf "%.0f\n", (end - start) * 1000 }' "$trace")
awk -v w="$want" -v g="$got" 'BEGIN { exit !(g >= w * 0.98 && g <= w * 1.02) }' ||
  fail "the message at 25 WPM took $got ms, not $want"

# Escape (xlog's Stop) in the middle of a message.
before=$(downs)
xdotool key F1
wait_for 15 downs_at_least $((before + 5)) || fail "the third message was not keyed"
xdotool key Escape
wait_for 5 in_log "aborted" || fail "Escape did not abort"
sleep 2.5 # longer than the rest of the message
[ $(($(downs) - before)) -lt "$per_message" ] || fail "Escape did not stop the message"
last=$(awk '$2 == "out" && $3 == "378" { v = $4 } END { print v }' "$trace")
[ $((10#$last % 2)) = 0 ] || fail "the key line was left down"
! in_log "not a number" || fail "a value was refused"
echo "ok"
exit 0
