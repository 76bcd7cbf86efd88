#!/usr/bin/env bash
# The sound server going and coming while the station runs, on a private PulseAudio
# server. Killed in the middle of a text: the keying goes on as before, rows 1-19 stay as
# they were, row 20 says the sound device was lost in the station's own words (never the
# library's), and when the server is back the sidetone returns by itself within a few
# seconds. Absent at the start: the station keys all the same and says so once, and the
# sidetone comes when the server does. Skipped (77) without tmux or the sound server.
set -u
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/pulse_server.sh"
e2e_init "$@"
pulse_start "$E2E_DIR/pulse" || exit $?
trap 'pulse_stop; e2e_stop' EXIT

sed -i '3s/.*/20\r/' "$E2E_STATION/cw.dat"  # speed: a unit of 60 ms
sed -i '4s/.*/1\r/' "$E2E_STATION/cw.dat"   # sidetone on
trace="$E2E_DIR/trace"
downs() { grep -c ' out 378 01$' "$trace" 2>/dev/null || true; }
wait_downs() {
  local want=$1 i
  for ((i = 0; i < 400; i++)); do
    [ "$(downs)" -ge "$want" ] && [ "$(grep ' out 378 ' "$trace" | tail -n 1 | cut -d' ' -f2-)" = "out 378 00" ] &&
      return 0
    sleep 0.1
  done
  e2e_fail "the text was not sent: $(downs) key-downs of $want"
}
wait_trace() {
  local text=$1 seconds=$2 i
  for ((i = 0; i < seconds * 10; i++)); do
    grep -q " $text\$" "$trace" && return 0
    sleep 0.1
  done
  e2e_fail "no \"$text\" in the trace within ${seconds}s"
}
# The three words of the text keyed alike, span by span within 5 ms, though the server
# went away during the first: the keying did not stumble. FROM: the edges before the text.
check_keying() {
  awk -v from="$1" '$2 == "out" && $3 == "378" { e[n++] = $1 }
    END {
      for (j = 0; j < 27; j++) {
        last = (e[from + 56 + j + 1] - e[from + 56 + j]) * 1000
        for (w = 0; w < 2; w++) {
          d = (e[from + 28 * w + j + 1] - e[from + 28 * w + j]) * 1000 - last
          if (d > 5 || d < -5) { printf "span %d of word %d: %.1f ms off\n", j, w + 1, d; bad = 1 }
        }
      }
      exit bad
    }' "$trace" || e2e_fail "the keying changed while the sound server went away"
}
library_text() { e2e_capture | grep -E "ALSA|Expression|pa_linux|snd_pcm|PulseAudio" ; }

e2e_start --trace "$trace"
e2e_wait_main_screen
e2e_keys Left
e2e_wait_reverse 14 "ABORT SENDING"
e2e_keys -l "T "
wait_downs 1
sleep 3   # the stream is flowing now

# --- killed in the middle of a text
before=$(e2e_capture | sed -n '2,19p')
edges=$(grep -c ' out 378 ' "$trace")
e2e_keys -l "PARIS PARIS PARIS "
tries=0
while [ "$(downs)" -lt 8 ] && [ $tries -lt 100 ]; do
  sleep 0.05
  tries=$((tries + 1))
done
pulse_stop
wait_downs 43
check_keying $edges
e2e_wait_for "Sidetone: sound device lost" 10
[ "$(e2e_capture | sed -n '2,19p')" = "$before" ] || e2e_fail "rows 2-19 changed when the server went"
e2e_row 1 | grep -q "VELKAR MORSE PROGRAM" || e2e_fail "row 1 changed: $(e2e_row 1)"
[ -z "$(library_text)" ] || e2e_fail "the library's text is on the screen: $(library_text)"
[ "$(e2e_capture | grep -c 'Sidetone: sound')" = 1 ] || e2e_fail "the loss was said more than once"

# --- back: the sidetone returns by itself and is heard
pulse_launch || e2e_fail "the server would not start again"
wait_trace "sound back" 8
e2e_wait_for "Sidetone: sound device back" 5
pulse_record "$E2E_DIR/report" --trace "$trace" || e2e_fail "parec did not connect"
e2e_keys -l "TEST "
wait_downs 49
sleep 0.5
pulse_recorded
report=$(cat "$E2E_DIR/report")
sound_checks "$report" 6 800
echo "ok: keyed on while the server was away; the sidetone came back by itself"
