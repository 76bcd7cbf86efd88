#!/usr/bin/python3
"""fldigi's own CW transmitter as a Morse audio generator for the corpus.

fldigi keys only into a sound device in real time, so a keyer is a private PulseAudio server
with a null sink, one fldigi instance transmitting into it (its own config dir and XML-RPC
port, on a private Xvfb display) and parec recording the sink's monitor. A text is queued with
text.add_tx, transmitted with main.tx, and the recording runs until fldigi is back in receive.
fldigi's keying settings (fldigi 4.1.23 keys of fldigi_def.xml): CWSPEED, CWRISETIME (edge
time in ms, its raised-cosine shape), CWDASH2DOT, (its Farnsworth settings made no difference
to what it keyed from text.add_tx, so it keys no Farnsworth files).
"""
import os
import subprocess
import time
import xmlrpc.client
from pathlib import Path

MACRO_FIRST_WPM = 5
# Real-time at the lowest priority: on a busy machine a starved server or fldigi leaves holes in
# the recording.
RT = ["chrt", "-f", "1"] if os.geteuid() == 0 else []
MACRO_LAST_WPM = 60


def write_fldigi_config(cfg, keys, first_wpm, last_wpm):
    """A minimal fldigi config in `cfg` (fldigi fills in its defaults for every other key)
    and one macro a speed: macro n sets first_wpm + n WPM, up to last_wpm."""
    (cfg / "macros").mkdir(parents=True, exist_ok=True)
    body = "".join(f"<{k}>{v}</{k}>\n" for k, v in keys.items())
    (cfg / "fldigi_def.xml").write_text(
        '<?xml version="1.0" encoding="utf-8"?>\n<FLDIGI_DEFS>\n' + body + "</FLDIGI_DEFS>\n")
    lines = ["//fldigi macro definition file extended", "// macro n sets the CW speed"]
    for wpm in range(first_wpm, last_wpm + 1):
        lines += ["", f"/$ {wpm - first_wpm} W{wpm}", f"<WPM:{wpm}>"]
    (cfg / "macros" / "macros.mdf").write_text("\n".join(lines) + "\n")


def _config(cfg, pulse, rise_ms, dash2dot, farnsworth):
    keys = {
        "AUDIOIO": 2, "PULSESERVER": pulse, "CONFIRMEXIT": 0, "CHECK_FOR_UPDATES": 0,
        "CWRISETIME": rise_ms, "CWDASH2DOT": dash2dot,
        "CWUSEFARNSWORTH": 1 if farnsworth else 0, "CWFARNSWORTH": farnsworth or 18,
        "CWPRE": 0, "CWPOST": 0, "CWID": 0,
    }
    write_fldigi_config(cfg, keys, MACRO_FIRST_WPM, MACRO_LAST_WPM)


class Keyer:
    """A private sound server with fldigi transmitting into it. One text at a time."""

    def __init__(self, work, display, port):
        self.dir = Path(work)
        self.dir.mkdir(parents=True, exist_ok=True)
        self.sock = self.dir / "pulse.sock"
        self.display = display
        self.port = port
        self.env = dict(os.environ, PULSE_SERVER=f"unix:{self.sock}", DISPLAY=display,
                        HOME=str(self.dir), PULSE_RUNTIME_PATH=str(self.dir / "pulse-run"))
        self.procs = {}
        self.settings = None

    def start_server(self):
        self.procs["pulse"] = subprocess.Popen(
            RT + ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
             f"--log-target=file:{self.dir / 'pulse.log'}",
             "-L", f"module-native-protocol-unix socket={self.sock} auth-anonymous=1",
             "-L", "module-null-sink sink_name=air rate=48000 channels=1"],
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            if self.sock.exists():
                return
            time.sleep(0.1)
        raise RuntimeError("the private sound server did not start")

    def start_fldigi(self, rise_ms, dash2dot, farnsworth):
        """(Re)starts fldigi with these keying settings; they are read from its config at start."""
        if self.settings == (rise_ms, dash2dot, farnsworth):
            return
        self.stop_fldigi()
        home = self.dir / "fldigi"
        cfg = home / "cfg"
        _config(cfg, f"unix:{self.sock}", rise_ms, dash2dot, farnsworth)
        self.procs["fldigi"] = subprocess.Popen(
            RT + ["fldigi", "--config-dir", str(cfg), "--home-dir", str(home),
             "--xmlrpc-server-port", str(self.port), "-g", "700x400+0+0"],
            env=self.env, stdout=open(self.dir / "fldigi.log", "w"), stderr=subprocess.STDOUT)
        self.rpc = xmlrpc.client.ServerProxy(f"http://127.0.0.1:{self.port}")
        for _ in range(160):
            try:
                self.rpc.fldigi.name_version()
                break
            except (ConnectionError, OSError, xmlrpc.client.Error):
                time.sleep(0.25)
        else:
            raise RuntimeError("fldigi gave no XML-RPC")
        self.rpc.modem.set_by_name("CW")
        time.sleep(0.5)
        self.settings = (rise_ms, dash2dot, farnsworth)

    def key(self, text, wpm, pitch, out_wav, rise_ms=4.0, dash2dot=3.0, farnsworth=0):
        """Keys text at wpm and pitch into out_wav (48000 Hz mono 16-bit)."""
        if "pulse" not in self.procs:
            self.start_server()
        self.start_fldigi(rise_ms, dash2dot, farnsworth)
        rpc = self.rpc
        rpc.main.rx()
        rpc.main.run_macro(max(MACRO_FIRST_WPM, min(MACRO_LAST_WPM, wpm)) - MACRO_FIRST_WPM)
        rpc.modem.set_carrier(int(pitch))
        rpc.text.clear_tx()
        rec = subprocess.Popen(
            RT + ["parec", "--device=air.monitor", "--format=s16le", "--rate=48000", "--channels=1",
             "--file-format=wav", "--latency-msec=50", str(out_wav)],
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.5)
        rpc.text.add_tx(text.lower() + " ^r")
        rpc.main.tx()
        t0 = time.monotonic()
        started = False
        while time.monotonic() - t0 < 600:
            time.sleep(0.2)
            state = rpc.main.get_trx_state()
            if state == "TX":
                started = True
            elif started:
                break
        time.sleep(0.5)
        rec.terminate()
        rec.wait(5)
        if not started:
            raise RuntimeError("fldigi did not transmit")

    def stop_fldigi(self):
        p = self.procs.pop("fldigi", None)
        if p is None:
            return
        try:
            self.rpc.fldigi.terminate(0)
        except Exception:
            pass
        try:
            p.wait(5)
        except subprocess.TimeoutExpired:
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
        self.settings = None

    def stop(self):
        self.stop_fldigi()
        for p in self.procs.values():
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
        self.procs = {}


def free_display():
    for n in range(250, 300):
        if not Path(f"/tmp/.X11-unix/X{n}").exists() and not Path(f"/tmp/.X{n}-lock").exists():
            return n
    raise RuntimeError("no free X display number")
