#!/usr/bin/env bash
# The rig through Debian's rigctld with the dummy rig, on a free port, stopped by pid.
# velkar --rig net:...: the frequency set with rigctl shows on row 20 in keyboard mode;
# with --rig-ptt the rig's PTT (rigctl t) is up while a text goes out and down after
# SIGTERM ends velkar in the middle of it, after a crash (SIGSEGV), and while Ctrl+Z
# (SIGTSTP) holds it stopped. velkar-keyer --rig ... --rig-ptt: PTT up while
# it keys a text, down when ESC 4 aborts it, and down when SIGTERM ends it mid-text.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$@"
command -v rigctld >/dev/null 2>&1 && command -v rigctl >/dev/null 2>&1 ||
  { echo "rigctld is not installed: skipped"; exit 77; }
"$E2E_VELKAR" --version | grep -q 'rig control Hamlib' || { echo "built without Hamlib: skipped"; exit 77; }

rigctld_pid=""
keyer_pid=""
stop_all() {
  [ -n "$keyer_pid" ] && kill "$keyer_pid" 2>/dev/null
  [ -n "$rigctld_pid" ] && { kill "$rigctld_pid" 2>/dev/null; wait "$rigctld_pid" 2>/dev/null; }
  e2e_stop
}
trap stop_all EXIT

# rigctld on a free port of 127.0.0.1, keyed by CAT so that its PTT can be read back.
for ((try = 0; try < 20; try++)); do
  port=$((20000 + RANDOM % 20000))
  rigctl -m 2 -r "127.0.0.1:$port" f >/dev/null 2>&1 && continue # someone answers there already
  # Without the descriptors above 2 (a lock held by whoever runs the tests, for one).
  rigctld -m 1 -T 127.0.0.1 -t "$port" -P RIG >/dev/null 2>&1 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&- &
  rigctld_pid=$!
  for ((i = 0; i < 50; i++)); do
    rigctl -m 2 -r "127.0.0.1:$port" f >/dev/null 2>&1 && break 2
    kill -0 "$rigctld_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$rigctld_pid" 2>/dev/null
  wait "$rigctld_pid" 2>/dev/null
  rigctld_pid=""
done
[ -n "$rigctld_pid" ] || e2e_fail "rigctld would not start"
rig() { rigctl -m 2 -r "127.0.0.1:$port" "$@" 2>/dev/null; }
ptt_is() { [ "$(rig t)" = "$1" ]; }

# ---- The station: the frequency on row 20, PTT by CAT up while sending, down on SIGTERM.
rig F 7025000 M CW 500
e2e_start --sidetone none --rig "net:127.0.0.1:$port" --rig-ptt
e2e_wait_reverse 12 "Working: NONE"
e2e_keys Left # onto Keyboard: keyboard mode at once
e2e_wait_reverse 14 "ABORT SENDING"
row20_is() { [ "$(e2e_row 20 | sed 's/ *$//')" = "$1" ]; }
e2e_until 10 "row 20 shows the rig's frequency, 7.025.00 CW" row20_is "7.025.00 CW"
rig F 14025300
e2e_until 10 "row 20 follows the rig to 14.025.30 CW" row20_is "14.025.30 CW"
ptt_is 0 || e2e_fail "PTT is up before anything was sent"
# A text going out, then the signal: PTT is down afterwards. SIGTSTP is Ctrl+Z: velkar
# stops with PTT down, and is then ended.
for sig in TERM SEGV TSTP; do
  if [ "$sig" != TERM ]; then
    e2e_stop
    e2e_init "$@"
    trap stop_all EXIT # e2e_init sets its own
    e2e_start --sidetone none --rig "net:127.0.0.1:$port" --rig-ptt
    e2e_wait_reverse 12 "Working: NONE"
    e2e_keys Left
    e2e_wait_reverse 14 "ABORT SENDING"
  fi
  e2e_keys -l "PARIS PARIS PARIS PARIS PARIS"
  e2e_until 10 "PTT is up while the text goes out (SIG$sig)" ptt_is 1
  pid=$(e2e_velkar_pid)
  [ -n "$pid" ] || e2e_fail "no velkar process found"
  kill -s "$sig" "$pid"
  if [ "$sig" = TSTP ]; then
    e2e_until 10 "velkar has stopped" bash -c "ps -o stat= -p $pid | grep -q T"
    ptt_is 0 || e2e_fail "PTT is still up while velkar is stopped"
    kill -CONT "$pid"
    kill -TERM "$pid"
  fi
  status=$(e2e_wait_exit 10)
  case "$sig" in
    TERM) [ "$status" = 143 ] || e2e_fail "velkar ended with status $status on SIGTERM" ;;
    SEGV) [ "$status" = 139 ] || e2e_fail "velkar ended with status $status on SIGSEGV" ;;
  esac
  ptt_is 0 || e2e_fail "PTT is still up after SIG$sig"
  echo "station: PTT up while sending, down after SIG$sig"
done

# ---- velkar-keyer: PTT requests by CAT.
keyer="$E2E_BUILD/velkar-keyer"
log="$E2E_DIR/keyer.log"
for ((try = 0; try < 20; try++)); do
  kport=$((20000 + RANDOM % 20000))
  "$keyer" -n -d null -p "$kport" -x n --no-realtime -y i -s 12 --rig "net:127.0.0.1:$port" --rig-ptt >"$log" 2>&1 \
    3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&- &
  keyer_pid=$!
  for ((i = 0; i < 50; i++)); do grep -q "listening on 127.0.0.1 port $kport" "$log" && break 2; sleep 0.1; done
  kill "$keyer_pid" 2>/dev/null
  wait "$keyer_pid" 2>/dev/null
  keyer_pid=""
done
[ -n "$keyer_pid" ] || e2e_fail "velkar-keyer would not start: $(cat "$log")"
send() { printf '%b' "$1" >"/dev/udp/127.0.0.1/$kport"; }
send "PARIS PARIS PARIS"
e2e_until 10 "the keyer raised PTT for its text" ptt_is 1
send "\x1b4" # abort
e2e_until 10 "the keyer dropped PTT on abort" ptt_is 0
send "PARIS PARIS PARIS"
e2e_until 10 "the keyer raised PTT again" ptt_is 1
kill -TERM "$keyer_pid"
wait "$keyer_pid"
keyer_pid=""
ptt_is 0 || e2e_fail "PTT is still up after the keyer ended on SIGTERM"
echo "velkar-keyer: PTT up for a text, down on abort and after SIGTERM"
