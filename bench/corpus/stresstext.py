#!/usr/bin/python3
"""Text for the stress set, written to look unlike hamtext's: a contest run (a running station's
CQs and exchanges of several contests, cut numbers, repeats and fills), a ragchew (longer overs of
free talk), and whole QSOs from QSO (Debian's morse package), which writes its own.

Only characters every generator of the corpus keys the same way: A-Z 0-9 / ? . , = and blank.
"""
import random

import hamtext

# Exchanges of several contests: each takes the station's own data and gives the words sent.
_SECTIONS = ["CT", "EMA", "ENY", "EPA", "WPA", "NFL", "STX", "SCV", "ORG", "WWA", "MN", "IL",
             "OH", "GA", "ONE", "BC", "QC", "AZ", "CO", "NNJ"]
_STATES = ["MA", "NY", "TX", "CA", "OH", "FL", "WA", "ON", "MI", "VA", "NC", "AZ"]
_FIRST = ["JOHN", "BILL", "DAN", "SUE", "RICK", "AMY", "GARY", "NED", "VIC", "LOU", "KAY",
          "ROB", "TED", "MEG", "SAM", "DOUG", "WALT", "FRAN"]
_SOCIETIES = ["DARC", "ARRL", "RSGB", "REF", "VERON", "URE", "OEVSV", "SRAL", "HQ"]


def _cut(number, rng):
    """A serial as contesters send it: sometimes zero as T and nine as N."""
    s = str(number)
    if rng.random() < 0.4:
        s = s.replace("0", "T")
    if rng.random() < 0.3:
        s = s.replace("9", "N")
    return s


def _exchange(kind, rng, serial):
    if kind == "ww":
        return "5NN " + _cut(rng.choice([14, 15, 16, 20, 25, 3, 4, 5, 8, 28]), rng)
    if kind == "wpx":
        return "5NN " + _cut(serial, rng)
    if kind == "ss":
        return f"{serial} {rng.choice('AQBUMS')} {{me}} {rng.randint(50, 99)} {rng.choice(_SECTIONS)}"
    if kind == "fd":
        return f"{rng.randint(1, 6)}{rng.choice('ABCDE')} {rng.choice(_SECTIONS)}"
    if kind == "naqp":
        return f"{rng.choice(_FIRST)} {rng.choice(_STATES)}"
    if kind == "iaru":
        return "5NN " + rng.choice([_cut(rng.choice([27, 28, 11, 14]), rng), rng.choice(_SOCIETIES)])
    return "5NN " + rng.choice(["KW", "100", "1K", "500", "5TT", "TT"])  # ARRL DX: power


def contest_text(rng, wpm, target_s):
    """A running station's minutes: CQs, calls answered, exchanges, fills and repeats."""
    kind = rng.choice(["ww", "wpx", "ss", "fd", "naqp", "iaru", "dx"])
    me = hamtext.call(rng).split("/")[0]
    serial = rng.randint(1, 1800)
    words = []
    while hamtext.seconds(" ".join(words), wpm) < target_s * 1.5:
        r = rng.random()
        if r < 0.25:
            test = "CQ FD" if kind == "fd" else rng.choice(["CQ TEST", "TEST", "CQ"])
            words += f"{test} {me} {me}".split() + ([rng.choice(["TEST", "K"])] if rng.random() < 0.5 else [])
        you = hamtext.call(rng).split("/")[0]
        if rng.random() < 0.15:
            words += [you[:3] + "?"]
        if rng.random() < 0.1:
            words += ["AGN?"] if rng.random() < 0.5 else ["NR?"]
        exch = _exchange(kind, rng, serial).replace("{me}", me)
        words += [you] + exch.split()
        if rng.random() < 0.2:
            words += exch.split()[-1:]  # the number again, as a fill
        words += rng.choice([["TU"], ["TU", me], ["R", "TU"], ["GL"], ["TU", "QRZ?"], ["EE"]])
        serial += 1
    return hamtext._fill(words, wpm, target_s)


_JOBS = ["RETIRED TEACHER", "NURSE", "TRUCK DRIVER", "ENGINEER AT A MILL", "FARMER", "STUDENT",
         "PILOT", "BAKER", "SHIP RADIO OP", "LIBRARIAN", "DOCTOR", "CARPENTER"]
_PLACES = ["A SMALL TOWN NEAR THE COAST", "THE HILLS", "AN APARTMENT IN TOWN", "A FARM",
           "THE EDGE OF A LAKE", "A VILLAGE", "THE CITY CENTER", "A CABIN IN THE WOODS"]
_THINGS = ["BUILT A NEW KEY FROM BRASS", "PUT UP A LOOP IN THE ATTIC", "FIXED THE OLD RIG",
           "LOST THE BEAM IN A STORM", "STARTED ON 160M", "WORKED MY 100TH COUNTRY",
           "PLAY SOME GUITAR", "GO FISHING ON SUNDAYS", "GROW TOMATOES", "RESTORE OLD RADIOS"]


def ragchew_text(rng, wpm, target_s):
    """Overs of free talk between two stations, the kind a slow evening QSO holds."""
    me, you = hamtext.call(rng), hamtext.call(rng)
    name_me, name_you = rng.choice(hamtext._NAMES), rng.choice(hamtext._NAMES)
    lines = [f"{you} DE {me} GE {name_you} TNX FER THE CALL ="]
    pool = [
        lambda: f"UR RST {hamtext.rst(rng)} HERE IN {rng.choice(hamtext._QTHS)} =",
        lambda: f"NAME HR IS {name_me} {name_me} =",
        lambda: f"I AM A {rng.choice(_JOBS)} AND LIVE IN {rng.choice(_PLACES)} =",
        lambda: f"RIG HR IS {rng.choice(hamtext._RIGS)} AT {rng.choice([5, 20, 50, 100])} WATTS TO A "
                f"{rng.choice(hamtext._ANTS)} UP {rng.randint(8, 60)} FT =",
        lambda: f"WX IS {rng.choice(hamtext._WX)} ES {max(0, rng.randint(-5, 30))} C TODAY =",
        lambda: f"LAST WEEK I {rng.choice(_THINGS)} =",
        lambda: f"BEEN A HAM SINCE {rng.randint(1958, 2022)} ES STILL LOVE CW =",
        lambda: f"THE BAND IS {rng.choice(['GOOD', 'NOISY', 'LONG', 'SHORT', 'FADING'])} TONIGHT =",
        lambda: f"SRI FER QSB {name_you} PSE RPT UR NAME? =",
        lambda: f"I ALSO LIKE TO {rng.choice(_THINGS).split(' ', 1)[1] if rng.random() < 0.5 else 'READ'} =",
        lambda: f"NICE TO MEET U ON THE AIR AGN {name_you} =",
    ]
    words = []
    while hamtext.seconds(" ".join(words), wpm) < target_s * 1.5:
        over = lines + [rng.choice(pool)() for _ in range(rng.randint(3, 5))]
        over.append(rng.choice(["HW CPY?", "SO HW?", "OK?"]) + f" {you} DE {me} KN")
        words += " ".join(over).split()
        me, you = you, me
        name_me, name_you = name_you, name_me
        lines = [f"{you} DE {me} R R FB {name_you} ="]
    return hamtext._fill(words, wpm, target_s)


def qsos(source):
    """The QSOs of QSO's output (blank lines between them), each made one keyable line."""
    out = []
    for block in source.split("\n\n"):
        line = hamtext.clean(block)
        if line:
            out.append(line)
    return out


def qso_text(rng, wpm, target_s, qso_list):
    """Whole QSOs from QSO's output, one after another from a random one, cut at a word end."""
    start = rng.randrange(len(qso_list))
    words = []
    for q in (qso_list * 2)[start:]:
        words += q.split()
        if hamtext.seconds(" ".join(words), wpm) > target_s * 1.2:
            break
    return hamtext._fill(words, wpm, target_s)


def cq_over(rng, me, target_s, wpm):
    """A CQ over, filled to about target_s."""
    words = []
    while hamtext.seconds(" ".join(words), wpm) < target_s:
        words += f"CQ CQ CQ DE {me} {me} {me}".split()
    return " ".join(words + ["K"])


def answer_over(rng, me, you, wpm, target_s):
    """The answer to a CQ: calls, a report, a name and a QTH, then over to the caller."""
    name = rng.choice(hamtext._NAMES)
    r = hamtext.rst(rng)
    words = f"{me} DE {you} GM UR {r} {r} NAME {name} =".split()
    tail = f"HW? {me} DE {you} K".split()
    extra = [f"RIG {rng.choice(hamtext._RIGS)} ANT {rng.choice(hamtext._ANTS)} =",
             f"WX {rng.choice(hamtext._WX)} {rng.randint(0, 30)} C =", "FIRST QSO WITH UR COUNTRY =",
             f"OP {name} HR SINCE {rng.randint(1960, 2020)} ="]
    while hamtext.seconds(" ".join(words + tail), wpm) < target_s:
        words += rng.choice(extra).split()
    return " ".join(words + tail)
