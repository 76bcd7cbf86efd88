#!/usr/bin/python3
"""What the corpus does to a generator's clean keying after the fact: find its marks, jitter
their lengths, and mix it with fading, a second station and white noise at a stated SNR.

SNR is the power of the carrier while the key is down over the power of the white noise in a
2500 Hz band. A clean file is 16-bit mono WAV holding one tone and silence between marks.
"""
import math
import wave

import numpy as np


def read_wav(path):
    """Samples as floats in [-1, 1) (the first channel) and the sample rate."""
    with wave.open(str(path), "rb") as w:
        rate, ch, width = w.getframerate(), w.getnchannels(), w.getsampwidth()
        raw = w.readframes(w.getnframes())
    if width != 2:
        raise ValueError(f"{path}: only 16-bit WAV is read")
    x = np.frombuffer(raw, dtype="<i2").astype(np.float64) / 32768.0
    return x.reshape(-1, ch)[:, 0].copy(), rate


def write_wav(path, x, rate):
    """x in [-1, 1) written as 16-bit mono WAV."""
    q = np.clip(np.round(x * 32767.0), -32768, 32767).astype("<i2")
    with wave.open(str(path), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(q.tobytes())


def envelope(x, rate, pitch):
    """Mean of |x| over a whole number of pitch periods (about 5 ms), times pi/2: the tone's
    amplitude where it is steady."""
    period = rate / pitch
    n = max(1, int(round(period * max(1, round(0.005 * pitch)))))
    c = np.cumsum(np.concatenate([[0.0], np.abs(x)]))
    mean = (c[n:] - c[:-n]) / n
    out = np.zeros_like(x)
    half = n // 2
    out[half:half + len(mean)] = mean
    return out * (math.pi / 2)


def marks(x, rate, pitch):
    """Key-down periods as (start, end) sample indices: where the envelope is above half the
    tone's amplitude. Also returns that amplitude."""
    env = envelope(x, rate, pitch)
    peak = np.percentile(env[env > 0.1 * env.max()], 90) if env.max() > 0 else 0.0
    if peak <= 0:
        return [], 0.0
    on = env > 0.5 * peak
    d = np.diff(on.astype(np.int8))
    starts = list(np.nonzero(d == 1)[0] + 1)
    ends = list(np.nonzero(d == -1)[0] + 1)
    if on[0]:
        starts.insert(0, 0)
    if on[-1]:
        ends.append(len(x))
    # Bridge dropouts shorter than 2 ms inside a mark (codec artefacts), drop blips under 2 ms.
    out = []
    for s, e in zip(starts, ends):
        if out and s - out[-1][1] < 0.002 * rate:
            out[-1] = (out[-1][0], e)
        else:
            out.append((s, e))
    out = [(s, e) for s, e in out if e - s >= 0.002 * rate]
    amp = float(np.median([np.median(env[s + (e - s) // 4:e - (e - s) // 4 + 1]) for s, e in out]))
    return out, amp


def jitter(x, rate, pitch, sd, rng):
    """Each mark and each space lengthened or shortened by a normal fraction (sd) of its length,
    clipped to +-3 sd. A mark keeps the generator's own rise and fall: whole tone periods are
    repeated or cut in its steady middle, with a 1 ms crossfade at the splice. Spaces gain or
    lose silence in their middle. Returns the new samples."""
    ms, _ = marks(x, rate, pitch)
    if not ms:
        return x.copy()
    period = rate / pitch
    fade = max(4, int(0.001 * rate))
    edge = int(0.008 * rate)
    pieces = [x[:ms[0][0]]]
    for i, (s, e) in enumerate(ms):
        length = e - s
        want = length * float(np.clip(rng.normal(0.0, sd), -3 * sd, 3 * sd))
        k = int(round(want / period))
        n = int(round(abs(k) * period))
        m = s + length // 2
        seg = x[s:e]
        if k > 0 and n + fade < length // 2 - edge // 2:
            dup = x[m - n:m].copy()
            w = np.linspace(0.0, 1.0, fade)
            dup[:fade] = dup[:fade] * w + x[m:m + fade] * (1 - w)
            tail = x[m:e].copy()
            seg = np.concatenate([x[s:m], dup, tail])
        elif k < 0 and n > 0 and length - n > 2 * edge + fade:
            tail = x[m + n:e].copy()
            w = np.linspace(0.0, 1.0, fade)
            tail[:fade] = tail[:fade] * w + x[m:m + fade] * (1 - w)
            seg = np.concatenate([x[s:m], tail])
        pieces.append(seg)
        gap_end = ms[i + 1][0] if i + 1 < len(ms) else len(x)
        gap = x[e:gap_end]
        if i + 1 < len(ms):
            g = len(gap)
            d = int(round(g * float(np.clip(rng.normal(0.0, sd), -3 * sd, 3 * sd))))
            mid = g // 2
            if d > 0:
                gap = np.concatenate([gap[:mid], np.zeros(d), gap[mid:]])
            elif d < 0:
                gap = np.concatenate([gap[:mid], gap[mid - d:]])
        pieces.append(gap)
    return np.concatenate(pieces)


def read_shapes(x, rate, pitch):
    """The dit/dah shapes of clean keying: a mark longer than twice the shortest is a dah, a
    space longer than twice the shortest ends a character. Checks a generator keyed the text."""
    ms, _ = marks(x, rate, pitch)
    if not ms:
        return []
    lengths = [e - s for s, e in ms]
    gaps = [ms[i + 1][0] - ms[i][1] for i in range(len(ms) - 1)]
    dit = min(lengths)
    gap = min(gaps) if gaps else dit
    out, cur = [], ""
    for i, n in enumerate(lengths):
        cur += "-" if n > 2 * dit else "."
        if i == len(gaps) or gaps[i] > 2 * gap:
            out.append(cur)
            cur = ""
    return out


def trim(x, rate, pitch, pad_s=0.03):
    """The clean keying from just before its first mark to just after its last, and the
    offsets (in samples, within the result) of the first mark's start and the last mark's end."""
    ms, _ = marks(x, rate, pitch)
    if not ms:
        raise ValueError("no marks found")
    pad = int(pad_s * rate)
    a = max(0, ms[0][0] - pad)
    b = min(len(x), ms[-1][1] + pad)
    return x[a:b], ms[0][0] - a, ms[-1][1] - a


def mix(want, rate, pitch, snr_db, rng, lead_s, tail_s, level_dbfs, qsb=None, qrm=None):
    """The file: lead_s of noise, the wanted keying (trimmed), tail_s of noise.

    qsb = (hz, depth_db): the wanted signal's gain swings between the stated level and depth_db
    below it, sinusoidally in dB, from a random phase. qrm = (samples, pitch, db, start_s): a
    second clean keying placed from start_s on, its carrier db relative to the wanted one.
    Returns samples and a dict of times.
    """
    w, first, last = trim(want, rate, pitch)
    _, amp = marks(w, rate, pitch)
    lead = int(lead_s * rate)
    n = lead + len(w) + int(tail_s * rate)
    sig = np.zeros(n)
    sig[lead:lead + len(w)] = w / amp
    t = np.arange(n) / rate
    if qsb:
        hz, depth = qsb
        phase = rng.uniform(0, 2 * math.pi)
        gain_db = -depth / 2 * (1 - np.cos(2 * math.pi * hz * t + phase))
        sig *= 10 ** (gain_db / 20)
    qrm_start = None
    if qrm:
        q, qpitch, qdb, qstart = qrm
        qt, qfirst, _ = trim(q, rate, qpitch)
        _, qamp = marks(qt, rate, qpitch)
        at = int(qstart * rate) - qfirst
        seg = qt[max(0, -at):max(0, -at) + n - max(0, at)]
        sig[max(0, at):max(0, at) + len(seg)] += seg / qamp * 10 ** (qdb / 20)
        qrm_start = (max(0, at) + qfirst) / rate
    # Unit carrier amplitude: power 1/2. Noise variance so that its power in 2500 Hz is that
    # power over the SNR; white noise spreads its variance evenly over 0 .. rate/2.
    sigma = math.sqrt(0.5 / 10 ** (snr_db / 10) * (rate / 2) / 2500)
    out = sig + rng.normal(0.0, sigma, n)
    out *= 10 ** (level_dbfs / 20) / np.max(np.abs(out))
    times = {
        "signal_start_s": (lead + first) / rate,
        "signal_end_s": (lead + last) / rate,
        "duration_s": n / rate,
        "qrm_start_s": qrm_start,
    }
    times["quiet_until_s"] = min(times["signal_start_s"], qrm_start if qrm_start else 1e9)
    return out, times
