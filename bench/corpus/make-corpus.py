#!/usr/bin/python3
"""Builds the receive corpus: Morse audio keyed by two outside generators (ebook2cw, and
unixcw's cw rendered through an ALSA file device) and by velkar-keygen, then impaired by us
(jitter, fading, a second station, white noise at a stated SNR in 2500 Hz), each file with a
sidecar <name>.txt saying what was keyed and how.

  make-corpus.py OUTDIR [--set main|quick|heldout|all] [--keygen PATH] [--jobs N] [--reps N]

The design (main set): speeds 12 15 20 25 30 35 40 WPM by SNR +20 +10 +3 0 -3 -6 -10 dB.
  plain:    every generator in every speed x SNR cell, the three generators of a cell on
            seeds 1, 2, 3 (147 files).
  jitter10, qsb12, qrm-6, qrm+3: one file per speed x SNR cell and per rep, the generator
            rotating along the diagonals so each generator gets every SNR column and every speed
            row at least twice over the reps (49 files a variant a rep).
quick: a slice of main (plain and qrm-6 at three SNRs, all speeds, all generators).
heldout: other text (QSO's generated conversations) and seeds 101 on, 42 files.
"""
import argparse
import concurrent.futures as cf
import hashlib
import os
import random
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parent))
import cwaudio  # noqa: E402
import hamtext  # noqa: E402

SPEEDS = [12, 15, 20, 25, 30, 35, 40]
SNRS = [20, 10, 3, 0, -3, -6, -10]
GENERATORS = ["ebook2cw", "cw", "velkar-keygen"]
VARIANTS = ["plain", "jitter10", "qsb12", "qrm-6", "qrm+3"]
RATES = {"ebook2cw": [8000, 11025, 22050, 44100], "cw": [8000, 11025, 22050, 44100, 48000],
         "velkar-keygen": [8000, 48000]}
KEYGEN = None


def design(which, reps):
    """(set, generator, wpm, snr, variant, seed) for every file of a set."""
    out = []
    if which in ("main", "quick"):
        for i, wpm in enumerate(SPEEDS):
            for j, snr in enumerate(SNRS):
                for g, gen in enumerate(GENERATORS):
                    out.append(("main", gen, wpm, snr, "plain", 1 + (i + j + g) % 3))
                for v, variant in enumerate(VARIANTS[1:]):
                    for rep in range(reps):
                        gen = GENERATORS[(i + j + v + rep) % 3]
                        out.append(("main", gen, wpm, snr, variant, 1 + (i + 2 * j + rep) % 3 + 3 * rep))
    if which == "quick":
        out = [d for d in out if d[4] in ("plain", "qrm-6") and d[3] in (10, 0, -6)]
        out = [d for d in out if d[2] in (15, 25, 35)]
        out = [("quick",) + d[1:] for d in out]
    if which == "heldout":
        variants = ["plain", "plain", "jitter10", "qsb12", "qrm-6", "plain", "qrm+3"]
        for g, gen in enumerate(GENERATORS):
            for k in range(14):
                wpm = SPEEDS[(k + g) % 7]
                snr = SNRS[(3 * k + g) % 7]
                out.append(("heldout", gen, wpm, snr, variants[(k + 2 * g) % 7], 101 + k))
    return out


def name(gen, wpm, snr, variant, seed):
    return f"{gen}-{wpm}wpm-snr{snr:+d}-{variant}-s{seed}"


def rng_for(*key):
    h = hashlib.sha256("/".join(map(str, key)).encode()).digest()
    return random.Random(int.from_bytes(h[:8], "little"))


def key_clean(gen, text, wpm, pitch, rate, work, jitter_sd, seed):
    """Clean keying of text by gen, as samples at rate. Returns (samples, codec)."""
    txt = work / "text.txt"
    txt.write_text(text + "\n")
    wav = work / "clean.wav"
    if gen == "ebook2cw":
        codec = "ogg" if seed % 2 else "mp3"
        args = ["ebook2cw", "-w", str(wpm), "-f", str(pitch), "-s", str(rate), "-p", "-c", "-",
                "-o", str(work / "eb")]
        if codec == "ogg":
            args.append("-O")
        else:
            args += ["-b", "32"]
        subprocess.run(args + [str(txt)], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, env=dict(os.environ, HOME=str(work)))
        subprocess.run(["sox", str(work / f"eb.{codec}"), "-b", "16", "-c", "1", "-r", str(rate),
                        str(wav)], check=True)
    elif gen == "cw":
        # cw plays through ALSA; a file device with a null slave takes the samples as fast as
        # they are made, so nothing is lost to an audio server's timing.
        codec = "none"
        raw = work / "cw.raw"
        (work / ".asoundrc").write_text(
            'pcm.capfile {\n type file\n slave.pcm "null"\n file "%s"\n format "raw"\n}\n' % raw)
        with open(txt) as f:
            subprocess.run(["cw", "-s", "alsa", "-d", "capfile", "-w", str(wpm), "-t", str(pitch),
                            "-e", "-m"], stdin=f, check=True, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, env=dict(os.environ, HOME=str(work)),
                           timeout=600)
        subprocess.run(["sox", "-t", "raw", "-e", "signed", "-b", "16", "-c", "1", "-r", "44100",
                        str(raw), "-r", str(rate), str(wav)], check=True)
    else:
        codec = "none"
        args = [KEYGEN, "-w", str(wpm), "--pitch", str(pitch), "--rate", str(rate),
                "--seed", str(seed), "--audio", str(wav), "-o", os.devnull, "-f", str(txt)]
        if jitter_sd:
            args += ["--jitter", str(jitter_sd)]
        subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    x, r = cwaudio.read_wav(wav)
    assert r == rate, (gen, r, rate)
    if cwaudio.read_shapes(x, rate, pitch) != hamtext.shapes(text):
        raise RuntimeError(f"{gen} did not key {text!r} as written")
    if jitter_sd and gen != "velkar-keygen":
        x = cwaudio.jitter(x, rate, pitch, jitter_sd, np.random.default_rng(seed * 7919 + wpm))
    return x, codec


def make_one(row, outdir, heldout_source):
    setname, gen, wpm, snr, variant, seed = row
    base = name(gen, wpm, snr, variant, seed)
    # The quick set is a slice of main: the same name keys the same file.
    rng = rng_for("heldout" if setname == "heldout" else "main", base)
    pitch = rng.randint(600, 800)
    rate = rng.choice(RATES[gen])
    lead = round(rng.uniform(3.0, 6.0), 2)
    level = round(rng.uniform(-30.0, -3.0), 1)
    target = rng.uniform(30.0, 45.0)
    if setname == "heldout":
        text = hamtext.prose_text(rng, wpm, target, heldout_source)
    else:
        text = hamtext.ham_text(rng, wpm, target)
    jitter_sd = 0.1 if variant == "jitter10" else 0.0
    with tempfile.TemporaryDirectory(prefix="corpus-") as tmp:
        work = Path(tmp)
        want, codec = key_clean(gen, text, wpm, pitch, rate, work, jitter_sd, seed)
        qsb = (0.3, 12.0) if variant == "qsb12" else None
        qrm = None
        qrm_fields = {"qrm_offset_hz": 0, "qrm_db": 0, "qrm_wpm": 0, "qrm_start_s": ""}
        if variant.startswith("qrm"):
            qdb = -6.0 if variant == "qrm-6" else 3.0
            offset = rng.choice([-200, 200])
            qwpm = max(12, min(45, int(round(wpm * rng.uniform(0.7, 1.3)))))
            qtext = hamtext.ham_text(rng, qwpm, (len(want) / rate + lead + 5) * 1.1)
            qwork = work / "qrm"
            qwork.mkdir()
            qsig, _ = key_clean(gen, qtext, qwpm, pitch + offset, rate, qwork, 0.0, seed + 1000)
            qstart = max(0.5, lead - rng.uniform(1.0, 2.5))
            qrm = (qsig, pitch + offset, qdb, qstart)
            qrm_fields.update(qrm_offset_hz=offset, qrm_db=qdb, qrm_wpm=qwpm)
        nrng = np.random.default_rng(int.from_bytes(hashlib.sha256(base.encode()).digest()[:8], "little"))
        out, times = cwaudio.mix(want, rate, pitch, snr, nrng, lead, 2.0, level, qsb=qsb, qrm=qrm)
    cwaudio.write_wav(outdir / f"{base}.wav", out, rate)
    if times["qrm_start_s"] is not None:
        qrm_fields["qrm_start_s"] = f"{times['qrm_start_s']:.3f}"
    fields = {
        "generator": gen, "wpm": wpm, "pitch_hz": pitch, "snr_db_2500": snr, "variant": variant,
        "seed": seed, "signal_start_s": f"{times['signal_start_s']:.3f}",
        "signal_end_s": f"{times['signal_end_s']:.3f}",
        "quiet_until_s": f"{times['quiet_until_s']:.3f}", "duration_s": f"{times['duration_s']:.3f}",
        "sample_rate": rate, "level_dbfs": level, "jitter": jitter_sd,
        "qsb_hz": qsb[0] if qsb else 0, "qsb_db": qsb[1] if qsb else 0, **qrm_fields,
        "codec": codec, "set": setname, "text": text,
    }
    (outdir / f"{base}.txt").write_text("".join(f"{k}={v}\n" for k, v in fields.items()))
    return base, fields


def heldout_text():
    """A few thousand words of QSO's generated conversations."""
    words = []
    while len(words) < 4000:
        words += hamtext.clean(subprocess.run(["QSO"], capture_output=True, text=True,
                                              check=True).stdout).split()
    return " ".join(words)


def build(which, outdir, jobs, reps):
    outdir.mkdir(parents=True, exist_ok=True)
    plan = design(which, reps)
    source = ""
    if which == "heldout":
        src = outdir / "heldout-source.txt"
        if not src.exists():
            src.write_text(heldout_text() + "\n")
        source = src.read_text()
    rows = []
    with cf.ProcessPoolExecutor(max_workers=jobs) as pool:
        futs = {pool.submit(make_one, s, outdir, source): s for s in plan
                if not (outdir / (name(*s[1:]) + ".txt")).exists()}
        for f in cf.as_completed(futs):
            base, _ = f.result()
            print(base, flush=True)
    for s in plan:
        p = outdir / (name(*s[1:]) + ".txt")
        rows.append(dict(line.split("=", 1) for line in p.read_text().splitlines()))
    keys = list(rows[0].keys())
    with open(outdir / "index.tsv", "w") as f:
        f.write("name\t" + "\t".join(keys) + "\n")
        for s, r in zip(plan, rows):
            f.write(name(*s[1:]) + "\t" + "\t".join(str(r[k]) for k in keys) + "\n")
    print(f"{which}: {len(plan)} files in {outdir}")


def main():
    global KEYGEN
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("outdir", type=Path)
    ap.add_argument("--set", default="all", choices=["main", "quick", "heldout", "all"])
    ap.add_argument("--keygen", default=str(Path(__file__).resolve().parents[2] / "build" / "velkar-keygen"))
    ap.add_argument("--jobs", type=int, default=6)
    ap.add_argument("--reps", type=int, default=1, help="files a speed x SNR cell for each impaired variant")
    a = ap.parse_args()
    KEYGEN = a.keygen
    for tool in ("ebook2cw", "cw", "sox", "QSO", KEYGEN):
        if not shutil.which(tool):
            sys.exit(f"make-corpus: {tool} not found (see bench/README.md for the packages)")
    sets = ["quick", "main", "heldout"] if a.set == "all" else [a.set]
    for s in sets:
        build(s, a.outdir / s, a.jobs, a.reps)


if __name__ == "__main__":
    main()
