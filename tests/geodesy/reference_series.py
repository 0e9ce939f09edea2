#!/usr/bin/env python3
"""Independent transcription of quorlin2's Gauss-Krueger series, in plain Python floats
(IEEE doubles, the C library's sin, cos, tan and sqrt), used to produce the printed
coordinates that tests/geodesy/projection_test.cpp expects. Run: python3 reference_series.py"""
import math

PI = 3.141592653589793

def pw(x):
    x2 = x * x
    x4 = x2 * x2
    return {2: x2, 3: x * x2, 4: x4, 5: x * x4, 6: x2 * x4, 7: (x * x2) * x4, 8: x4 * x4}

def terms(a, F, phi):
    s = math.sqrt((F + F) - 1)
    e = s / F
    e1 = s / (F - 1)
    c = (F * a) / (F - 1)
    p = math.cos(phi) * e1
    V = math.sqrt(p * p + 1)
    N = c / V
    return a, e, e1, N

def arc(a, e, phi):
    E = [None, e * e]
    for k in range(2, 9):
        E.append(E[k - 1] * E[1])
    E2, E4, E6, E8, E10, E12, E14, E16 = E[1:]
    K = (1 - E2) * a
    def s(seq):
        total = seq[0]
        for t in seq[1:]:
            total = total + t
        return total
    A0 = s([1, (3 * E2) / 4, (45 * E4) / 64, (175 * E6) / 256, (11025 * E8) / 16384,
            (43659 * E10) / 65536, (693693 * E12) / 1048576, (19324305 * E14) / 29360128,
            (4927697775 * E16) / 7516192768])
    A2 = s([(3 * E2) / 4, (15 * E4) / 16, (525 * E6) / 512, (2205 * E8) / 2048,
            (72765 * E10) / 65536, (297297 * E12) / 262144, (135270135 * E14) / 117440512,
            (547521975 * E16) / 469762048])
    A4 = s([(15 * E4) / 64, (105 * E6) / 256, (2205 * E8) / 4096, (10395 * E10) / 16384,
            (1486485 * E12) / 2097152, (45090045 * E14) / 58720256, (766530765 * E16) / 939524096])
    A6 = s([(35 * E6) / 512, (315 * E8) / 2048, (31185 * E10) / 131072, (165165 * E12) / 524288,
            (45090045 * E14) / 117440512, (209053845 * E16) / 469762048])
    A8 = s([(315 * E8) / 16384, (3465 * E10) / 65536, (99099 * E12) / 1048576,
            (4099095 * E14) / 29360128, (348423075 * E16) / 1879048192])
    A10 = s([(693 * E10) / 131072, (9009 * E12) / 524288, (4099095 * E14) / 117440512,
             (26801775 * E16) / 469762048])
    A12 = s([(3003 * E12) / 2097152, (315315 * E14) / 58720256, (11486475 * E16) / 939524096])
    A14 = s([(45045 * E14) / 117440512, (765765 * E16) / 469762048])
    A16 = (765765 * E16) / 7516192768
    T0 = (A0 * K) * phi
    T2 = math.sin(phi + phi) * ((A2 * -0.5) * K)
    T4 = math.sin(phi * 4) * ((A4 * 0.25) * K)
    T6 = math.sin(phi * 6) * ((A6 / -6) * K)
    T8 = math.sin(phi * 8) * ((A8 * 0.125) * K)
    T10 = math.sin(phi * 10) * ((A10 / -10) * K)
    T12 = math.sin(phi * 12) * ((A12 / 12) * K)
    T14 = math.sin(phi * 14) * ((A14 / -14) * K)
    T16 = math.sin(phi * 16) * ((A16 * 0.0625) * K)
    return (((((((T2 + T0) + T4) + T6) + T8) + T10) + T12) + T14) + T16

def angle(d, m, s):
    return (((float(60 * m) + s) / 3600 * PI) + PI * float(d)) / 180

def project(origin, m0, a, F, lat_deg, lon_deg):
    phi = (lat_deg * PI) / 180
    lam = (lon_deg * PI) / 180
    lam0 = angle(*origin[:3])
    _, e, e1, N = terms(a, F, phi)
    phi0 = angle(*origin[3:])
    S0 = arc(a, e, phi0)
    S = arc(a, e, phi)
    t = math.tan(phi)
    c = math.cos(phi)
    p = e1 * c
    n2 = p * p
    dl = lam - lam0
    T, C, L = pw(t), pw(c), pw(dl)
    P4 = ((5 - t * t) + n2 * 9) + (n2 * 4) * n2
    X4 = (P4 * ((C[4] * (N / 24)) * t)) * L[4]
    X2 = ((((N * 0.5) * C[2]) * t) * dl) * dl
    P6 = ((((t * 58) * t - 61) - T[4]) - n2 * 270) + ((t * 330) * t) * n2
    X6 = (P6 * (((N / 720) * C[6]) * t)) * L[6]
    P8 = (((t * 3111) * t - 1385) - T[4] * 543) + T[6]
    X8 = (P8 * (((N / 40320) * C[8]) * t)) * L[8]
    X = (((X4 + (X2 + (S - S0))) - X6) - X8) * m0
    Q3 = (t * t - 1) - n2
    U3 = ((C[3] * (N / 6)) * Q3) * L[3]
    Q5 = n2 * ((t * 58) * t) + ((((t * 18) * t - 5) - T[4]) - n2 * 14)
    U5 = (Q5 * ((N / 120) * C[5])) * L[5]
    Q7 = (((t * 479) * t - 61) - T[4] * 179) + T[6]
    U7 = L[7] * (Q7 * ((N / 5040) * C[7]))
    Y = (((((c * N) * dl) - U3) - U5) - U7) * m0
    return Y, X

GRS80 = (6378137.0, 298.257222101)
BESSEL = (6377397.155, 299.152813)
# the zone origins of the delivered quorlin.ini
ZONES = [(129, 30, 33), (131, 0, 33), (132, 10, 36), (133, 30, 33), (134, 20, 36), (136, 0, 36),
         (137, 10, 36), (138, 30, 36), (139, 50, 36), (140, 50, 40), (140, 15, 44), (142, 15, 44),
         (144, 15, 44), (142, 0, 26), (127, 30, 26), (124, 0, 26), (131, 0, 26), (136, 0, 20),
         (154, 0, 26)]
# The GSI worked example for zone IX, then points within 3 degrees of every zone's origin on
# both ellipsoids, spread by a fixed linear congruential sequence.
CASES = [((139, 50, 0.0, 36, 0, 0.0), 0, 36.103774791666666, 140.08785504166667),
         ((134, 20, 15.5, 36, 45, 30.0), 1, 35.0, 133.0)]
state = 12345
def uniform():
    global state
    state = (state * 1103515245 + 12345) % 2147483648
    return state / 2147483648 * 6 - 3
for zone, (lon_d, lon_m, lat_d) in enumerate(ZONES, start=1):
    for datum in (0, 1):
        lat0 = lat_d
        lon0 = lon_d + lon_m / 60
        for _ in range(2):
            CASES.append(((lon_d, lon_m, 0.0, lat_d, 0, 0.0), datum,
                          round(lat0 + uniform(), 9), round(lon0 + uniform(), 9)))
print("    // {origin lon deg, min, sec, lat deg, min, sec}, datum (0 GRS80, 1 Bessel), latitude, longitude, printed Y,X")
for origin, datum, lat, lon in CASES:
    a, F = (GRS80, BESSEL)[datum]
    Y, X = project(origin, 0.9999, a, F, lat, lon)
    o = ", ".join(repr(v) if isinstance(v, float) else str(v) for v in origin)
    print(f'    {{{{{o}}}, {datum}, {lat!r}, {lon!r}, "{Y:.12f},{X:.12f}"}},')
