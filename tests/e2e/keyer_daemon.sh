#!/usr/bin/env bash
# velkar-keyer as a daemon, from outside: without -n it detaches at once and keys what
# it is sent; a second daemon on its port refuses to start; ESC 5, SIGTERM, SIGINT,
# SIGHUP and the signals whose default would end it with the key down (SIGTRAP,
# SIGSTKFLT, SIGIO, the real-time signals) in the middle of a long text each end it with
# status 0 and the key line up, the trace ending in "out 378 00"; stopped from outside
# (SIGTSTP, SIGTTIN, SIGTTOU) it releases the key first; refused real-time
# scheduling is said once; bad values on the command line end it with status 1.
set -u
build=$(cd "$1" && pwd)
keyer="$build/velkar-keyer"
[ -x "$keyer" ] || { echo "no velkar-keyer in $build"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/velkar-keyer-e2e.XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
send() { printf '%b' "$2" >"/dev/udp/127.0.0.1/$1"; }
key_downs() { grep -c ' out 378 01' "$1" 2>/dev/null || true; }
downs_at_least() { [ "$(key_downs "$2")" -ge "$1" ]; }
wait_for() {  # wait_for SECONDS COMMAND...: until the command succeeds
  local s=$1 i
  shift
  for ((i = 0; i < s * 20; i++)); do "$@" && return 0; sleep 0.05; done
  return 1
}
# Starts a foreground daemon on a free port; sets $port and $pid.
start() {
  local trace=$1 try i
  shift
  for ((try = 0; try < 20; try++)); do
    port=$((20000 + RANDOM % 20000))
    "$keyer" -n -d null -p "$port" -x n --no-realtime --trace "$trace" -y i "$@" >"$work/log" 2>&1 &
    pid=$!
    pids+=("$pid")
    wait_for 5 grep -q "listening on 127.0.0.1 port $port" "$work/log" && return 0
    wait "$pid" 2>/dev/null
  done
  fail "velkar-keyer would not start: $(cat "$work/log")"
}

# Detaching: the command returns at once with status 0, and the daemon keys.
for ((try = 0; try < 20; try++)); do
  port=$((20000 + RANDOM % 20000))
  "$keyer" -d null -p "$port" -x n --no-realtime --trace "$work/detached" -f "$work/detached.log" -y i && break
done
[ $try -lt 20 ] || fail "velkar-keyer did not detach with status 0"
send "$port" "E"
wait_for 5 grep -q ' out 378 01' "$work/detached" || fail "the detached daemon keyed nothing"
send "$port" "\x1b5"
wait_for 5 bash -c "tail -n 1 '$work/detached' | grep -q 'out 378 00'" || fail "the detached daemon left the key down"

# The port is taken: a second daemon refuses, with a message saying so.
start "$work/first"
out=$("$keyer" -n -d null -p "$port" -x n 2>&1)
status=$?
[ $status = 1 ] || fail "a second daemon on port $port started (status $status)"
echo "$out" | grep -q "already in use" || fail "the second daemon said: $out"

# Each way out in the middle of a long text.
text="PARIS PARIS PARIS PARIS PARIS PARIS PARIS PARIS"
for way in esc5 TERM INT HUP TRAP STKFLT IO RTMIN RTMIN+3 RTMAX; do
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  trace="$work/trace.$way"
  start "$trace"
  send "$port" "$text"
  wait_for 10 downs_at_least 5 "$trace" || fail "$way: nothing was keyed"
  case $way in
    esc5) send "$port" "\x1b5" ;;
    *) kill -"$way" "$pid" ;;
  esac
  wait_for 5 bash -c "! kill -0 $pid 2>/dev/null" || fail "$way: the daemon did not end"
  wait "$pid"
  status=$?
  [ $status = 0 ] || fail "$way: ended with status $status"
  [ "$(key_downs "$trace")" -lt 40 ] || fail "$way: the whole text was keyed"
  last=$(grep ' out 378 ' "$trace" | tail -n 1)
  [ "${last##* }" = 00 ] || fail "$way: the trace ends with '$last'"
done

# Stopped from outside (SIGTSTP, SIGTTIN, SIGTTOU) in the middle of a text: the key goes
# up before the daemon stops; continued, it keys again only when sent something.
stopped() { [ "$(awk '{ print $3 }' "/proc/$pid/stat" 2>/dev/null)" = T ]; }
for sig in TSTP TTIN TTOU; do
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  trace="$work/trace.$sig"
  # A stop takes effect only where job control could continue it: the kernel ignores it
  # in a process group with no parent in the session (as this script's is under a
  # detached CI runner). Started as a job of its own, the daemon has this shell for one.
  set -m
  start "$trace"
  set +m
  send "$port" "$text"
  wait_for 10 downs_at_least 5 "$trace" || fail "$sig: nothing was keyed"
  kill -"$sig" "$pid"
  wait_for 5 stopped || fail "$sig: the daemon did not stop"
  last=$(grep ' out 378 ' "$trace" | tail -n 1)
  [ "${last##* }" = 00 ] || fail "$sig: stopped with the trace ending '$last'"
  kill -CONT "$pid"
  kill -TERM "$pid"
  wait "$pid"
  status=$?
  [ $status = 0 ] || fail "$sig: ended with status $status after the stop"
done

# Real-time scheduling refused (root without CAP_SYS_NICE, or a plain user): said once at
# start, however many texts are keyed after.
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
wrap=()
chrt -f 1 true 2>/dev/null && wrap=(setpriv --bounding-set=-sys_nice --inh-caps=-sys_nice)
if "${wrap[@]}" chrt -f 1 true 2>/dev/null; then
  echo "real-time scheduling cannot be refused here: that check skipped"
else
  for ((try = 0; try < 20; try++)); do
    port=$((20000 + RANDOM % 20000))
    "${wrap[@]}" "$keyer" -n -d null -p "$port" -x n --trace "$work/rt" -y i >"$work/rt.log" 2>&1 &
    pid=$!
    pids+=("$pid")
    wait_for 5 grep -q "listening on 127.0.0.1 port $port" "$work/rt.log" && break
    wait "$pid" 2>/dev/null
  done
  for n in 1 2 3; do
    send "$port" "E"
    wait_for 5 downs_at_least "$n" "$work/rt" || fail "real-time refused: text $n was not keyed"
  done
  kill "$pid"
  wait "$pid"
  said=$(grep -c "real-time scheduling refused" "$work/rt.log")
  [ "$said" = 1 ] || fail "real-time refusal said $said times: $(cat "$work/rt.log")"
fi

# Values refused at start: status 1 and a message, before anything opens.
for bad in "-s 3" "-T 5000" "-w 60" "-t 99" "-x q" "-d lp0" "--listen nowhere"; do
  # shellcheck disable=SC2086
  out=$("$keyer" -n $bad 2>&1)
  [ $? = 1 ] || fail "'$bad' did not end with status 1: $out"
  [ -n "$out" ] || fail "'$bad' said nothing"
done
echo "ok"
