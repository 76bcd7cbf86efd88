#!/usr/bin/env bash
# The paddle end to end: a recorded paddle waveform of "CQ" (squeezes, dot and dash
# memory, iambic mode B) plays in keyboard mode of the real binary; the trace of the key
# line decodes to CQ at the station's speed and the text window shows what went out.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$@"

sed -i '3s/.*/20\r/' "$E2E_STATION/cw.dat"
delay=$(sed -n '10p' "$E2E_STATION/cw.dat" | tr -dc '0-9')
# The unit the station keys with: floor(delayCount / (speed / 1.2)) iterations of 1/6000 s.
unit=$(awk -v d="$delay" 'BEGIN { printf "%.6f", int(d / (20 / 1.2)) / 6000 }')

# Both contacts, step by step, in units: C as a squeeze let go in its second dah (mode B
# adds the last dit); Q as a dah held for two, a dit tapped in the second and a dah tapped
# in that dit.
awk -v u="$unit" 'BEGIN {
  n = split("0 0 5   0 1 0.25   1 1 7.25   0 0 7   0 1 5   0 0 1   1 0 0.5   0 0 2   0 1 0.7   0 0 40", f, " +")
  for (i = 1; i < n; i += 3) printf "%s %s %.3f\n", f[i], f[i + 1], f[i + 2] * u * 1000
}' >"$E2E_STATION/paddle.wave"

trace="$E2E_DIR/trace"
e2e_start --sidetone none --trace "$trace" --paddle-replay "$E2E_STATION/paddle.wave"
e2e_wait_main_screen
e2e_keys Left                       # Working -> Keyboard: the paddle waveform starts
e2e_wait_reverse 14 "ABORT SENDING"
window_shows_cq() { [ "$(e2e_row 21 | sed 's/ *$//')" = "CQ" ]; }
e2e_until 10 "the text window shows CQ" window_shows_cq
sleep 0.5  # the session ends a word space after the last element

# Marks shorter than 2 units are dots; a space of 2.5 units or more ends a character.
sent=$(awk -v unit="$unit" '
  FNR == NR { code[$1] = $2; next }
  $2 == "out" && $3 == "378" {
    level = ($4 == "01"); t = $1
    if (started && level != last) {
      d = (t - since) / unit
      if (last) pattern = pattern (d < 2 ? "." : "-")
      else if (d >= 2.5) { text = text code[pattern]; pattern = "" }
    }
    if (!started && level) started = 1
    if (level != last) { since = t; last = level }
  }
  END { printf "%s", text code[pattern] }' <(e2e_morse_table) "$trace")
[ "$sent" = "CQ" ] || e2e_fail "the key line sent \"$sent\", not CQ"

e2e_keys Right
e2e_wait_reverse 12 "Working: NONE"
e2e_keys Up Up Up Up Right
e2e_quit
echo "ok: the paddle sent $sent"
exit 0
