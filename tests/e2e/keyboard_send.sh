#!/usr/bin/env bash
# Keyboard mode on the real terminal: onto the Keyboard cell, a typed word goes out at
# once and F2 sends the CQ call with the station's own call; the trace of the key line
# decodes back to both at the configured speed, and an arrow key restores the legend.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$@"

sed -i -e '2s/.*/"N0CALL"\r/' -e '3s/.*/28\r/' "$E2E_STATION/cw.dat"
trace="$E2E_DIR/trace"
e2e_start --sidetone none --trace "$trace"
e2e_wait_reverse 12 "Working: NONE"
e2e_wait_for "Speed: 28 WPM"

e2e_keys Left                       # Working -> Keyboard: keyboard mode at once
e2e_wait_reverse 14 "ABORT SENDING"
# Decodes the key edges of the trace with the station's own code table: marks shorter
# than 2 units are dots; a space of 2.5 units or more ends a character, 6 or more a word.
# Prints the text and the mean dot.
decode_trace() {
  awk -v unit=0.042 '
    FNR == NR { code[$1] = $2; next }
    $2 == "out" && $3 == "378" {
      level = ($4 == "01"); t = $1
      if (started && level != last) {
        d = (t - since) / unit
        if (last) { pattern = pattern (d < 2 ? "." : "-"); if (d < 2) { dots += t - since; ndots++ } }
        else if (d >= 2.5) { text = text code[pattern]; pattern = ""; if (d >= 6) text = text " " }
      }
      if (!started && level) started = 1
      if (level != last) { since = t; last = level }
    }
    END { text = text code[pattern]; printf "%s|%.4f\n", text, ndots ? dots / ndots : 0 }' \
    <(e2e_morse_table) "$trace" 2>/dev/null
}

# Waits until the trace decodes to `text` and has then stayed the same for half a second,
# longer than the word gap that ends a sending at 28 WPM (7 units, 0.29 s): a key that
# came sooner would be typed ahead into that sending and call the worked station instead.
wait_sent() {
  local text=$1 seconds=$2 i lines before=-1
  decoded=""
  for ((i = 0; i < seconds * 2; i++)); do
    lines=$(wc -l <"$trace" 2>/dev/null || echo 0)
    if [ "$lines" = "$before" ]; then
      decoded=$(decode_trace)
      [ "${decoded%|*}" = "$text" ] && return 0
    fi
    before=$lines
    sleep 0.5
  done
  e2e_fail "the key line sent \"${decoded%|*}\", not \"$text\""
}

e2e_keys -l "test"
wait_sent "TEST" 10
e2e_keys F2
wait_sent "TEST CQ CQ CQ DE N0CALL N0CALL N0CALL K" 60
dot=${decoded#*|}
# delayCount 5882 at 28 WPM: 252 iterations of 1/6000 s, 42 ms.
awk -v d="$dot" 'BEGIN { exit !(d > 0.041 && d < 0.045) }' || e2e_fail "a dot lasted $dot s, not 0.042 s"

e2e_keys Right
e2e_wait_reverse 12 "Working: NONE"
[ -z "$(e2e_reverse 14)" ] || e2e_fail "the legend stayed inverted: $(e2e_reverse 14)"
echo "ok"
exit 0
