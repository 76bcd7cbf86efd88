#!/usr/bin/python3
"""Character error rate of decoded text against the corpus sidecars, as tables by SNR column
and by speed row.

  score.py DIR... [--decoder fldigi] [--settings blind,told] [--markdown] [--annotate]

For every <name>.txt the decoder's output is <name>.<decoder>-<setting>.txt. Both texts are
upper-cased and their runs of white space made one blank; CER = edit distance / reference
length, blanks counted, pooled over the files of a cell (sum of distances over sum of lengths).
The pooled rows leave out the files with a neighbour stronger than the wanted station (qrm+3,
or told_only=1 in the sidecar), which only the told setting is asked to read.
--annotate also writes the decoded text, made one line as scored here, into each sidecar as
<decoder>_<setting>= lines, for runners that read everything from the sidecar.
"""
import argparse
import json
import re
from collections import defaultdict
from pathlib import Path

# The main set's variants in their order; other sets' variants follow in name order.
ORDER = ("plain", "jitter10", "qsb12", "qrm-6", "qrm+3")


def norm(text):
    return " ".join(text.upper().split())


def norm_decoded(text):
    """A decoder's text as one line to hold against the reference: a prosign printed in angle
    brackets counts as the one character it was keyed as (the double dash as "=", any other as
    "*"), and UTF-8 read as Latin-1 is read again."""
    try:
        text = text.encode("latin-1").decode("utf-8")
    except (UnicodeEncodeError, UnicodeDecodeError):
        pass
    text = re.sub(r"<BT>", "=", text.upper())
    text = re.sub(r"<[A-Z]{2,3}>", "*", text)
    return norm(text)


def edit_distance(a, b):
    row = list(range(len(b) + 1))
    for i in range(1, len(a) + 1):
        diag, row[0] = row[0], i
        for j in range(1, len(b) + 1):
            up = row[j]
            row[j] = min(row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] != b[j - 1]))
            diag = up
    return row[-1]


def load(dirs, decoder, settings):
    """One record per file and setting that has output."""
    out = []
    for d in dirs:
        timing = {}
        tf = d / f"{decoder}-timing.jsonl"
        if tf.exists():
            for line in tf.read_text().splitlines():
                r = json.loads(line)
                timing[r["name"]] = r
        for side in sorted(d.glob("*.txt")):
            if "." in side.stem:
                continue
            meta = dict(l.split("=", 1) for l in side.read_text().splitlines() if "=" in l)
            if "text" not in meta:
                continue
            ref = norm(meta["text"])
            for s in settings:
                dec = side.with_name(f"{side.stem}.{decoder}-{s}.txt")
                if not dec.exists():
                    continue
                hyp = norm_decoded(dec.read_text(encoding="utf-8", errors="replace"))
                early = None
                if side.stem in timing:
                    quiet = float(meta["quiet_until_s"])
                    early = sum(len(c.strip()) for t, c in timing[side.stem]["chunks"][s] if t < quiet)
                out.append({"setting": s, "name": side.stem, "gen": meta["generator"],
                            "wpm": int(meta["wpm"]), "snr": int(meta["snr_db_2500"]),
                            "variant": meta["variant"], "ref": len(ref),
                            "told_only": meta["variant"] == "qrm+3" or meta.get("told_only") == "1",
                            "dist": edit_distance(ref, hyp),
                            "dist_noblank": edit_distance(ref.replace(" ", ""), hyp.replace(" ", "")),
                            "ref_noblank": len(ref.replace(" ", "")), "early": early})
    return out


def annotate(dirs, decoder, settings):
    for d in dirs:
        for side in sorted(d.glob("*.txt")):
            if "." in side.stem:
                continue
            lines = [l for l in side.read_text().splitlines()
                     if not any(l.startswith(f"{decoder}_{s}=") for s in settings)]
            for s in settings:
                dec = side.with_name(f"{side.stem}.{decoder}-{s}.txt")
                if dec.exists():
                    text = norm_decoded(dec.read_text(encoding="utf-8", errors="replace"))
                    lines.append(f"{decoder}_{s}={text}")
            side.write_text("\n".join(lines) + "\n")


def cer(rows, key="dist", ref="ref"):
    n = sum(r[ref] for r in rows)
    return 100.0 * sum(r[key] for r in rows) / n if n else None


def fmt(v, files):
    return "   -  " if v is None else f"{v:5.1f} " if files else "   -  "


def table(title, rows, row_keys, row_of, md):
    cols = sorted({r["snr"] for r in rows}, reverse=True)
    head = f"{title:<18}" + "".join(f"{c:+6d}" for c in cols) + "   all  files"
    lines = [head]
    for rk in row_keys:
        sel = [r for r in rows if row_of(r) == rk]
        cells = "".join(fmt(cer([r for r in sel if r["snr"] == c]), [r for r in sel if r["snr"] == c])
                        for c in cols)
        lines.append(f"{str(rk):<18}" + cells + fmt(cer(sel), sel) + f"{len(sel):6d}")
    if md:
        out = ["| " + " | ".join([title] + [f"{c:+d} dB" for c in cols] + ["all", "files"]) + " |",
               "|" + "---|" * (len(cols) + 3)]
        for line, rk in zip(lines[1:], row_keys):
            parts = line[18:].split()
            out.append("| " + " | ".join([str(rk)] + parts) + " |")
        return "\n".join(out)
    return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("dirs", nargs="+", type=Path)
    ap.add_argument("--decoder", default="fldigi")
    ap.add_argument("--settings", default="blind,told")
    ap.add_argument("--markdown", action="store_true")
    ap.add_argument("--annotate", action="store_true")
    a = ap.parse_args()
    if a.annotate:
        annotate(a.dirs, a.decoder, a.settings.split(","))
    rows = load(a.dirs, a.decoder, a.settings.split(","))
    for s in a.settings.split(","):
        mine = [r for r in rows if r["setting"] == s]
        if not mine:
            continue
        pooled = [r for r in mine if not r["told_only"]]
        print(f"\n## {a.decoder} {s}: CER % (blanks counted), pooled, by SNR in 2500 Hz\n")
        seen = {r["variant"] for r in (mine if s == "told" else pooled)}
        variants = [v for v in ORDER if v in seen] + sorted(seen - set(ORDER))
        both = [dict(r, row="pooled") for r in pooled] + [dict(r, row=r["variant"]) for r in mine]
        print(table("variant", both, ["pooled"] + variants, lambda r: r["row"], a.markdown))
        print()
        print(table("wpm (pooled)", pooled, sorted({r["wpm"] for r in pooled}), lambda r: r["wpm"], a.markdown))
        print()
        gens = sorted({r["gen"] for r in pooled})
        print(table("generator", pooled, gens, lambda r: r["gen"], a.markdown))
        nb = cer(pooled, "dist_noblank", "ref_noblank")
        print(f"\npooled CER {cer(pooled):.1f} % ({len(pooled)} files); without blanks {nb:.1f} %")
        early = [r["early"] for r in mine if r["early"] is not None]
        if early:
            zero = sum(1 for e in early if e == 0)
            print(f"characters printed before the signal starts: 0 in {zero} of {len(early)} files "
                  f"({100.0 * zero / len(early):.0f} %), {sum(early)} in all")


if __name__ == "__main__":
    main()
