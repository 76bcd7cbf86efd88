# A private PulseAudio server for the scripts that listen to the sidetone (sourced by them,
# not a test of its own): its own runtime directory and socket, one null sink
# ("velkar_test", 48 kHz) whose monitor is recorded,
# anonymous access, no D-Bus, never exits by itself. Source this file, then:
#   pulse_start DIR   start it in DIR; sets PULSE_SERVER (exported); 77 when not installed
#   pulse_prepare DIR the same without starting it; pulse_launch starts it later
#   pulse_stop        stop it (by its pid) and wait for it to end
#   pulse_record FILE start parec on the monitor into tone-probe; pulse_recorded ends it
# Running as root it is told it is a per-user server (--system=false) all the same.
# PULSE_LOG_LEVEL (default error) is the server's log level; its log is DIR/server.log.

PULSE_SINK_NAME=velkar_test

# A failure ends the script; lib.sh's e2e_fail, where the caller has it, also shows the pane.
if ! command -v e2e_fail >/dev/null 2>&1; then
  e2e_fail() {
    echo "FAIL: $*" >&2
    exit 1
  }
fi

pulse_start() {
  pulse_prepare "$1" || return $?
  pulse_launch
}

pulse_prepare() {
  PULSE_DIR=$1
  command -v pulseaudio >/dev/null 2>&1 && command -v pactl >/dev/null 2>&1 && command -v parec >/dev/null 2>&1 ||
    { echo "pulseaudio and pulseaudio-utils are not installed: skipped"; return 77; }
  mkdir -p "$PULSE_DIR/runtime" "$PULSE_DIR/home"
  chmod 700 "$PULSE_DIR/runtime"
  PULSE_SOCKET="$PULSE_DIR/native"
  export PULSE_SERVER="unix:$PULSE_SOCKET"
}

# Starts the server on the socket that pulse_start chose (again after pulse_stop) and
# waits until it answers, for at most 10 s.
pulse_launch() {
  rm -f "$PULSE_SOCKET"
  env HOME="$PULSE_DIR/home" XDG_RUNTIME_DIR="$PULSE_DIR/runtime" XDG_CONFIG_HOME="$PULSE_DIR/home" \
    pulseaudio --daemonize=no --system=false -n --use-pid-file=no --exit-idle-time=-1 --disallow-exit \
    --disallow-module-loading=no --log-target=stderr --log-level="${PULSE_LOG_LEVEL:-error}" \
    -L "module-native-protocol-unix socket=$PULSE_SOCKET auth-anonymous=1" \
    -L "module-null-sink sink_name=$PULSE_SINK_NAME rate=48000 channels=1" >>"$PULSE_DIR/server.log" 2>&1 &
  PULSE_PID=$!
  local i
  for ((i = 0; i < 100; i++)); do
    pactl info >/dev/null 2>&1 && return 0
    kill -0 "$PULSE_PID" 2>/dev/null || break
    sleep 0.1
  done
  echo "the private sound server did not answer:" >&2
  cat "$PULSE_DIR/server.log" >&2
  pulse_stop
  return 1
}

pulse_stop() {
  [ -n "${PULSE_RECORD_PID:-}" ] && pulse_recorded >/dev/null
  if [ -n "${PULSE_PID:-}" ]; then
    kill "$PULSE_PID" 2>/dev/null
    wait "$PULSE_PID" 2>/dev/null
    PULSE_PID=
  fi
}

# Records the monitor (mono, 48 kHz, in 2 ms fragments) into tone-probe, whose report goes
# to FILE once the recording ends; the other arguments go to tone-probe (--trace TRACE:
# the key trace it matches against).
pulse_record() {
  local out=$1 probe=${E2E_BUILD:-.}/tone-probe
  shift
  rm -f "$PULSE_DIR/monitor.fifo"
  mkfifo "$PULSE_DIR/monitor.fifo"
  rm -f "$PULSE_DIR/monitor.started"
  "$probe" --started "$PULSE_DIR/monitor.started" "$@" <"$PULSE_DIR/monitor.fifo" >"$out" &
  PULSE_PROBE_PID=$!
  parec --raw --format=s16le --channels=1 --rate=48000 --latency-msec=2 -d "$PULSE_SINK_NAME.monitor" \
    >"$PULSE_DIR/monitor.fifo" &
  PULSE_RECORD_PID=$!
  # Recording has begun when the first sound reaches the probe (a listed stream may not
  # deliver yet on a loaded machine, and marks keyed before that are not heard).
  local i
  for ((i = 0; i < 100; i++)); do
    [ -e "$PULSE_DIR/monitor.started" ] && return 0
    sleep 0.1
  done
  return 1
}

# Ends the recording started by pulse_record and waits for the report.
pulse_recorded() {
  [ -n "${PULSE_RECORD_PID:-}" ] || return 0
  kill "$PULSE_RECORD_PID" 2>/dev/null
  wait "$PULSE_RECORD_PID" 2>/dev/null
  wait "$PULSE_PROBE_PID" 2>/dev/null
  PULSE_RECORD_PID=
}

# Checks a tone-probe report against MARKS keyed marks at PITCH Hz (e2e_fail on a miss):
# every mark has its tone, at the pitch within 1 Hz, the median starting within 15 ms of its
# key-down. Every tone within 15 ms, one tone per mark and no dip inside one are asserted
# only on a machine that is not busy (a load below half its cores): elsewhere a starved
# sound server may be late with a tone or break it.
sound_checks() {
  local report=$1 marks=$2 pitch=$3
  rvalue() { echo "$report" | sed -n "s/^$1 //p"; }
  [ "$(rvalue marks)" = "$marks" ] || e2e_fail "the trace has $(rvalue marks) marks, not $marks"
  [ "$(rvalue matched)" = "$marks" ] || e2e_fail "only $(rvalue matched) of $marks marks had their tone in time"
  awk -v p="$(rvalue pitch)" -v want="$pitch" 'BEGIN { exit !(p > want - 1 && p < want + 1) }' ||
    e2e_fail "the pitch was $(rvalue pitch) Hz, not $pitch"
  local onset load cores
  onset=$(rvalue onset_ms)
  load=$(cut -d' ' -f1 /proc/loadavg)
  cores=$(nproc)
  # Every tone starts within 15 ms of its key-down; on a busy machine a starved server may
  # be late with one of them, so there the median must be and the latest within 100 ms.
  local latest=15
  awk -v l="$load" -v c="$cores" 'BEGIN { exit !(l < c / 2) }' || latest=100
  awk -v o="$onset" -v late="$latest" 'BEGIN { split(o, v, " "); exit !(v[1] < 15 && v[3] < late && v[4] > -1) }' ||
    e2e_fail "onsets (p50 p99 max min) $onset ms after the key-down"
  if [ "$latest" = 15 ]; then
    [ "$(rvalue tones)" = "$marks" ] || e2e_fail "heard $(rvalue tones) tones for $marks marks"
    [ "$(rvalue dips)" = 0 ] || e2e_fail "$(rvalue dips) dips inside the tones"
  else
    echo "note: load $load on $cores cores: gaps inside tones not asserted ($(rvalue tones) tones, $(rvalue dips) dips)"
  fi
}
