#!/usr/bin/env bash
# Receive end to end: a waveform keyed by velkar-keygen at the station's speed is replayed
# into the key line of the real binary in tmux (80x25); F9 in keyboard mode shows
# "RECEIVE: " and the text on rows 21-25, and a key ends receive and clears the window.
# Arguments: <build dir> <source dir>. Exit 77 (skipped) without tmux.
set -euo pipefail
build=$1
source=$2
command -v tmux >/dev/null 2>&1 || exit 77

work=$(mktemp -d)
session="velkar-rx-$$"
cleanup() {
  tmux kill-session -t "$session" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "--- screen ---" >&2
  tmux capture-pane -p -t "$session" >&2 2>/dev/null || true
  exit 1
}

screen_text() { tmux capture-pane -p -t "$session"; }
# Rows 21-25 of the screen, one per line.
window_rows() { screen_text | sed -n '21,25p'; }

# Waits up to $2 seconds until the screen matches the extended regex $1.
wait_for() {
  local pattern=$1 limit=$2 i
  for ((i = 0; i < limit * 10; i++)); do
    if screen_text | grep -Eq -- "$pattern"; then return 0; fi
    sleep 0.1
  done
  return 1
}

cp -r "$source"/data/. "$work"/
# A timing constant of 6000 would make start-up calibrate first; 6001 is one a station
# could have measured, and gives the receiver its dot at the configured speed.
sed -i -E '10s/^ *[0-9.]+/6001/' "$work/cw.dat"
speed=$(sed -n '3p' "$work/cw.dat" | tr -dc '0-9')
[[ -n $speed ]] || fail "no speed in cw.dat"

text="CQ DE N0CALL K"
"$build/velkar-keygen" --wpm "$speed" --jitter 5% --seed 11 --lead 300 -o "$work/rx.wave" "$text" ||
  fail "velkar-keygen failed"

tmux new-session -d -s "$session" -x 80 -y 25 -c "$work" "$build/velkar --sidetone none --rx-replay rx.wave; sleep 30"
wait_for 'Keyboard.*Working:' 20 || fail "main screen not shown"

# LEFT from the Working cell reaches the Keyboard cell and starts keyboard mode.
tmux send-keys -t "$session" Left
wait_for_hint_gone() {
  local i
  for ((i = 0; i < 100; i++)); do
    if ! window_rows | grep -q 'Use Arrow keys'; then return 0; fi
    sleep 0.1
  done
  return 1
}
wait_for_hint_gone || fail "keyboard mode not entered"

tmux send-keys -t "$session" F9
wait_for "^RECEIVE: " 10 || fail "no RECEIVE: banner"
# The replay restarts when receive starts reading; the text takes some seconds to arrive.
seconds=$((10 + ${#text} * 24 / speed))
wait_for "^RECEIVE: $text" "$seconds" || fail "the text was not received"

tmux send-keys -t "$session" q
for ((i = 0; i < 50; i++)); do
  if [[ -z $(window_rows | tr -d ' \n') ]]; then
    echo "ok: received \"$text\" at $speed WPM"
    exit 0
  fi
  sleep 0.1
done
fail "the text window was not cleared after the key"
