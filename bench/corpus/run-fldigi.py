#!/usr/bin/python3
"""Runs Debian's fldigi, headless, on the receive corpus and writes what it decoded beside each
file: <name>.fldigi-blind.txt (told nothing) and <name>.fldigi-told.txt (told speed and pitch).

  run-fldigi.py DIR... [--lanes N] [--redo] [--limit N]

fldigi only decodes from a sound device in real time, so the files are played, not read: every
lane is a private PulseAudio server with a null sink; paplay plays a file into it, and two
fldigi instances (one per setting, each with its own config dir and XML-RPC port) capture the
sink's monitor. Their text is read over XML-RPC (rx.get_data) while the file plays and for
1.5 s after it ends. All instances share one private Xvfb display. Lanes run in parallel; a
lane's first file is played once unscored to warm its decoders up, then the files follow one
another as stations would on the air.

Settings (fldigi 4.1.23; keys of its fldigi_def.xml):
  blind: CW, its speed tracking on (CWTRACK=1) from its default 18 WPM with its default
         tracking range, reset before every file; carrier at 700 Hz, the middle of the corpus's
         pitch band, AFC on, filter widened to 250 Hz so that any pitch 600-800 Hz is inside it
         (fldigi's signal search does nothing in CW, and its CW AFC stays within the filter).
  told:  CW speed set to the file's wpm before it plays and held there (CWTRACK=0: with
         tracking on, fldigi told 40 WPM read a clean 40 WPM file as a row of E's), matched
         filter on (CWMFILT=1), carrier at the file's pitch, AFC off.
The speed is set through fldigi macros holding only a <WPM:n> tag (main.run_macro); changing
the speed also resets fldigi's speed tracker, so no blind file inherits the last one's speed.
"""
import argparse
import json
import os
import queue
import random
import shutil
import signal
import subprocess
import sys
import threading
import time
import xmlrpc.client
from pathlib import Path

from fldigi_tx import write_fldigi_config

BLIND_WPM = 18
BLIND_CARRIER = 700
MACRO_FIRST_WPM = 10
MACRO_LAST_WPM = 57


def sidecar(path):
    return dict(line.split("=", 1) for line in path.read_text().splitlines() if "=" in line)


def write_config(cfg, pulse, told):
    """A minimal fldigi config (fldigi fills in its defaults for every other key) and the
    speed macros."""
    keys = {
        "AUDIOIO": 2,  # PulseAudio
        "PULSESERVER": pulse,
        "CONFIRMEXIT": 0,
        "CHECK_FOR_UPDATES": 0,
        "CWSWEETSPOT": BLIND_CARRIER,
        "CWSPEED": BLIND_WPM,
        "CWTRACK": 0 if told else 1,
        "CWMFILT": 1 if told else 0,
        "CWBANDWIDTH": 150 if told else 250,
    }
    write_fldigi_config(cfg, keys, MACRO_FIRST_WPM, MACRO_LAST_WPM)


class Lane:
    """One PulseAudio server and the two fldigi instances listening to it."""

    def __init__(self, index, work, display, base_port):
        self.index = index
        self.dir = work / f"lane{index}"
        self.dir.mkdir(parents=True, exist_ok=True)
        self.sock = self.dir / "pulse.sock"
        self.env = dict(os.environ, PULSE_SERVER=f"unix:{self.sock}", DISPLAY=display,
                        HOME=str(self.dir), PULSE_RUNTIME_PATH=str(self.dir / "pulse-run"))
        self.ports = {"blind": base_port + 2 * index, "told": base_port + 2 * index + 1}
        self.procs = {}
        self.rpc = {}
        self.last_wpm = {}

    def start(self):
        self.procs["pulse"] = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
             f"--log-target=file:{self.dir / 'pulse.log'}",
             "-L", f"module-native-protocol-unix socket={self.sock} auth-anonymous=1",
             "-L", "module-null-sink sink_name=air rate=8000 channels=1",
             "-L", "module-always-sink"], env=self.env, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        for _ in range(50):
            if self.sock.exists():
                break
            time.sleep(0.1)
        # A stream of zeros keeps the sink running between files, so a file's first seconds
        # are not spent waking it.
        self.procs["keepalive"] = subprocess.Popen(
            ["pacat", "--playback", "--device=air", "--raw", "--format=s16le", "--rate=8000",
             "--channels=1"], stdin=open("/dev/zero", "rb"),
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for setting in ("blind", "told"):
            self.start_fldigi(setting)

    def start_fldigi(self, setting):
        home = self.dir / setting
        cfg = home / "cfg"
        write_config(cfg, f"unix:{self.sock}", setting == "told")
        self.procs[setting] = subprocess.Popen(
            ["fldigi", "--config-dir", str(cfg), "--home-dir", str(home),
             "--xmlrpc-server-port", str(self.ports[setting]), "-g", "700x400+0+0"],
            env=self.env, stdout=open(home / "fldigi.log", "w"), stderr=subprocess.STDOUT)
        rpc = xmlrpc.client.ServerProxy(f"http://127.0.0.1:{self.ports[setting]}")
        for _ in range(120):
            try:
                rpc.fldigi.name_version()
                break
            except (ConnectionError, OSError, xmlrpc.client.Error):
                time.sleep(0.25)
        else:
            raise RuntimeError(f"lane {self.index}: fldigi ({setting}) gave no XML-RPC")
        rpc.modem.set_by_name("CW")
        time.sleep(0.5)
        self.rpc[setting] = rpc
        self.last_wpm[setting] = None

    def set_speed(self, setting, wpm):
        rpc = self.rpc[setting]
        wpm = max(MACRO_FIRST_WPM, min(MACRO_LAST_WPM, int(wpm)))
        # A change of speed resets the tracker; the same speed again would not.
        other = wpm + 1 if wpm < MACRO_LAST_WPM else wpm - 1
        rpc.main.run_macro(other - MACRO_FIRST_WPM)
        time.sleep(0.1)
        rpc.main.run_macro(wpm - MACRO_FIRST_WPM)
        self.last_wpm[setting] = wpm

    def decode(self, wav, meta):
        """Plays wav once; returns {setting: [(seconds since play, text), ...]}."""
        b, t = self.rpc["blind"], self.rpc["told"]
        self.set_speed("blind", BLIND_WPM)
        b.modem.set_carrier(BLIND_CARRIER)
        b.main.set_afc(True)
        self.set_speed("told", int(meta["wpm"]))
        t.modem.set_carrier(int(meta["pitch_hz"]))
        t.main.set_afc(False)
        time.sleep(0.8)
        for rpc in (b, t):
            rpc.text.clear_rx()
            rpc.rx.get_data()
        got = {"blind": [], "told": []}
        t0 = time.monotonic()
        play = subprocess.Popen(["paplay", "--device=air", str(wav)], env=self.env)
        end = None
        while True:
            time.sleep(0.25)
            now = time.monotonic() - t0
            for setting, rpc in (("blind", b), ("told", t)):
                data = rpc.rx.get_data().data.decode("utf-8", errors="replace")
                if data:
                    got[setting].append((round(now, 2), data))
            if end is None and play.poll() is not None:
                end = now
            if end is not None and now > end + 1.5:
                break
        if play.returncode:
            raise RuntimeError(f"paplay failed on {wav}")
        return got, end

    def stop(self):
        for setting in ("blind", "told"):
            if setting in self.rpc:
                try:
                    self.rpc[setting].fldigi.terminate(0)
                except Exception:
                    pass
        time.sleep(1)
        for p in self.procs.values():
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()


def free_display():
    for n in range(190, 250):
        if not Path(f"/tmp/.X11-unix/X{n}").exists() and not Path(f"/tmp/.X{n}-lock").exists():
            return n
    raise RuntimeError("no free X display number")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("dirs", nargs="+", type=Path)
    ap.add_argument("--lanes", type=int, default=8)
    ap.add_argument("--base-port", type=int, default=7400)
    ap.add_argument("--redo", action="store_true", help="decode files that already have fldigi sidecars")
    ap.add_argument("--limit", type=int, default=0, help="at most this many files (0: all)")
    ap.add_argument("--work", type=Path, default=Path(f"/tmp/velkar-fldigi-{os.getpid()}"))
    a = ap.parse_args()
    for tool in ("fldigi", "Xvfb", "pulseaudio", "paplay"):
        if not shutil.which(tool):
            sys.exit(f"run-fldigi: {tool} not found (see bench/README.md for the packages)")

    todo = []
    for d in a.dirs:
        for wav in sorted(d.glob("*.wav")):
            base = wav.with_suffix("")
            done = all(Path(f"{base}.fldigi-{s}.txt").exists() for s in ("blind", "told"))
            if (a.redo or not done) and Path(f"{base}.txt").exists():
                todo.append(wav)
    # A run cut short still covers every cell evenly.
    random.Random(1).shuffle(todo)
    if a.limit:
        todo = todo[:a.limit]
    print(f"run-fldigi: {len(todo)} files, {a.lanes} lanes", flush=True)
    if not todo:
        return

    a.work.mkdir(parents=True, exist_ok=True)
    n = free_display()
    xvfb = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1)
    lanes = [Lane(i, a.work, f":{n}", a.base_port) for i in range(a.lanes)]
    work = queue.Queue()
    for wav in todo:
        work.put(wav)
    lock = threading.Lock()
    t_start = time.monotonic()
    done = [0]

    def run(lane):
        lane.start()
        # A decoder fresh from start-up has heard no signal yet and loses more of its first
        # file than it would of any later one: every lane first hears one file unscored.
        lane.decode(todo[lane.index % len(todo)], sidecar(todo[lane.index % len(todo)].with_suffix(".txt")))
        while True:
            try:
                wav = work.get_nowait()
            except queue.Empty:
                return
            base = wav.with_suffix("")
            meta = sidecar(Path(f"{base}.txt"))
            for attempt in range(2):
                try:
                    got, end = lane.decode(wav, meta)
                    break
                except Exception as e:  # an instance died or hung: start the lane again
                    print(f"lane {lane.index}: {wav.name}: {e}; restarting", flush=True)
                    lane.stop()
                    lane.procs, lane.rpc = {}, {}
                    lane.start()
            else:
                continue
            for setting, chunks in got.items():
                Path(f"{base}.fldigi-{setting}.txt").write_text("".join(c for _, c in chunks))
            with lock:
                with open(wav.parent / "fldigi-timing.jsonl", "a") as f:
                    f.write(json.dumps({"name": base.name, "play_s": end, "chunks": got}) + "\n")
                done[0] += 1
                el = time.monotonic() - t_start
                print(f"[{done[0]}/{len(todo)} {el / 60:.1f} min] {base.name}", flush=True)

    def stop_all(*_):
        # Lanes take no new file; the finally below ends what was started.
        while not work.empty():
            try:
                work.get_nowait()
            except queue.Empty:
                break
        raise KeyboardInterrupt

    signal.signal(signal.SIGTERM, stop_all)
    threads = [threading.Thread(target=run, args=(lane,), daemon=True) for lane in lanes]
    try:
        for t in threads:
            t.start()
            time.sleep(2)  # stagger the start-ups
        for t in threads:
            while t.is_alive():
                t.join(1)
    except KeyboardInterrupt:
        print("run-fldigi: stopped", flush=True)
    finally:
        for lane in lanes:
            lane.stop()
        xvfb.terminate()
    print(f"run-fldigi: {done[0]} files in {(time.monotonic() - t_start) / 60:.1f} min", flush=True)


if __name__ == "__main__":
    main()
