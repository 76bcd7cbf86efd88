#!/usr/bin/env bash
# A sidetone that cannot sound (here the PC speaker, on a machine without one): the
# station and velkar-keyer say so in the same words, with the reason, and go on.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$@"
for d in /dev/input/by-path/*-event-spkr; do
  [ -e "$d" ] && { echo "this machine has a PC speaker ($d): skipped"; exit 77; }
done

e2e_start --sidetone pcspeaker
e2e_wait_main_screen
e2e_keys Up Up Up Up Right
e2e_quit
station=$(sed -n 's/^velkar: \(no sidetone: .*\)$/\1/p' "$E2E_DIR/stderr")
case "$station" in
  "no sidetone: "*"; going on without one") ;;
  *) e2e_fail "the station says: $(cat "$E2E_DIR/stderr")" ;;
esac

pid=""
# The daemon goes with the script, however the script ends.
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; e2e_stop' EXIT
for try in 1 2 3 4 5; do
  port=$((20000 + RANDOM % 20000))
  "$E2E_BUILD/velkar-keyer" -n -d null -p "$port" -x c -y i --no-realtime >"$E2E_DIR/keyer" 2>&1 &
  pid=$!
  e2e_until 5 "velkar-keyer listens" grep -q "listening on\|in use" "$E2E_DIR/keyer"
  grep -q "listening on" "$E2E_DIR/keyer" && break
  wait "$pid"
done
kill "$pid"
wait "$pid"
pid=""
keyer=$(sed -n 's/^velkar-keyer: .*\(no sidetone: .*\)$/\1/p' "$E2E_DIR/keyer")
[ "$keyer" = "$station" ] || e2e_fail "velkar-keyer says '$keyer', the station '$station'"
echo "ok"
exit 0
