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


def mix(want, rate, pitch, snr_db, rng, lead_s, tail_s, level_dbfs, qsb=None, qrm=None, extra=None):
    """The file: lead_s of noise, the wanted keying (trimmed), tail_s of noise.

    qsb = (hz, depth_db): the wanted signal's gain swings between the stated level and depth_db
    below it, sinusoidally in dB, from a random phase. qrm = (samples, pitch, db, start_s): a
    second clean keying placed from start_s on, its carrier db relative to the wanted one.
    extra(n): samples added before the noise (hum, crashes), scaled to a unit carrier.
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
    if extra:
        sig += extra(n)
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


def _resize_mark(x, s, e, n_new, period, fade, edge):
    """The mark x[s:e] made about n_new samples long, its rise and fall kept: whole tone periods
    repeated or cut in its steady middle, with a crossfade at each splice."""
    length = e - s
    d = n_new - length
    k = int(round(d / period))
    n = int(round(abs(k) * period))
    m = s + length // 2
    w = np.linspace(0.0, 1.0, fade)
    if k > 0:
        # Repeats of a block of whole periods from the steady part, each faded in from the
        # tone's own continuation, so no splice jumps in phase.
        q = max(1, int((length // 2 - edge - fade) / period))
        block_n = int(round(q * period))
        if block_n <= 2 * fade:
            return x[s:e]
        block = x[m - block_n:m].copy()
        block[:fade] = block[:fade] * w + x[m:m + fade] * (1 - w)
        reps = np.tile(block, n // block_n + 2)
        tail = x[m:e].copy()
        tail[:fade] = tail[:fade] * w + reps[n:n + fade] * (1 - w)
        return np.concatenate([x[s:m], reps[:n], tail])
    if k < 0:
        n = min(n, length - 2 * edge - fade)
        n = int(int(n / period) * period)
        if n <= 0:
            return x[s:e]
        tail = x[m + n:e].copy()
        tail[:fade] = tail[:fade] * w + x[m:m + fade] * (1 - w)
        return np.concatenate([x[s:m], tail])
    return x[s:e]


def retime(x, rate, pitch, new_length):
    """Each mark and each space between marks given a new length: new_length(kind, index,
    samples, t) with kind "mark" or "space", t the element's start in seconds. Marks keep the
    generator's own edges (see _resize_mark); spaces gain or lose silence in their middle."""
    ms, _ = marks(x, rate, pitch)
    if not ms:
        return x.copy()
    period = rate / pitch
    fade = max(4, int(0.001 * rate))
    edge = int(0.008 * rate)
    pieces = [x[:ms[0][0]]]
    for i, (s, e) in enumerate(ms):
        pieces.append(_resize_mark(x, s, e, int(round(new_length("mark", i, e - s, s / rate))),
                                   period, fade, edge))
        gap_end = ms[i + 1][0] if i + 1 < len(ms) else len(x)
        gap = x[e:gap_end]
        if i + 1 < len(ms):
            g = len(gap)
            want = max(int(0.004 * rate), int(round(new_length("space", i, g, e / rate))))
            mid = g // 2
            if want > g:
                gap = np.concatenate([gap[:mid], np.zeros(want - g), gap[mid:]])
            elif want < g:
                gap = np.concatenate([gap[:mid - (g - want) // 2], gap[mid + (g - want + 1) // 2:]])
        pieces.append(gap)
    return np.concatenate(pieces)


def unit(x, rate, pitch):
    """The keying's unit in samples: (dit mark + element space) / 2, so a generator's own
    weighting does not move it."""
    ms, _ = marks(x, rate, pitch)
    lengths = np.array([e - s for s, e in ms], dtype=float)
    gaps = np.array([ms[i + 1][0] - ms[i][1] for i in range(len(ms) - 1)], dtype=float)
    dit = np.median(lengths[lengths < 2 * lengths.min()])
    element = np.median(gaps[gaps < 2 * gaps.min()])
    return (dit + element) / 2


def weight(x, rate, pitch, w):
    """Keying weight w: every mark longer by (w - 1) units and the space after it shorter by as
    much, so the characters keep their timing (w = 1 leaves the keying as it is)."""
    u = unit(x, rate, pitch)
    d = (w - 1.0) * u

    def new_length(kind, i, n, t):
        return n + d if kind == "mark" else max(0.15 * u, n - d)
    return retime(x, rate, pitch, new_length)


def drift(x, rate, pitch, depth, phase):
    """The speed swinging sinusoidally by +-depth over the whole keying (one period), as a
    sender speeds up and slows down within an over."""
    ms, _ = marks(x, rate, pitch)
    t0, t1 = ms[0][0] / rate, ms[-1][1] / rate
    span = max(1.0, t1 - t0)

    def new_length(kind, i, n, t):
        return n / (1.0 + depth * math.sin(2 * math.pi * (t - t0) / span + phase))
    return retime(x, rate, pitch, new_length)


def hum(n, rate, hz, db, rng):
    """Mains hum at hz and its harmonics (the fundamental db relative to a unit carrier, each
    harmonic weaker), as a sound card on a ground loop picks it up."""
    t = np.arange(n) / rate
    out = np.zeros(n)
    for k, rel in ((1, 0.0), (2, -6.0), (3, -4.0), (5, -12.0), (7, -18.0)):
        out += 10 ** ((db + rel) / 20) * np.sin(2 * math.pi * hz * k * t + rng.uniform(0, 2 * math.pi))
    return out


def crashes(n, rate, per_s, db_lo, db_hi, rng):
    """Static crashes: bursts of broadband noise at random times (per_s a second on average),
    each rising in under a millisecond and dying away in 2-30 ms, db_lo..db_hi above a unit
    carrier. Some come in quick clusters, as lightning does."""
    out = np.zeros(n)
    t = rng.exponential(1.0 / per_s)
    while t * rate < n:
        count = 1 if rng.random() < 0.6 else rng.integers(2, 5)
        at = t
        for _ in range(count):
            tau = rng.uniform(0.002, 0.03)
            length = int(6 * tau * rate)
            a = int(at * rate)
            if a >= n:
                break
            k = np.arange(min(length, n - a))
            amp = 10 ** (rng.uniform(db_lo, db_hi) / 20)
            out[a:a + len(k)] += amp * rng.normal(0.0, 1.0, len(k)) * np.exp(-k / (tau * rate))
            at += rng.uniform(0.01, 0.15)
        t += rng.exponential(1.0 / per_s)
    return out


def lag(ref, got, rate, pitch, max_s=0.5):
    """How many samples got runs behind ref (a codec's delay), from their envelopes."""
    a = envelope(ref, rate, pitch)
    b = envelope(got[:len(ref)], rate, pitch) if len(got) >= len(ref) else \
        envelope(np.concatenate([got, np.zeros(len(ref) - len(got))]), rate, pitch)
    step = max(1, rate // 2000)
    a, b = a[::step] - a[::step].mean(), b[::step] - b[::step].mean()
    m = int(max_s * rate / step)
    best, best_k = -1e18, 0
    for k in range(-m, m + 1):
        if k >= 0:
            c = float(np.dot(a[:len(a) - k], b[k:]))
        else:
            c = float(np.dot(a[-k:], b[:len(b) + k]))
        if c > best:
            best, best_k = c, k
    return best_k * step
