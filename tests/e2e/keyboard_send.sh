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
e2e_keys -l "test"
sleep 2                             # TEST at 28 WPM is over in about 1.3 s
e2e_keys F2
# Wait for the call to end: the window empties when the text is used up.
for ((i = 0; i < 600; i++)); do
  sleep 0.1
  grep -c ' out 378 01' "$trace" 2>/dev/null | grep -qx 100 && break
done
sleep 1

# Decodes the key edges of the trace: marks shorter than 2 units are dots; a space of
# 2.5 units or more ends a character, 6 or more a word. Prints the text and the mean dot.
decoded=$(awk -v unit=0.042 '
  BEGIN {
    n = split(".- -... -.-. -.. . ..-. --. .... .. .--- -.- .-.. -- -. --- .--. --.- .-. ... - ..- ...- .-- -..- -.-- --.. ----- .---- ..--- ...-- ....- ..... -.... --... ---.. ----.", p, " ")
    split("A B C D E F G H I J K L M N O P Q R S T U V W X Y Z 0 1 2 3 4 5 6 7 8 9", c, " ")
    for (i = 1; i <= n; i++) code[p[i]] = c[i]
  }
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
  END { text = text code[pattern]; printf "%s|%.4f\n", text, dots / ndots }' "$trace")
text=${decoded%|*}
dot=${decoded#*|}
[ "$text" = "TEST CQ CQ CQ DE N0CALL N0CALL N0CALL K" ] || e2e_fail "the key line sent \"$text\""
# delayCount 5882 at 28 WPM: 252 iterations of 1/6000 s, 42 ms.
awk -v d="$dot" 'BEGIN { exit !(d > 0.041 && d < 0.045) }' || e2e_fail "a dot lasted $dot s, not 0.042 s"

e2e_keys Right
e2e_wait_reverse 12 "Working: NONE"
[ -z "$(e2e_reverse 14)" ] || e2e_fail "the legend stayed inverted: $(e2e_reverse 14)"
echo "ok"
exit 0
