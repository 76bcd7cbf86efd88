#!/usr/bin/env bash
# A real logger keys through velkar-keyer: tlf, set up for a network keyer on a free
# loopback port, sends its CQ message on F1; the key line in the keyer's trace is that
# message at tlf's speed (compared element by element with velkar-keygen's waveform of
# the same text); PgUp raises tlf's speed and the next CQ follows it; Escape stops a
# message in the middle and nothing more is keyed. Skipped (77) without tlf or tmux.
set -u
. "$(dirname "$0")/lib.sh"
command -v tlf >/dev/null 2>&1 || { echo "tlf is not installed (apt-get install tlf): skipped"; exit 77; }
e2e_init "$@"
keyer="$E2E_BUILD/velkar-keyer"
keygen="$E2E_BUILD/velkar-keygen"
[ -x "$keyer" ] && [ -x "$keygen" ] || e2e_fail "no velkar-keyer or velkar-keygen in $E2E_BUILD"
trace="$E2E_DIR/trace"
log="$E2E_DIR/keyer.log"
keyer_pid=""
stop_all() {
  [ -n "$keyer_pid" ] && kill "$keyer_pid" 2>/dev/null && wait "$keyer_pid" 2>/dev/null
  e2e_stop
}
trap stop_all EXIT

e2e_keyer_start "$keyer" "$log" -d null --trace "$trace" -x n -y i
keyer_pid=$E2E_KEYER_PID
port=$E2E_KEYER_PORT

contest="$E2E_DIR/contest"
mkdir -p "$contest/rules"
cat >"$contest/logcfg.dat" <<CFG
RULES=velkar
CALL=N0CALL
NETKEYER
NETKEYERHOST=127.0.0.1
NETKEYERPORT=$port
CWSPEED=30
CFG
cat >"$contest/rules/velkar" <<'CFG'
CONTEST=qso
LOGFILE=velkar.log
F1=CQ N0CALL TEST
CFG
e2e_tmux new-session -d -s e2e -x 80 -y 25 -c "$contest" \
  "env -i PATH=/usr/bin:/bin HOME=\"$E2E_DIR\" TERM=\"\${TERM:-screen}\" tlf 2>\"$E2E_DIR/stderr\"; sleep 60" ||
  e2e_fail "tmux would not start"
e2e_wait_for "Press any key to continue" 20
e2e_keys Enter
e2e_wait_for "S=30" 10

# The key line's steps from the (from+1)-th key-down to the end of that message ("1 ms"
# and "0 ms" lines, as velkar-keygen writes them); a space of a second ends a message.
steps_from() {
  awk -v from="$1" '
    $2 == "out" && $3 == "378" {
      level = $4 % 2
      if (level == last) next
      last = level
      if (level) downs++
      if (downs <= from) next
      n++; t[n] = $1; l[n] = level
    }
    END {
      for (i = 1; i < n; i++) {
        d = (t[i + 1] - t[i]) * 1000
        if (!l[i] && d > 1000) break
        printf "%d %.1f\n", l[i], d
      }
    }' "$trace"
}
downs() { awk '$2 == "out" && $3 == "378" { l = $4 % 2; if (l && !last) n++; last = l } END { print n + 0 }' "$trace"; }

# Compares the steps keyed with the waveform of `text` at `wpm`: the same marks and
# spaces, each within half a unit (a busy machine may wake the keyer late; a dit and a
# dah differ by two), and the whole within 2 per cent (the speed: 32 WPM is 6% faster).
expect_keyed() {
  local text=$1 wpm=$2 from=$3 want got
  want=$("$keygen" -w "$wpm" --lead 0 --tail 0 "$text" | grep -v '^#')
  got=$(steps_from "$from")
  paste <(echo "$want") <(echo "$got") | awk -v unit=$((1200 / wpm)) -v text="$text" -v wpm="$wpm" '
    { split($0, f, /[ \t]+/)
      if (f[1] != f[3] || (f[4] - f[2]) > unit / 2 || (f[2] - f[4]) > unit / 2) bad = bad " step " NR ": " $0
      want += f[2]; got += f[4] }
    END {
      if (bad != "") { print "\"" text "\" at " wpm " WPM differs:" bad; exit 1 }
      if (got < want * 0.98 || got > want * 1.02) { print "\"" text "\" took " got " ms, not " want; exit 1 } }' ||
    e2e_fail "the key line did not key tlf's message"
}
wait_downs() {
  local n=$1 i
  for ((i = 0; i < 150; i++)); do
    [ "$(downs)" -ge "$n" ] && return 0
    sleep 0.1
  done
  e2e_fail "only $(downs) key-downs of $n came"
}
# Waits for n key-downs and the key-up that ends the last of them.
key_up() { [ $(($(awk '$2 == "out" && $3 == "378" { v = $4 } END { print v + 0 }' "$trace") % 2)) = 0 ]; }
wait_released() {
  wait_downs "$1"
  e2e_until 5 "the key line is up after key-down $1" key_up
}
message="CQ N0CALL TEST"
per_message=$("$keygen" -w 30 --lead 0 --tail 0 "$message" | grep -c '^1 ')

e2e_keys F1
wait_released "$per_message"
expect_keyed "$message" 30 0

e2e_keys PPage
e2e_wait_for "S=32" 5
e2e_keys F1
wait_released $((2 * per_message))
expect_keyed "$message" 32 "$per_message"

# Escape during the third message: the key goes up and the rest is never keyed.
before=$(downs)
e2e_keys F1
wait_downs $((before + 5))
e2e_keys Escape
sleep 2.5  # longer than the whole message
after=$(downs)
[ $((after - before)) -lt "$per_message" ] || e2e_fail "Escape did not stop the message ($((after - before)) key-downs)"
last=$(awk '$2 == "out" && $3 == "378" { v = $4 } END { print v }' "$trace")
[ $((10#$last % 2)) = 0 ] || e2e_fail "the key line was left down"
grep -q "aborted" "$log" || e2e_fail "the keyer saw no abort: $(cat "$log")"
echo "ok"
exit 0
