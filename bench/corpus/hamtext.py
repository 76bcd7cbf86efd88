#!/usr/bin/python3
"""Ham-like text for the receive corpus: CQ calls, answers, reports, contest exchanges and
ragchew lines, with random call signs, so that no two files key the same words.

Text is upper case, single blanks, only characters every generator in the corpus keys the same
way (A-Z 0-9 / ? . , = and blank). Lengths are counted in Morse units (a dit is one unit, the
word PARIS with its word space is 50) so a file can be filled to a wanted duration.
"""
import random
import sys

# Dit/dah shapes, used only to count units so the text fills a wanted duration.
_SHAPES = {
    "A": ".-", "B": "-...", "C": "-.-.", "D": "-..", "E": ".", "F": "..-.", "G": "--.",
    "H": "....", "I": "..", "J": ".---", "K": "-.-", "L": ".-..", "M": "--", "N": "-.",
    "O": "---", "P": ".--.", "Q": "--.-", "R": ".-.", "S": "...", "T": "-", "U": "..-",
    "V": "...-", "W": ".--", "X": "-..-", "Y": "-.--", "Z": "--..", "0": "-----",
    "1": ".----", "2": "..---", "3": "...--", "4": "....-", "5": ".....", "6": "-....",
    "7": "--...", "8": "---..", "9": "----.", "/": "-..-.", "?": "..--..", ".": ".-.-.-",
    ",": "--..--", "=": "-...-",
}
ALLOWED = set(_SHAPES) | {" "}


def units(text):
    """Length of text in dits at standard spacing (3 between letters, 7 between words)."""
    total = 0
    for w, word in enumerate(text.split()):
        if w:
            total += 7
        for c, ch in enumerate(word):
            if c:
                total += 3
            shape = _SHAPES[ch]
            total += sum(1 if s == "." else 3 for s in shape) + len(shape) - 1
    return total


def shapes(text):
    """The dit/dah shape of every character of text, in order, blanks left out."""
    return [_SHAPES[ch] for ch in text if ch != " "]


def seconds(text, wpm):
    """Keying time of text at wpm (PARIS timing: a dit lasts 1.2 / wpm s)."""
    return units(text) * 1.2 / wpm


_PREFIXES = [
    "K", "W", "N", "AA", "KB", "KD", "WA", "VE", "VA", "G", "M", "2E", "GM", "EI", "F", "DL",
    "DK", "DJ", "PA", "PD", "ON", "OZ", "SM", "LA", "OH", "SP", "OK", "OM", "HA", "YO", "LZ",
    "S5", "9A", "I", "IK", "IZ", "EA", "EB", "CT", "HB9", "OE", "LY", "ES", "YL", "UA", "R",
    "UR", "JA", "JH", "JR", "BV", "HL", "VK", "ZL", "ZS", "PY", "LU", "CE", "XE", "KH6", "KL7",
    "VU", "4X", "SV", "TA", "EA8", "CN", "5B4", "9H",
]
_NAMES = ["BOB", "JIM", "ANN", "JOE", "HANS", "PIET", "JAN", "OLE", "YURI", "KEN", "TOM",
          "SUE", "MIKE", "PAUL", "LUC", "IVO", "RON", "ED", "AL", "TARO", "MARK", "JOSE",
          "PETE", "DAVE", "LARS", "KARL", "ERIK", "RITA", "BEN", "STAN"]
_QTHS = ["DENVER", "BOSTON", "LYON", "UTRECHT", "OSLO", "GRAZ", "BRNO", "TURKU", "PORTO",
         "KOBE", "PERTH", "AUCKLAND", "MUNICH", "GENT", "CORK", "YORK", "RIGA", "BERN", "NEAR " +
         "PARIS", "DALLAS", "OTTAWA", "LIMA", "BASEL", "KIEL", "PADOVA", "SEVILLA"]
_RIGS = ["K3", "KX2", "IC7300", "FT991", "TS590", "FT817", "HOMEBREW", "IC705", "K2", "FT101"]
_ANTS = ["DIPOLE", "VERTICAL", "YAGI", "LOOP", "EFHW", "G5RV", "WIRE", "BEAM", "INV V"]
_WX = ["SUNNY", "CLOUDY", "RAIN", "SNOW", "WINDY", "FOGGY", "COLD", "HOT", "FINE"]


def call(rng):
    """A random call sign, sometimes portable."""
    c = rng.choice(_PREFIXES)
    if not c[-1].isdigit():
        c += str(rng.randint(0, 9))
    c += "".join(rng.choice("ABCDEFGHIJKLMNOPQRSTUVWXYZ") for _ in range(rng.choice([1, 2, 2, 3, 3, 3])))
    r = rng.random()
    if r < 0.07:
        c += "/P"
    elif r < 0.10:
        c += "/M"
    elif r < 0.12:
        c += "/QRP"
    elif r < 0.14:
        c = rng.choice(["DL", "F", "G", "EA", "I", "W6"]) + "/" + c
    return c


def rst(rng):
    return rng.choice(["599", "5NN", "579", "589", "569", "559", "449", "339", "599", "5NN"])


def _lines(rng, me, you):
    """One over of a QSO, a CQ or a contest exchange."""
    kind = rng.choice(["cq", "cq", "answer", "report", "contest", "contest", "rag", "rag", "end",
                       "qrz"])
    if kind == "cq":
        n = rng.choice([2, 3])
        word = rng.choice(["CQ", "CQ", "CQ DX", "CQ TEST", "CQ POTA", "CQ SOTA"])
        return " ".join([word] * n) + " DE " + " ".join([me] * rng.choice([2, 3])) + " " + \
            rng.choice(["K", "AR K", "PSE K", "K"])
    if kind == "answer":
        return f"{you} DE {me} {me} " + rng.choice(["K", "AR", "KN", "PSE K"])
    if kind == "report":
        r = rst(rng)
        return (f"{you} DE {me} " + rng.choice(["GM", "GA", "GE", "TNX FER CALL"]) +
                f" UR RST {r} {r} NAME {rng.choice(_NAMES)} QTH {rng.choice(_QTHS)} HW? {you} DE {me} K")
    if kind == "contest":
        nr = f"{rng.randint(1, 999):03d}"
        if rng.random() < 0.5:
            nr = nr.replace("0", rng.choice(["0", "T"]))
        return f"{you} 5NN {nr} " + rng.choice(["TU", "TU " + me, "", "TEST " + me])
    if kind == "rag":
        return rng.choice([
            f"RIG {rng.choice(_RIGS)} PWR {rng.choice([5, 10, 50, 100, 400])}W ANT {rng.choice(_ANTS)}",
            f"WX {rng.choice(_WX)} TEMP {rng.randint(0, 35)}C",
            f"OP {rng.choice(_NAMES)} AGE {rng.randint(14, 90)} = LIC {rng.randint(1955, 2024)}",
            f"QSL VIA BURO OR LOTW, TNX FER QSO",
            f"UR SIG {rng.choice([3, 4, 5])}/{rng.choice([5, 7, 9])} QSB NOW",
            f"FB OM {rng.choice(_NAMES)} CPY ALL. QTH {rng.choice(_QTHS)} LOC JO{rng.randint(10, 99)}",
        ])
    if kind == "qrz":
        return f"QRZ? DE {me} " + rng.choice(["K", "QRZ?"])
    return f"{you} DE {me} TNX QSO 73 GL " + rng.choice(["CUL", "ES GUD DX", "ES HPE CUAGN"]) + " E E"


def ham_text(rng, wpm, target_s):
    """Overs strung together and cut at a word end so the keying lasts about target_s at wpm."""
    me, you = call(rng), call(rng)
    parts = []
    while seconds(" ".join(parts), wpm) < target_s * 1.5:
        parts.append(_lines(rng, me, you))
        if rng.random() < 0.3:
            me, you = you, me
        if rng.random() < 0.2:
            you = call(rng)
    return _fill(" ".join(parts).split(), wpm, target_s)


def _fill(words, wpm, target_s):
    out = []
    for w in words:
        if out and seconds(" ".join(out + [w]), wpm) > target_s:
            break
        out.append(w)
    return " ".join(out)


def clean(text):
    """Upper case, only keyable characters, single blanks."""
    out = "".join(ch if ch in ALLOWED else " " for ch in text.upper().replace("\n", " "))
    return " ".join(out.split())


def prose_text(rng, wpm, target_s, source):
    """Held-out text: words from another text source (for example QSO's output) from a random
    place, cut at a word end so the keying lasts about target_s."""
    words = clean(source).split()
    if not words:
        raise ValueError("empty text source")
    start = rng.randrange(len(words))
    return _fill((words * 3)[start:], wpm, target_s)


if __name__ == "__main__":
    seed = int(sys.argv[1]) if len(sys.argv) > 1 else 1
    wpm = int(sys.argv[2]) if len(sys.argv) > 2 else 25
    t = ham_text(random.Random(seed), wpm, 40)
    print(f"{seconds(t, wpm):.1f} s: {t}")
