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
import math
import os
import queue
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parent))
import cwaudio  # noqa: E402
import fldigi_tx  # noqa: E402
import hamtext  # noqa: E402
import stresstext  # noqa: E402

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


def keyable(gen, text):
    """text as gen keys it: morse has no double dash, so its texts go without."""
    return " ".join(text.replace("=", " ").split()) if gen == "morse" else text


def key_clean(gen, text, wpm, pitch, rate, work, jitter_sd, seed, rise_ms=None, eff_wpm=0,
              keyer=None, codec=None):
    """Clean keying of text by gen, as samples at rate. Returns (samples, codec).

    rise_ms: the generator's edge time where it can be set (None: its own); eff_wpm: Farnsworth
    spacing, the characters at wpm and the text at eff_wpm; keyer: the fldigi keyer (fldigi_tx)
    for gen "fldigi"; codec: ebook2cw's output ("ogg", "mp3"; None: by seed)."""
    txt = work / "text.txt"
    txt.write_text(text + "\n")
    wav = work / "clean.wav"
    if gen == "ebook2cw":
        codec = codec or ("ogg" if seed % 2 else "mp3")
        args = ["ebook2cw", "-w", str(wpm), "-f", str(pitch), "-s", str(rate), "-p", "-c", "-",
                "-o", str(work / "eb")]
        if rise_ms is not None:
            edge = str(int(round(rise_ms / 1000 * rate)))
            args += ["-R", edge, "-F", edge]
        if eff_wpm:
            args += ["-e", str(eff_wpm)]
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
    elif gen == "morse":
        # morseALSA into an ALSA file device that writes a WAV (its format pinned by a plug),
        # as fast as it is made. It may leave the last element unfinished, so a word of E's
        # follows the text and the keying is cut after the text's own last mark.
        codec = "none"
        (work / ".asoundrc").write_text(
            'pcm.capfile {\n type file\n slave.pcm "null"\n file "%s"\n format "wav"\n}\n'
            'pcm.!default {\n type plug\n slave { pcm "capfile" format S16_LE rate 44100 channels 1 }\n}\n'
            % (work / "morse.wav"))
        args = ["morseALSA", "-w", str(eff_wpm or wpm), "-f", str(pitch)]
        if eff_wpm:
            args += ["-F", str(wpm)]
        subprocess.run(args, input=text + " EEE\n", text=True, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, env=dict(os.environ, HOME=str(work)), timeout=600)
        raw = (work / "morse.wav").read_bytes()[44:]
        y = np.frombuffer(raw[:len(raw) // 2 * 2], dtype="<i2").astype(np.float64) / 32768.0
        ms, _ = cwaudio.marks(y, 44100, pitch)
        n = sum(len(sh) for sh in hamtext.shapes(text))
        if len(ms) < n:
            raise RuntimeError(f"morse keyed {len(ms)} marks of {n}")
        cwaudio.write_wav(work / "morse44.wav", y[:ms[n - 1][1] + int(0.05 * 44100)], 44100)
        subprocess.run(["sox", str(work / "morse44.wav"), "-r", str(rate), str(wav)], check=True)
    elif gen == "fldigi":
        # Recorded in real time: a starved sound server can leave a hole in a mark, which the
        # read-back below would catch, so a keying that does not read back is keyed again.
        codec = "none"
        for attempt in range(3):
            keyer.key(text, wpm, pitch, work / "fldigi.wav", rise_ms=4.0 if rise_ms is None else rise_ms,
                      farnsworth=eff_wpm)
            y, r = cwaudio.read_wav(work / "fldigi.wav")
            if cwaudio.read_shapes(y, r, pitch) == hamtext.shapes(text):
                break
        subprocess.run(["sox", str(work / "fldigi.wav"), "-r", str(rate), str(wav)], check=True)
    else:
        codec = "none"
        # It writes 8000 or 48000 Hz; other rates are made from 48000 by sox.
        krate = rate if rate in (8000, 48000) else 48000
        kwav = wav if krate == rate else work / "keygen.wav"
        args = [KEYGEN, "-w", str(wpm), "--pitch", str(pitch), "--rate", str(krate),
                "--seed", str(seed), "--audio", str(kwav), "-o", os.devnull, "-f", str(txt)]
        if jitter_sd:
            args += ["--jitter", str(jitter_sd)]
        if rise_ms is not None:
            args += ["--rise", str(rise_ms)]
        if eff_wpm:
            args += ["--farnsworth", str(eff_wpm)]
        subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if kwav != wav:
            subprocess.run(["sox", "-v", "0.9", str(kwav), "-r", str(rate), str(wav)], check=True)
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


# The stress set: what a station on the air hears that main does not hold. One condition a file
# (the variant), each at several SNRs and speeds, keyed mostly by the two generators main does
# not use (morse's morseALSA and fldigi's own CW transmitter), with texts of other kinds.
STRESS_MIXED = ["morse", "fldigi", "morse", "fldigi", "ebook2cw", "cw"]
STRESS = [
    # variant, generators (rotating), SNRs (two files each)
    ("plain", STRESS_MIXED, [20, 10, 3, 0, -3, -6]),
    ("weight070", ["morse", "fldigi", "cw", "ebook2cw"], [10, 3, 0]),
    ("weight130", ["fldigi", "morse", "ebook2cw", "cw"], [10, 3, 0]),
    ("farnsworth", ["morse", "ebook2cw", "morse", "velkar-keygen"], [10, 3, 0]),
    ("soft8ms", ["fldigi", "ebook2cw", "velkar-keygen"], [10, 3, 0]),
    ("hard1ms", ["fldigi", "ebook2cw", "velkar-keygen"], [10, 3, 0]),
    ("clicks", ["ebook2cw", "fldigi", "velkar-keygen"], [10, 3, 0]),
    ("codec", STRESS_MIXED, [10, 3, 0]),
    ("level-50", STRESS_MIXED, [10, 3, 0]),
    ("level0", STRESS_MIXED, [10, 3, 0]),
    ("hum50", STRESS_MIXED, [10, 3, 0]),
    ("hum60", STRESS_MIXED, [10, 3, 0]),
    ("qsb15slow", STRESS_MIXED, [10, 3, 0]),
    ("qsb15fast", STRESS_MIXED, [10, 3, 0]),
    ("crashes", STRESS_MIXED, [10, 3, 0]),
    ("qrm100-6", STRESS_MIXED, [10, 3, 0]),
    ("qrm300-6", STRESS_MIXED, [10, 3, 0]),
    ("qrm100+6", STRESS_MIXED, [10, 3, 0]),
    ("qrm300+6", STRESS_MIXED, [10, 3, 0]),
    ("drift20", STRESS_MIXED, [10, 3, 0]),
    ("answer", STRESS_MIXED, [10, 3, 0]),
]
STRESS_SPEEDS = [15, 20, 25, 30, 35, 12, 40, 18, 22, 28]
STRESS_RATES = [8000, 11025, 22050, 44100, 48000]
# A CQ and its answer at another speed: (CQ, answer) WPM.
ANSWER_SPEEDS = [(30, 15), (30, 15), (30, 15), (30, 15), (15, 30), (40, 20)]
CODECS = ["mp3-8k", "gsm", "ogg-q-1"]


def design_stress():
    out = []
    for c, (variant, gens, snrs) in enumerate(STRESS):
        for k in range(2 * len(snrs)):
            gen = gens[(k + c) % len(gens)]
            snr = snrs[k // 2]
            if variant == "answer":
                wpm = ANSWER_SPEEDS[k % len(ANSWER_SPEEDS)][0]
            elif variant == "farnsworth":
                wpm = [20, 25, 30, 18, 22, 28][k % 6]
            else:
                wpm = STRESS_SPEEDS[(3 * k + c) % len(STRESS_SPEEDS)]
            out.append(("stress", gen, wpm, snr, variant, 201 + k))
    return out


def stress_text(rng, gen, kind_index, wpm, target_s, qso_list):
    """morse keys its own QSO generator's text; the others a contest run, a ragchew or QSO's."""
    kind = "qso" if gen == "morse" else ["contest", "ragchew", "qso"][kind_index % 3]
    if kind == "contest":
        return kind, stresstext.contest_text(rng, wpm, target_s)
    if kind == "ragchew":
        return kind, stresstext.ragchew_text(rng, wpm, target_s)
    return kind, stresstext.qso_text(rng, wpm, target_s, qso_list)


def codec_roundtrip(x, rate, pitch, codec, work):
    """x through a low-bitrate codec and back (sox), its delay taken out. Returns samples."""
    src = work / "precodec.wav"
    cwaudio.write_wav(src, x, rate)
    ext, opts = {"mp3-8k": ("mp3", ["-C", "8"]), "gsm": ("gsm", []), "ogg-q-1": ("ogg", ["-C", "-1"])}[codec]
    enc = work / f"coded.{ext}"
    dec = work / "decoded.wav"
    subprocess.run(["sox", str(src)] + opts + [str(enc)], check=True)
    subprocess.run(["sox", str(enc), "-b", "16", "-c", "1", "-r", str(rate), str(dec)], check=True)
    y, r = cwaudio.read_wav(dec)
    assert r == rate
    d = cwaudio.lag(x, y, rate, pitch)
    y = y[d:] if d >= 0 else np.concatenate([np.zeros(-d), y])
    y = y[:len(x)]
    return np.concatenate([y, np.zeros(len(x) - len(y))])


_FLDIGI = threading.local()


def make_one_stress(row, outdir, qso_list, keyers=None):
    setname, gen, wpm, snr, variant, seed = row
    base = name(gen, wpm, snr, variant, seed)
    rng = rng_for("stress", base)
    keyer = None
    if gen == "fldigi":
        keyer = getattr(_FLDIGI, "keyer", None)
        if keyer is None:
            keyer = _FLDIGI.keyer = keyers.get()
    k = seed - 201
    pitch = rng.randint(550, 850)
    rate = STRESS_RATES[(k + len(variant)) % len(STRESS_RATES)]
    codec = "none"
    if variant == "codec":
        codec = CODECS[k % len(CODECS)]
        rate = 11025 if codec.startswith("ogg") else 8000
    lead = round(rng.uniform(3.0, 6.0), 2)
    level = round(rng.uniform(-30.0, -3.0), 1)
    if variant == "level-50":
        level = -50.0
    elif variant == "level0":
        level = 0.0
    elif variant.startswith("hum"):
        level = round(rng.uniform(-30.0, -12.0), 1)
    target = rng.uniform(48.0, 55.0)
    rise = {"soft8ms": 8.0, "hard1ms": 1.0, "clicks": 0.0}.get(variant)
    eff = 0
    if variant == "farnsworth":
        eff = int(round(wpm * rng.uniform(0.45, 0.65)))
    extra_fields = {"eff_wpm": eff, "rise_ms": "" if rise is None else rise, "weight": 1.0,
                    "drift": 0, "hum_hz": 0, "dc": 0, "crashes_per_s": 0, "wpm2": 0, "over2_start_s": "",
                    "pitch2_hz": 0, "told_only": 0}
    with tempfile.TemporaryDirectory(prefix="corpus-") as tmp:
        work = Path(tmp)
        if variant == "answer":
            wpm_b = ANSWER_SPEEDS[k % len(ANSWER_SPEEDS)][1]
            me, you = hamtext.call(rng), hamtext.call(rng)
            text_a = keyable(gen, stresstext.cq_over(rng, me, rng.uniform(8.0, 12.0), wpm))
            text_b = keyable(gen, stresstext.answer_over(rng, me, you, wpm_b, target - hamtext.seconds(text_a, wpm)))
            kind = "cq+answer"
            pitch_b = pitch + rng.choice([-1, 1]) * rng.randint(5, 25)
            wa = work / "a"
            wb = work / "b"
            wa.mkdir()
            wb.mkdir()
            xa, _ = key_clean(gen, text_a, wpm, pitch, rate, wa, 0.0, seed, keyer=keyer)
            xb, _ = key_clean(gen, text_b, wpm_b, pitch_b, rate, wb, 0.0, seed + 500, keyer=keyer)
            ta, fa, _ = cwaudio.trim(xa, rate, pitch)
            tb, fb, _ = cwaudio.trim(xb, rate, pitch_b)
            gain = 10 ** (rng.uniform(-4.0, 4.0) / 20)
            gap = int(rng.uniform(1.2, 2.5) * rate)
            amp_a = cwaudio.marks(ta, rate, pitch)[1]
            amp_b = cwaudio.marks(tb, rate, pitch_b)[1]
            want = np.concatenate([ta / amp_a, np.zeros(gap), tb / amp_b * gain])
            text = text_a + " " + text_b
            over2 = len(ta) + gap + fb
            extra_fields.update(wpm2=wpm_b, pitch2_hz=pitch_b)
        else:
            # Farnsworth keying is filled at its effective speed, so it lasts as long as the rest.
            kind, text = stress_text(rng, gen, k + len(variant), eff or wpm, target, qso_list)
            text = keyable(gen, text)
            want, gen_codec = key_clean(gen, text, wpm, pitch, rate, work, 0.0, seed, rise_ms=rise,
                                        eff_wpm=eff, keyer=keyer, codec="ogg" if gen == "ebook2cw" else None)
            if gen == "ebook2cw" and codec == "none":
                codec = "ogg"  # ebook2cw writes only compressed audio
            count = len(cwaudio.marks(want, rate, pitch)[0])
            if variant in ("weight070", "weight130"):
                w = 0.7 if variant == "weight070" else 1.3
                want = cwaudio.weight(want, rate, pitch, w)
                extra_fields["weight"] = w
            elif variant == "drift20":
                want = cwaudio.drift(want, rate, pitch, 0.2, rng.uniform(0, 2 * math.pi))
                extra_fields["drift"] = 0.2
            if len(cwaudio.marks(want, rate, pitch)[0]) != count:
                raise RuntimeError(f"{base}: re-timing lost marks")
        qsb = {"qsb15slow": (0.1, 15.0), "qsb15fast": (1.0, 15.0)}.get(variant)
        qrm = None
        qrm_fields = {"qrm_offset_hz": 0, "qrm_db": 0, "qrm_wpm": 0, "qrm_start_s": ""}
        if variant.startswith("qrm"):
            offset = rng.choice([-1, 1]) * (100 if variant.startswith("qrm100") else 300)
            qdb = 6.0 if variant.endswith("+6") else -6.0
            qwpm = max(12, min(45, int(round(wpm * rng.uniform(0.7, 1.3)))))
            qkind = ["contest", "ragchew"][k % 2]
            qtarget = (len(want) / rate + lead + 5) * 1.1
            qtext = keyable(gen, (stresstext.contest_text if qkind == "contest" else stresstext.ragchew_text)(rng, qwpm, qtarget))
            qwork = work / "qrm"
            qwork.mkdir()
            qsig, _ = key_clean(gen, qtext, qwpm, pitch + offset, rate, qwork, 0.0, seed + 1000,
                                keyer=keyer, codec="ogg" if gen == "ebook2cw" else None)
            qstart = max(0.5, lead - rng.uniform(1.0, 2.5))
            qrm = (qsig, pitch + offset, qdb, qstart)
            qrm_fields.update(qrm_offset_hz=offset, qrm_db=qdb, qrm_wpm=qwpm)
            extra_fields["told_only"] = 1 if qdb > 0 else 0
        erng = np.random.default_rng(seed * 104729 + wpm)
        extra = None
        if variant.startswith("hum"):
            hz = 50 if variant == "hum50" else 60
            hdb = rng.uniform(0.0, 10.0)
            extra = lambda n: cwaudio.hum(n, rate, hz, hdb, erng)  # noqa: E731
            extra_fields.update(hum_hz=hz, dc=0.05)
        elif variant == "crashes":
            per_s = 0.5
            extra = lambda n: cwaudio.crashes(n, rate, per_s, 6.0, 26.0, erng)  # noqa: E731
            extra_fields["crashes_per_s"] = per_s
        nrng = np.random.default_rng(int.from_bytes(hashlib.sha256(base.encode()).digest()[:8], "little"))
        out, times = cwaudio.mix(want, rate, pitch, snr, nrng, lead, 2.0, level, qsb=qsb, qrm=qrm, extra=extra)
        if extra_fields["dc"]:
            out = out + extra_fields["dc"]
        if variant == "codec":
            out = codec_roundtrip(out, rate, pitch, codec, work)
    cwaudio.write_wav(outdir / f"{base}.wav", out, rate)
    if times["qrm_start_s"] is not None:
        qrm_fields["qrm_start_s"] = f"{times['qrm_start_s']:.3f}"
    if variant == "answer":
        extra_fields["over2_start_s"] = f"{times['signal_start_s'] + (over2 - fa) / rate:.3f}"
    fields = {
        "generator": gen, "wpm": wpm, "pitch_hz": pitch, "snr_db_2500": snr, "variant": variant,
        "seed": seed, "signal_start_s": f"{times['signal_start_s']:.3f}",
        "signal_end_s": f"{times['signal_end_s']:.3f}",
        "quiet_until_s": f"{times['quiet_until_s']:.3f}", "duration_s": f"{times['duration_s']:.3f}",
        "sample_rate": rate, "level_dbfs": level, "jitter": 0.0,
        "qsb_hz": qsb[0] if qsb else 0, "qsb_db": qsb[1] if qsb else 0, **qrm_fields,
        "codec": codec, "set": setname, **extra_fields, "text_kind": kind, "text": text,
    }
    (outdir / f"{base}.txt").write_text("".join(f"{k}={v}\n" for k, v in fields.items()))
    return base, fields


def stress_qsos(outdir):
    """QSO's conversations, generated once and kept beside the set. QSO seeds itself from the
    clock in seconds, so one QSO is asked for a second."""
    src = outdir / "stress-qso-source.txt"
    if not src.exists():
        blocks = []
        for _ in range(45):
            b = subprocess.run(["QSO"], capture_output=True, text=True, check=True).stdout.strip()
            if b not in blocks:
                blocks.append(b)
            time.sleep(1.05)
        src.write_text("\n\n".join(blocks) + "\n")
    return stresstext.qsos(src.read_text())


def build_stress(outdir, jobs, fldigi_lanes):
    """The stress set: the fldigi rows keyed on fldigi_lanes private keyers (threads), the rest
    in a process pool, both at once."""
    outdir.mkdir(parents=True, exist_ok=True)
    plan = design_stress()
    qso_list = stress_qsos(outdir)
    todo = [r for r in plan if not (outdir / (name(*r[1:]) + ".txt")).exists()]
    fl = [r for r in todo if r[1] == "fldigi"]
    rest = [r for r in todo if r[1] != "fldigi"]
    keyers = queue.Queue()
    xvfb = None
    made = []
    if fl:
        display = f":{fldigi_tx.free_display()}"
        xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1)
        work = Path(tempfile.mkdtemp(prefix="velkar-fldigi-tx-"))
        for i in range(fldigi_lanes):
            k = fldigi_tx.Keyer(work / f"k{i}", display, 7700 + i)
            keyers.put(k)
            made.append(k)
    try:
        with cf.ProcessPoolExecutor(max_workers=jobs) as pool, \
                cf.ThreadPoolExecutor(max_workers=max(1, fldigi_lanes)) as threads:
            futs = [pool.submit(make_one_stress, r, outdir, qso_list) for r in rest]
            futs += [threads.submit(make_one_stress, r, outdir, qso_list, keyers) for r in fl]
            for f in cf.as_completed(futs):
                base, _ = f.result()
                print(base, flush=True)
    finally:
        for k in made:
            k.stop()
        if xvfb:
            xvfb.terminate()
            xvfb.wait(5)
    write_index(outdir, plan)
    print(f"stress: {len(plan)} files in {outdir}")


def write_index(outdir, plan):
    rows = []
    for s in plan:
        p = outdir / (name(*s[1:]) + ".txt")
        rows.append(dict(line.split("=", 1) for line in p.read_text().splitlines()))
    keys = list(rows[0].keys())
    with open(outdir / "index.tsv", "w") as f:
        f.write("name\t" + "\t".join(keys) + "\n")
        for s, r in zip(plan, rows):
            f.write(name(*s[1:]) + "\t" + "\t".join(str(r[k]) for k in keys) + "\n")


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
    with cf.ProcessPoolExecutor(max_workers=jobs) as pool:
        futs = {pool.submit(make_one, s, outdir, source): s for s in plan
                if not (outdir / (name(*s[1:]) + ".txt")).exists()}
        for f in cf.as_completed(futs):
            base, _ = f.result()
            print(base, flush=True)
    write_index(outdir, plan)
    print(f"{which}: {len(plan)} files in {outdir}")


def main():
    global KEYGEN
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("outdir", type=Path)
    ap.add_argument("--set", default="all", choices=["main", "quick", "heldout", "stress", "all"])
    ap.add_argument("--keygen", default=str(Path(__file__).resolve().parents[2] / "build" / "velkar-keygen"))
    ap.add_argument("--jobs", type=int, default=6)
    ap.add_argument("--reps", type=int, default=1, help="files a speed x SNR cell for each impaired variant")
    ap.add_argument("--fldigi-lanes", type=int, default=6, help="fldigi transmitters at once (stress set)")
    a = ap.parse_args()
    KEYGEN = a.keygen
    tools = ["ebook2cw", "cw", "sox", "QSO", KEYGEN]
    if a.set in ("stress", "all"):
        tools += ["morseALSA", "fldigi", "Xvfb", "pulseaudio", "parec"]
    for tool in tools:
        if not shutil.which(tool):
            sys.exit(f"make-corpus: {tool} not found (see bench/README.md for the packages)")
    sets = ["quick", "main", "heldout", "stress"] if a.set == "all" else [a.set]
    for s in sets:
        if s == "stress":
            build_stress(a.outdir / s, a.jobs, a.fldigi_lanes)
        else:
            build(s, a.outdir / s, a.jobs, a.reps)


if __name__ == "__main__":
    main()
