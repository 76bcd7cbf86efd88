# Shared helpers for the end-to-end scripts: each script sources this file, calls
# e2e_init "$@" (build dir, source dir), starts velkar with e2e_start, drives it with
# e2e_keys and checks the pane with e2e_wait_for / e2e_row / e2e_reverse. velkar runs in a
# fresh station copied from data/ (delayCount 5882, so no calibration runs), from a plain
# shell in a private tmux server at 80x25, with data/ as its template directory. Exit status 77 means skipped (no tmux).

E2E_PROMPT='e2e-shell$ '

e2e_init() {
  E2E_BUILD=$(cd "$1" && pwd) || { echo "no build directory: $1"; exit 1; }
  E2E_SOURCE=$(cd "$2" && pwd) || { echo "no source directory: $2"; exit 1; }
  E2E_VELKAR="$E2E_BUILD/velkar"
  command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed: skipped"; exit 77; }
  [ -x "$E2E_VELKAR" ] || { echo "no velkar binary in $E2E_BUILD"; exit 1; }
  E2E_DIR=$(mktemp -d "${TMPDIR:-/tmp}/velkar-e2e.XXXXXX")
  E2E_STATION="$E2E_DIR/station"
  mkdir "$E2E_STATION"
  cp "$E2E_SOURCE"/data/* "$E2E_STATION"/
  # The tenth item of cw.dat is delayCount; 6000 would start a calibration.
  sed -i '10s/.*/5882\r/' "$E2E_STATION/cw.dat"
  E2E_SOCKET="velkar-e2e-$$"
  E2E_PANE="e2e:0.0"
  trap e2e_stop EXIT
}

# Runs tmux on the private server.
e2e_tmux() { tmux -L "$E2E_SOCKET" -f /dev/null "$@"; }

# The sound server velkar may reach: the private one a script started (pulse_server.sh),
# and otherwise none at all, so that no test reaches the user's own.
e2e_sound_env() {
  echo "PULSE_SERVER=${PULSE_SERVER:-unix:$E2E_DIR/no-sound-server}${PULSE_SINK:+ PULSE_SINK=$PULSE_SINK}${PULSE_SOURCE:+ PULSE_SOURCE=$PULSE_SOURCE}"
}

# Starts a plain interactive shell (with job control) in the station directory, at 80x25,
# and waits for its prompt.
e2e_shell() {
  e2e_tmux new-session -d -s e2e -x 80 -y 25 -c "$E2E_STATION" \
    "env -i PATH=/usr/bin:/bin HOME=\"$E2E_DIR\" TERM=\"\${TERM:-screen}\" VELKAR_DATADIR=\"$E2E_SOURCE/data\" PS1='$E2E_PROMPT' $(e2e_sound_env) sh" ||
    e2e_fail "tmux would not start"
  e2e_tmux set-option -t e2e status off >/dev/null
  e2e_wait_for "${E2E_PROMPT% }" 10
}

# Starts the shell, then velkar in it with the given arguments. The terminal modes before
# and after and velkar's exit status are kept in $E2E_DIR (stty.before, stty.after, status).
e2e_start() {
  e2e_shell
  local args="" a
  for a in "$@"; do args="$args '$a'"; done
  e2e_tmux send-keys -t "$E2E_PANE" -l \
    "stty -g >'$E2E_DIR/stty.before'; '$E2E_VELKAR'$args 2>'$E2E_DIR/stderr'; echo \$? >'$E2E_DIR/status.tmp'; stty -g >'$E2E_DIR/stty.after'; mv '$E2E_DIR/status.tmp' '$E2E_DIR/status'"
  e2e_tmux send-keys -t "$E2E_PANE" Enter
}

# Sends tmux key names (Up, Enter, F2, ...) or text, in order.
e2e_keys() { e2e_tmux send-keys -t "$E2E_PANE" "$@"; }

# The pane as plain text, one line per row.
e2e_capture() { e2e_tmux capture-pane -p -t "$E2E_PANE"; }

# Row n (1-25) as plain text.
e2e_row() { e2e_capture | sed -n "${1}p"; }

# The text shown in reverse video on row n, each reverse run on a line of its own.
e2e_reverse() {
  e2e_tmux capture-pane -p -e -t "$E2E_PANE" -S $(($1 - 1)) -E $(($1 - 1)) |
    sed -e 's/\x1b\[7m/\x01/g' -e 's/\x1b\[\(0\|27\)\?m/\x02/g' -e 's/\x1b\[[0-9;]*m//g' |
    tr '\002' '\n' | sed -n 's/^[^\x01]*\x01//p'
}

# The last row of the pane that is not blank, trailing blanks removed.
e2e_last_line() { e2e_capture | sed 's/ *$//' | grep -v '^$' | tail -n 1; }

# Waits until the reverse-video text of row n contains `text`.
e2e_wait_reverse() {
  local row=$1 text=$2 seconds=${3:-10} i
  for ((i = 0; i < seconds * 10; i++)); do
    e2e_reverse "$row" 2>/dev/null | grep -qF -- "$text" && return 0
    sleep 0.1
  done
  e2e_fail "timed out after ${seconds}s waiting for \"$text\" in reverse video on row $row (now: $(e2e_reverse "$row"))"
}

# Waits until the pane shows `text` (a fixed string), for at most `seconds` (default 10).
e2e_wait_for() {
  local text=$1 seconds=${2:-10} i
  for ((i = 0; i < seconds * 10; i++)); do
    e2e_capture 2>/dev/null | grep -qF -- "$text" && return 0
    sleep 0.1
  done
  e2e_fail "timed out after ${seconds}s waiting for: $text"
}

# Waits until the command succeeds, trying every 0.1 s for at most `seconds`; `what`
# names the condition in the failure.
e2e_until() {
  local seconds=$1 what=$2 i
  shift 2
  for ((i = 0; i < seconds * 10; i++)); do
    "$@" 2>/dev/null && return 0
    sleep 0.1
  done
  e2e_fail "timed out after ${seconds}s waiting until $what"
}

# Starts velkar-keyer (KEYER) in the background as `KEYER -n -p PORT ARGS...`, its output
# in LOG, on a free loopback port: the keyer refuses a port that is taken, so ports are
# tried until one is listening. Sets E2E_KEYER_PORT and E2E_KEYER_PID; fails the test when
# none starts.
e2e_keyer_start() {
  local keyer=$1 log=$2 try i
  shift 2
  for ((try = 0; try < 20; try++)); do
    E2E_KEYER_PORT=$((20000 + RANDOM % 20000))
    "$keyer" -n -p "$E2E_KEYER_PORT" "$@" >"$log" 2>&1 &
    E2E_KEYER_PID=$!
    for ((i = 0; i < 100; i++)); do
      grep -q "listening on 127.0.0.1 port $E2E_KEYER_PORT" "$log" && return 0
      kill -0 "$E2E_KEYER_PID" 2>/dev/null || break
      sleep 0.05
    done
    kill "$E2E_KEYER_PID" 2>/dev/null
    wait "$E2E_KEYER_PID" 2>/dev/null
  done
  E2E_KEYER_PID=
  e2e_fail "velkar-keyer would not start: $(cat "$log")"
}

# The pid of the velkar that the pane's shell runs.
e2e_velkar_pid() {
  local shell
  shell=$(e2e_tmux display-message -p -t "$E2E_PANE" '#{pane_pid}')
  ps -o pid=,comm= --ppid "$shell" | awk '$2 == "velkar" { print $1 }'
}

# Presses Ctrl+Z and waits until velkar (pid) is stopped and the shell's prompt is back;
# `what` names the case in a failure.
e2e_suspend() {
  local pid=$1 what=$2
  e2e_keys C-z
  e2e_until 5 "$what: velkar is stopped" eval '[ "$(ps -o stat= -p '"$pid"' | cut -c1)" = T ]'
  e2e_wait_for "$E2E_PROMPT" 10
}

# Waits until the trace file holds at least n key-downs and ends with the key up.
e2e_wait_keyed() {
  local trace=$1 want=$2 i
  for ((i = 0; i < 300; i++)); do
    [ "$(grep -c ' out 378 01$' "$trace" 2>/dev/null)" -ge "$want" ] &&
      [ "$(grep ' out 378 ' "$trace" | tail -n 1 | cut -d' ' -f2-)" = "out 378 00" ] && return 0
    sleep 0.1
  done
  e2e_fail "the text was not sent: $(grep -c ' out 378 01$' "$trace") key-downs of $want"
}

# Waits until velkar has exited and prints its exit status.
e2e_wait_exit() {
  local seconds=${1:-10} i
  for ((i = 0; i < seconds * 10; i++)); do
    [ -f "$E2E_DIR/status" ] && { cat "$E2E_DIR/status"; return 0; }
    sleep 0.1
  done
  e2e_fail "velkar did not exit within ${seconds}s"
}

# Reports a failure with the pane and velkar's error output, and ends the script.
e2e_fail() {
  echo "FAIL: $*" >&2
  if e2e_tmux has-session -t e2e 2>/dev/null; then
    echo "--- pane:" >&2
    e2e_capture >&2
  fi
  [ -s "$E2E_DIR/stderr" ] && { echo "--- velkar stderr:" >&2; cat "$E2E_DIR/stderr" >&2; }
  exit 1
}

# Ends the tmux server and removes the station; runs on every exit of the script.
e2e_stop() {
  e2e_tmux kill-server >/dev/null 2>&1
  # tmux leaves its socket behind; this script's servers are named after its process.
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/velkar-e2e-$$" "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/velkar-e2e-$$"-*
  [ -n "$E2E_DIR" ] && rm -rf "$E2E_DIR"
}

# The station's code table as "pattern character" lines, read from its source.
e2e_morse_table() {
  sed -n 's|^ *"\([.-][.-]*\)", *// [0-9]* \(.\)$|\1 \2|p' "$E2E_SOURCE/src/morse/code_table.cpp"
}

# Waits until the main screen is up with the highlight on the Working cell.
e2e_wait_main_screen() {
  e2e_wait_for "Use Arrow keys to position highlighted block"
  e2e_wait_reverse 12 "Working: NONE"
}

# From the main screen with the highlight on Working (cell 14): up to OPTIONS (cell 2),
# ENTER, and wait for the options screen.
e2e_open_options() {
  e2e_wait_main_screen
  e2e_keys Up Up Up Up
  e2e_wait_reverse 4 "OPTIONS"
  e2e_keys Enter
  e2e_wait_for "MISCELLANEOUS OPTIONS"
}

# With the highlight on QUIT: ENTER, then velkar must end with status 0 and leave the
# terminal modes as they were.
e2e_quit() {
  local status
  e2e_wait_reverse 4 "QUIT"
  e2e_keys Enter
  status=$(e2e_wait_exit 10)
  [ "$status" = 0 ] || e2e_fail "velkar ended with status $status"
  cmp -s "$E2E_DIR/stty.before" "$E2E_DIR/stty.after" ||
    e2e_fail "terminal modes changed: $(cat "$E2E_DIR/stty.before") -> $(cat "$E2E_DIR/stty.after")"
}
