#!/usr/bin/python3
"""Generates colour/SpectralReferences_data.cpp from the CIE and ASTM reference
tables (CSV) and tools/data/f11_f12_weights.csv.

    /usr/bin/python3 tools/gen_spectral_tables.py [CSV folder] [output file]

The CSV folder defaults to /work/shared/data/colorimetry. The generated file is
committed, so that the build needs no outside file. Every check below must pass
before anything is written.

What it writes:
  - the CIE 1931 2 and CIE 1964 10 degree observers, 360 to 830 nm at 1 nm, the
    values copied as text;
  - D50 and D65 at 1 nm, 360 to 829 nm, divided by 100: four decimals at every
    5 nm from 380 to 700 nm, two decimals elsewhere;
  - 17 spectra at 10 nm, 380 to 730 nm, in the order A, B, C, D55, D75, F1..F12:
    A as the 1 nm CIE definition weighted over a 10 nm triangle (4 decimals), B
    and C as S(l-5)/4 + S(l)/2 + S(l+5)/4 of the 5 nm table (4 decimals), D55
    and D75 as the 10 nm table values (2 decimals), F1..F12 the same 5 nm
    triangle (2 decimals; the nearest value stands in below 380 nm);
  - 19 x 2 weighting sets (illuminant index 0..18, observer 2 then 10), 360 to
    780 nm at 10 nm, three decimals: the ASTM E308 Table 6 sets where they
    exist, F11 and F12 from tools/data, and every other set computed by the
    ASTM E2022 method from 1 nm data. The sets computed for B, F1, F3..F6, F9
    and F10 are scaled so that their sums equal the white point of the same
    illuminant and observer: a perfect reflector then comes out neutral.
"""

import csv
import math
import os
import sys
from decimal import Decimal, ROUND_HALF_UP

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SRC = sys.argv[1] if len(sys.argv) > 1 else "/work/shared/data/colorimetry"
OUT = sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "colour", "SpectralReferences_data.cpp")

NAMES = ["D50", "D55", "D65", "D75", "A", "B", "C", "F1", "F2", "F3", "F4", "F5", "F6",
         "F7", "F8", "F9", "F10", "F11", "F12"]

# The reference whites (X, Z; Y = 100), 2 and 10 degree, by illuminant index.
WHITES = {
    "D50": ((96.422, 82.521), (96.720, 81.427)),
    "D55": ((95.682, 92.149), (95.799, 90.926)),
    "D65": ((95.047, 108.883), (94.811, 107.304)),
    "D75": ((94.972, 122.638), (94.416, 120.641)),
    "A": ((109.850, 35.585), (111.144, 35.200)),
    "B": ((99.0927, 85.3133), (99.1778, 84.3493)),
    "C": ((98.074, 118.232), (97.285, 116.145)),
    "F1": ((92.8336, 103.6647), (94.7913, 103.1914)),
    "F2": ((99.186, 67.393), (103.279, 69.027)),
    "F3": ((103.7535, 49.8605), (108.9683, 51.9648)),
    "F4": ((109.1473, 38.8133), (114.9613, 40.9633)),
    "F5": ((90.872, 98.7229), (93.3686, 98.6363)),
    "F6": ((97.3091, 60.1905), (102.1481, 62.0736)),
    "F7": ((95.041, 108.747), (95.792, 107.686)),
    "F8": ((96.414, 82.338), (97.109, 81.133)),
    "F9": ((100.3648, 67.8683), (102.1163, 67.8256)),
    "F10": ((96.1735, 81.7123), (99.0012, 83.134)),
    "F11": ((100.728, 71.299), (103.102, 72.111)),
    "F12": ((107.647, 35.370), (111.261, 36.305)),
}

# The published sums of the F8 sets (Wx, Wy, Wz), 2 and 10 degree.
F8_SUMS = ((96.411, 99.998, 82.336), (97.108, 100.000, 81.135))
# The published sums of the F11 and F12 sets.
OWN_SUMS = {("F11", 2): (100.728, 100.000, 71.299), ("F11", 10): (103.100, 100.001, 72.111),
            ("F12", 2): (107.644, 100.001, 35.369), ("F12", 10): (111.260, 100.002, 36.306)}

# Ten-nm spectrum values given as such for F1 and F12 at 380, 390, 400 nm.
F_FIXED = {"F1": (1.17, 2.9, 8.35), "F12": (0.75, 0.44, 3.81)}

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def read_csv(name):
    with open(os.path.join(SRC, name), newline="") as f:
        rows = list(csv.reader(f))
    return rows[0], rows[1:]


def rnd(x, places):
    """Decimal rounding of a value (half away from zero, as printed tables round)."""
    q = Decimal(1).scaleb(-places)
    return Decimal(repr(x) if isinstance(x, float) else str(x)).quantize(q, rounding=ROUND_HALF_UP)


def fmt(d):
    """A decimal as a float literal."""
    s = format(d, "f")
    if "." not in s and "e" not in s.lower():
        s += ".0"
    if s in ("-0.000", "-0.00", "-0.0000"):
        s = s[1:]
    return s + "f"


# ------------------------------------------------------------------ observers
def read_cmf(name):
    _, rows = read_csv(name)
    wl = [int(r[0]) for r in rows]
    check(wl == list(range(360, 831)), name + ": 360..830 at 1 nm")
    return {int(r[0]): r[1:4] for r in rows}


cmf_text = {2: read_cmf("cie1931_2deg_cmf_1nm.csv"), 10: read_cmf("cie1964_10deg_cmf_1nm.csv")}
cmf = {o: {l: tuple(float(v) for v in t) for l, t in cmf_text[o].items()} for o in cmf_text}
check(cmf_text[2][555][1].rstrip("0").rstrip(".") == "1", "ybar(555) = 1")
check(float(cmf_text[10][557][1]) == 1.0, "ybar10(557) = 1")
for o, sums in ((2, (106.865, 106.857, 106.892)), (10, (116.649, 116.662, 116.674))):
    for c in range(3):
        check(abs(sum(cmf[o][l][c] for l in range(360, 831)) - sums[c]) < 0.0006, "CMF sums %d %d" % (o, c))


# ------------------------------------------------------------------ spectra
def read_1nm(name):
    _, rows = read_csv(name)
    return {int(r[0]): float(r[1]) for r in rows}


d50 = read_1nm("cie_illuminant_d50_1nm.csv")
d65 = read_1nm("cie_illuminant_d65_1nm.csv")
a1nm_table = read_1nm("cie_illuminant_a_1nm.csv")

hdr5, rows5 = read_csv("cie_illuminants_5nm.csv")
five = {n: {} for n in hdr5[1:]}
for r in rows5:
    for n, v in zip(hdr5[1:], r[1:]):
        if v != "":
            five[n][int(r[0])] = float(v)
hdrF, rowsF = read_csv("cie_fl_illuminants.csv")
for n in hdrF[1:]:
    five["F" + n[2:]] = {}
for r in rowsF:
    for n, v in zip(hdrF[1:], r[1:]):
        five["F" + n[2:]][int(r[0])] = float(v)


def daylight_1nm(s):
    out = []
    for l in range(360, 830):
        if 380 <= l <= 700 and l % 5 == 0:
            out.append(rnd(Decimal(repr(s[l])) / 100, 4))
        else:
            out.append(rnd(Decimal(repr(s[l])) / 100, 2))
    return out


d50_1nm = daylight_1nm(d50)
d65_1nm = daylight_1nm(d65)
check(d65_1nm[560 - 360] == Decimal("1.0000"), "D65 1nm at 560 is 1")
check(d65_1nm[380 - 360] == Decimal("0.4998"), "D65 1nm at 380")
check(d65_1nm[400 - 360] == Decimal("0.8275"), "D65 1nm at 400")
check(d50_1nm[380 - 360] == Decimal("0.2449"), "D50 1nm at 380")
check(d50_1nm[400 - 360] == Decimal("0.4931"), "D50 1nm at 400")


def planck_a(l):
    c = 1.435e7
    return 100.0 * (560.0 / l) ** 5 * (math.exp(c / (2848.0 * 560.0)) - 1.0) / (math.exp(c / (2848.0 * l)) - 1.0)


# The 1 nm CIE table of A is its defining formula to six significant digits; the
# 10 nm values are summed from the table (the formula itself gives 100.0079 at
# 560 nm instead of 100.0080).
check(all(abs(a1nm_table[l] / planck_a(l) - 1) < 1e-5 for l in range(300, 831)), "A table against its formula")


def five_nm_triangle(s, l):
    def at(x):
        if x in s:
            return s[x]
        keys = sorted(s)
        return s[keys[0]] if x < keys[0] else s[keys[-1]]
    return at(l - 5) / 4 + at(l) / 2 + at(l + 5) / 4


spectra10 = []  # (name, 36 decimals)
tenA = [rnd(sum((10 - abs(k)) * a1nm_table[l + k] for k in range(-9, 10)) / 100.0, 4) for l in range(380, 731, 10)]
check(tenA[0] == Decimal("9.8212"), "A10 at 380: %s" % tenA[0])
check(tenA[18] == Decimal("100.0080"), "A10 at 560: %s" % tenA[18])
check(tenA[35] == Decimal("216.1025"), "A10 at 730: %s" % tenA[35])
spectra10.append(("A", tenA))
for n in ("B", "C"):
    spectra10.append((n, [rnd(five_nm_triangle(five[n], l), 4) for l in range(380, 731, 10)]))
for n in ("D55", "D75"):
    spectra10.append((n, [rnd(Decimal(repr(five[n][l])), 2) for l in range(380, 731, 10)]))
for i in range(1, 13):
    n = "F%d" % i
    vals = [rnd(five_nm_triangle(five[n], l), 2) for l in range(380, 731, 10)]
    for k, v in enumerate(F_FIXED.get(n, ())):
        vals[k] = rnd(v, 2)
    spectra10.append((n, vals))
sp = dict(spectra10)
check([str(v) for v in sp["B"][:3]] == ["22.6125", "31.4075", "41.3500"], "B at 380..400: %s" % sp["B"][:3])
check([str(v) for v in sp["C"][:3]] == ["33.3550", "47.4725", "63.3950"], "C at 380..400: %s" % sp["C"][:3])
check([str(v) for v in sp["D55"][:3]] == ["32.58", "38.09", "60.95"], "D55 at 380..400")
check([str(v) for v in sp["D75"][:3]] == ["66.70", "69.96", "101.93"], "D75 at 380..400")


# ------------------------------------------------------------------ E2022 weights
def lagrange(nodes, x):
    """Lagrange coefficients of the nodes at x."""
    out = []
    for j, xj in enumerate(nodes):
        c = 1.0
        for m, xm in enumerate(nodes):
            if m != j:
                c *= (x - xm) / (xj - xm)
        out.append(c)
    return out


def coefficients(l):
    """(node index, coefficient) pairs of the 10 nm interpolant at l nm."""
    if l >= 780:
        return [(42, 1.0)]
    if (l - 360) % 10 == 0:
        return [((l - 360) // 10, 1.0)]
    i = (l - 360) // 10
    if i == 0:
        idx = [0, 1, 2]
    elif i == 41:
        idx = [40, 41, 42]
    else:
        idx = [i - 1, i, i + 1, i + 2]
    return list(zip(idx, lagrange([360 + 10 * j for j in idx], l)))


def e2022(s1nm, obs):
    """Weighting factors (43 x 3, unrounded) of a 1 nm spectrum (dict 360..830)."""
    k = 100.0 / sum(s1nm[l] * cmf[obs][l][1] for l in range(360, 831))
    w = [[0.0, 0.0, 0.0] for _ in range(43)]
    for l in range(360, 831):
        for j, c in coefficients(l):
            for ch in range(3):
                w[j][ch] += k * s1nm[l] * cmf[obs][l][ch] * c
    return w


def sprague_1nm(s5):
    """A 5 nm spectrum interpolated to 1 nm over 360..830 (Sprague inside the
    table, the nearest value outside it)."""
    keys = sorted(s5)
    lo, hi = keys[0], keys[-1]
    ys = [s5[k] for k in keys]
    # Sprague's end extensions.
    ext_lo = [(884 * ys[0] - 1960 * ys[1] + 3033 * ys[2] - 2648 * ys[3] + 1080 * ys[4] - 180 * ys[5]) / 209,
              (508 * ys[0] - 540 * ys[1] + 488 * ys[2] - 367 * ys[3] + 144 * ys[4] - 24 * ys[5]) / 209]
    ext_hi = [(-24 * ys[-6] + 144 * ys[-5] - 367 * ys[-4] + 488 * ys[-3] - 540 * ys[-2] + 508 * ys[-1]) / 209,
              (-180 * ys[-6] + 1080 * ys[-5] - 2648 * ys[-4] + 3033 * ys[-3] - 1960 * ys[-2] + 884 * ys[-1]) / 209]
    y = [ext_lo[0], ext_lo[1]] + ys + [ext_hi[0], ext_hi[1]]
    out = {}
    for l in range(360, 831):
        if l <= lo:
            out[l] = s5[lo]
            continue
        if l >= hi:
            out[l] = s5[hi]
            continue
        i = (l - lo) // 5
        x = (l - lo - 5 * i) / 5.0
        if x == 0:
            out[l] = ys[i]
            continue
        f = y[i:i + 6]  # y[i] in the extended list is ys[i-2]
        a0 = f[2]
        a1 = (2 * f[0] - 16 * f[1] + 16 * f[3] - 2 * f[4]) / 24
        a2 = (-f[0] + 16 * f[1] - 30 * f[2] + 16 * f[3] - f[4]) / 24
        a3 = (-9 * f[0] + 39 * f[1] - 70 * f[2] + 66 * f[3] - 33 * f[4] + 7 * f[5]) / 24
        a4 = (13 * f[0] - 64 * f[1] + 126 * f[2] - 124 * f[3] + 61 * f[4] - 12 * f[5]) / 24
        a5 = (-5 * f[0] + 25 * f[1] - 50 * f[2] + 50 * f[3] - 25 * f[4] + 5 * f[5]) / 24
        out[l] = a0 + a1 * x + a2 * x ** 2 + a3 * x ** 3 + a4 * x ** 4 + a5 * x ** 5
    return out


def linear_1nm(s5):
    keys = sorted(s5)
    lo, hi = keys[0], keys[-1]
    out = {}
    for l in range(360, 831):
        if l <= lo:
            out[l] = s5[lo]
        elif l >= hi:
            out[l] = s5[hi]
        else:
            i = lo + 5 * ((l - lo) // 5)
            t = (l - i) / 5.0
            out[l] = s5[i] + (s5[i + 5 if i + 5 <= hi else i] - s5[i]) * t if t else s5[i]
    return out


def extend_1nm(s):
    return {l: s[l] if l in s else s[max(k for k in s if k <= l) if l > min(s) else min(s)] for l in range(360, 831)}


def rounded(w):
    return [[rnd(v, 3) for v in row] for row in w]


def rounded_to_sums(w, target):
    """Rounds to three decimals, then moves the sum of each column onto its
    target (rounded) by steps of 0.001 on the rows that rounding moved most."""
    out = rounded(w)
    step = Decimal("0.001")
    for c in range(3):
        miss = int((rnd(target[c], 3) - sum(r[c] for r in out)) / step)
        order = sorted(range(len(w)), key=lambda j: (Decimal(repr(w[j][c])) - out[j][c]) * (1 if miss > 0 else -1),
                       reverse=True)
        for j in order[:abs(miss)]:
            out[j][c] += step if miss > 0 else -step
    return out


def sums(wr):
    return tuple(float(sum(row[c] for row in wr)) for c in range(3))


def read_astm(name, obs):
    _, rows = read_csv("astm_e308_corrected_%s_%d.csv" % (name, obs))
    check([int(r[0]) for r in rows] == list(range(360, 781, 10)), "ASTM %s %d grid" % (name, obs))
    return [[Decimal(v) for v in r[1:4]] for r in rows]


# The method, checked first against the ASTM sets it must reproduce.
for name, s in (("A", a1nm_table), ("D65", d65)):
    for obs in (2, 10):
        mine = rounded(e2022(extend_1nm(s), obs))
        astm = read_astm(name, obs)
        worst = max(abs(mine[j][c] - astm[j][c]) for j in range(43) for c in range(3))
        check(worst <= Decimal("0.001"), "E2022 %s %d reproduces ASTM (worst %s)" % (name, obs, worst))

own = {}
with open(os.path.join(HERE, "data", "f11_f12_weights.csv"), newline="") as f:
    rows = list(csv.reader(f))[1:]
check([int(r[0]) for r in rows] == list(range(360, 781, 10)), "F11/F12 grid")
for col, key in enumerate((("F11", 2), ("F11", 10), ("F12", 2), ("F12", 10))):
    own[key] = [[Decimal(r[1 + 3 * col + c]) for c in range(3)] for r in rows]

ASTM_SETS = {"D50", "D55", "D65", "D75", "A", "C", "F2", "F7"}
weights = {}
report = []
for name in NAMES:
    for oi, obs in enumerate((2, 10)):
        wx, wz = WHITES[name][oi]
        if name in ASTM_SETS:
            w = read_astm(name, obs)
            how = "ASTM E308"
        elif name in ("F11", "F12"):
            w = own[(name, obs)]
            how = "own table"
            got = sums(w)
            check(all(abs(got[c] - OWN_SUMS[(name, obs)][c]) < 0.0005 for c in range(3)),
                  "%s %d sums %s" % (name, obs, got))
        elif name == "F8":
            w = rounded(e2022(linear_1nm(five["F8"]), obs))
            how = "E2022"
            got = sums(w)
            check(all(abs(got[c] - F8_SUMS[oi][c]) <= 0.01 for c in range(3)), "F8 %d sums %s" % (obs, got))
        else:
            # Smooth B is interpolated to 1 nm by Sprague, the line spectra of
            # the lamps linearly.
            s1 = sprague_1nm(five[name]) if name == "B" else linear_1nm(five[name])
            raw = e2022(s1, obs)
            before = tuple(sum(r[c] for r in raw) for c in range(3))
            target = (wx, 100.0, wz)
            raw = [[r[c] * target[c] / before[c] for c in range(3)] for r in raw]
            w = rounded_to_sums(raw, target)
            how = "E2022, scaled from sums %.3f %.3f %.3f" % before
        got = sums(w)
        check(abs(got[1] - 100.0) <= 0.0031, "%s %d Wy sum %.4f" % (name, obs, got[1]))
        check(abs(got[0] - wx) <= 0.01 and abs(got[2] - wz) <= 0.01,
              "%s %d sums %.3f %.3f against white %.4f %.4f" % (name, obs, got[0], got[2], wx, wz))
        weights[(name, obs)] = w
        report.append("%-4s %2d  %-40s sums %8.3f %8.3f %8.3f  white %9.4f %9.4f" % (name, obs, how, got[0], got[1], got[2], wx, wz))

astmA = weights[("A", 2)]
check([str(r[0]) for r in astmA[:12]] ==
      "0.000 0.000 0.001 0.005 0.017 0.070 0.272 0.644 0.924 1.036 1.017 0.779".split(), "A 2 Wx check row")
check([str(r[2]) for r in astmA[:12]] ==
      "0.000 0.001 0.005 0.021 0.083 0.333 1.309 3.144 4.635 5.461 5.838 5.128".split(), "A 2 Wz check row")

print("\n".join(report))
if failures:
    print("\nchecks failed:\n  " + "\n  ".join(failures))
    sys.exit(1)

# ------------------------------------------------------------------ output
lines = []
w = lines.append
w("// Generated by tools/gen_spectral_tables.py from the CIE and ASTM reference")
w("// tables; do not edit. Run the script again to change it.")
w("")
w('#include "colour/SpectralReferences_data.h"')
w("")
w("namespace colour::spectraldata {")
w("")


def emit_rows(name, rows, per_line):
    w("const float %s = {" % name)
    for row in rows:
        w("    {" + ", ".join(row) + "},")
    w("};")
    w("")


for obs, cname in ((2, "kCIE1931"), (10, "kCIE1964")):
    emit_rows("%s[471][3]" % cname,
              [[t + "f" for t in cmf_text[obs][l]] for l in range(360, 831)], 1)


def emit_flat(name, vals, per_line=8):
    w("const float %s = {" % name)
    for i in range(0, len(vals), per_line):
        w("    " + ", ".join(fmt(v) for v in vals[i:i + per_line]) + ",")
    w("};")
    w("")


emit_flat("kD50Spectrum1nm[470]", d50_1nm)
emit_flat("kD65Spectrum1nm[470]", d65_1nm)

w("// A, B, C, D55, D75, F1 to F12; 380 to 730 nm at 10 nm.")
w("const float kIlluminantSpectra[17][36] = {")
for name, vals in spectra10:
    w("    // " + name)
    w("    {")
    for i in range(0, 36, 9):
        w("        " + ", ".join(fmt(v) for v in vals[i:i + 9]) + ",")
    w("    },")
w("};")
w("")

w("// By illuminant index (D50, D55, D65, D75, A, B, C, F1 to F12), then observer")
w("// (2, 10); 43 rows from 360 to 780 nm at 10 nm of Wx, Wy, Wz.")
w("const float kWeightingSets[19][2][43][3] = {")
for name in NAMES:
    w("    { // " + name)
    for obs in (2, 10):
        w("        { // %d degree" % obs)
        for row in weights[(name, obs)]:
            w("            {" + ", ".join(fmt(v) for v in row) + "},")
        w("        },")
    w("    },")
w("};")
w("")
w("} // namespace colour::spectraldata")

with open(OUT, "w") as f:
    f.write("\n".join(lines) + "\n")
print("wrote", OUT)
