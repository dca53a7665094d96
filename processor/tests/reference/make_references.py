#!/usr/bin/python3
"""Reference outputs of the effect modules, computed in double precision straight from the
modules' written algorithms (not from the C++ code), for the tests to reproduce within 1e-5.

Run with /usr/bin/python3; writes the C++ header the tests hold:
    /usr/bin/python3 make_references.py > ../support/ReferenceOutputs.h"""
import math

BLOCK = 32


def test_input(n):
    left = [0.6 * math.sin(0.05 * i) + 0.3 * math.sin(0.173 * i + 1.0) for i in range(n)]
    right = [0.5 * math.cos(0.021 * i) - 0.4 * math.sin(0.311 * i) for i in range(n)]
    left[0] += 1.0
    return left, right


def P(x):
    return ((((1.92725 * x - 2.4292266) * x + 1.5810138) * x - 0.1339677) * x + 0.054930616) * x


def C(x):
    return max(-1.0, min(1.0, x * (x * x + 27.0) / (9.0 * x * x + 27.0)))


def lerp_back(hist, n, d):
    """Sample d back from time n (hist[n - k]), linear between floor(d) and floor(d) + 1."""
    k = int(math.floor(d))
    f = d - k
    a = hist[n - k] if n - k >= 0 else 0.0
    b = hist[n - k - 1] if n - k - 1 >= 0 else 0.0
    return a + f * (b - a)


# ---------------------------------------------------------------------------- flanger
def flanger(r, values, n):
    delay, feedback, rate, depth, wet = values
    a = 99.99999 / r
    pole = math.exp(-a)
    D = 0.005 * r
    s = 10.0 / r * 32.0
    state = {"fb": 0.0, "wet": 0.0}

    def slew(name, target):
        d = target - state[name]
        state[name] += max(-s, min(s, d))
        return state[name]

    def derive():
        g = {}
        g["depth_t"] = P(depth)
        g["delay_t"] = delay
        g["inc"] = (1.95 * P(rate) + 0.05) / r
        g["coef"] = 1.7 * slew("fb", feedback) - 0.85
        w = slew("wet", wet) * math.pi / 4.0
        g["wg"], g["dg"] = math.sin(w), math.cos(w)
        return g

    g = derive()  # set-up
    left, right = test_input(n)
    hist = [[], []]
    fbl = [[], []]
    sd = sdl = 0.0
    ph = [0.0, 0.25]
    out = ([], [])
    for i in range(n):
        if i % 32 == 0:
            g = derive()
        sd = min(a * g["depth_t"] + pole * sd, 1.0)
        sdl = a * g["delay_t"] + pole * sdl
        f = sd * D
        b = sdl * f + 1.0
        for c in range(2):
            ph[c] += g["inc"]
            if ph[c] >= 1.0:
                ph[c] -= 1.0
        for c, x in enumerate((left[i], right[i])):
            dry = lerp_back(hist[c], i, b)
            t = 4 * ph[c] - 1 if ph[c] < 0.5 else 3 - 4 * ph[c]
            w = lerp_back(fbl[c], i, t * f + f + 1.0)
            out[c].append(w * g["wg"] + dry * g["dg"])
            hist[c].append(x)
            fbl[c].append(x + g["coef"] * w)
    return out


# ---------------------------------------------------------------------------- stereo delay
POINTS = [200, 400, 800, 1600, 3200, 6400, 12800, 17000, 22050]


def free_delay(x):
    if x >= 1:
        return 44100.0
    if x < 0:
        return 400.0
    k = int(8 * x)
    f = 8 * x - k
    return 2 * ((1 - f) * POINTS[k] + f * POINTS[k + 1])


def stereo_delay(r, time1, time2, fb1, fb2, damping, dry_wet, ping_pong, n):
    # Free times with no glide: the delays jump to their free values after the reset.
    delays = [free_delay(time1), free_delay(time2)]
    gains_new = [fb1 * 1.6, fb2 * 1.6]
    c = 0.0375 if ping_pong else 0.25
    q = 2 * math.sin(300 * math.pi / r)
    left, right = test_input(n)
    lines = [[0.0] * n, [0.0] * n]
    band = [0.0, 0.0]
    low = [0.0, 0.0]
    prev_pre2 = 0.0
    out = ([], [])
    V = dry_wet  # smoother starts on its target
    for i in range(n):
        block_pos = i % BLOCK
        gain = [0.0, 0.0]
        for k in range(2):
            if i < BLOCK:  # first block ramps from 0 by 1/32 of the difference per sample
                gain[k] = gains_new[k] * (block_pos + 1) / 32.0
            else:
                gain[k] = gains_new[k]
        d = [lines[k][i - int(delays[k])] if i - int(delays[k]) >= 0 else 0.0 for k in range(2)]
        if ping_pong:
            pre1 = 0.6 * (left[i] + right[i] + gain[0] * d[0])
            pre2 = 0.6 * gain[1] * d[1]
            x = [0.6 * prev_pre2, 0.6 * pre1]
        else:
            pre1 = 0.6 * (left[i] + gain[0] * d[0])
            pre2 = 0.6 * (right[i] + gain[1] * d[1])
            x = [0.5 * pre1, 0.5 * pre2]
        prev_pre2 = pre2
        for k in range(2):
            low[k] += q * band[k]
            high = x[k] - band[k] - low[k]
            band[k] += q * high
            y = C(c * ((1 - damping) * x[k] + 0.9 * damping * (0.5 * x[k] + band[k])))
            lines[k][i] = y * 2 / c
        out[0].append((1 - V) * left[i] + V * d[0])
        out[1].append((1 - V) * right[i] + V * d[1])
    return out


# ---------------------------------------------------------------------------- chorus
TABLE = [4.0 ** (i / 4095.5 - 1.0) for i in range(8192)]


def table(x):
    idx = (x + 1.0) * 4095.5
    k = int(idx)
    f = idx - k
    return TABLE[k] + f * (TABLE[k + 1] - TABLE[k])


def lagrange_back(hist, n, d):
    """x[k] is the sample k back from the one written at time n."""
    k = int(math.floor(d))
    f = d - k
    x = [hist[n - k - j] if n - k - j >= 0 else 0.0 for j in range(3)]
    return (f * f - f) / 2 * x[0] + (1 - f * f) * x[1] + (f * f + f) / 2 * x[2]


def chorus(r, typ, rate, amount, delay, width, srate, dry_wet, n):
    voices = 1 if typ == 0 else (2 if typ == 0.5 else 3)
    srate *= 1.5
    amount *= 0.4
    delay *= 0.025
    e = 1 - math.exp(-1 / (0.02 * r))
    sd = sdw = sa = sw = 0.0
    phases = [0.0, 0.0, 0.0]
    steps = [2 * math.pi * rate / r, 2 * math.pi * rate / math.sqrt(2) / r, 2 * math.pi * rate / (2 * math.sqrt(2)) / r]
    sph = 0.0
    left, right = test_input(n)
    out = ([], [])
    for i in range(n):
        sd += e * (delay - sd)
        sdw += e * (dry_wet - sdw)
        sa += e * (amount - sa)
        sw += e * (width - sw)
        sph = (sph + 2 * math.pi * srate / r) % (2 * math.pi)
        h = math.sin(sph)
        offs = [(h + 1) * sw * 0.05, (1 - h) * sw * 0.05]
        sums = [0.0, 0.0]
        for v in range(voices):
            phases[v] = (phases[v] + steps[v]) % (2 * math.pi)
            g = table(math.sin(phases[v]) * sa)
            for c, hist in enumerate((left, right)):
                sums[c] += lagrange_back(hist, i, (g * sd + offs[c]) * r)
        out[0].append((1 - sdw) * left[i] + sdw * sums[0])
        out[1].append((1 - sdw) * right[i] + sdw * sums[1])
    return out


# ---------------------------------------------------------------------------- plate reverb
class Line:
    def __init__(self, length, gain):
        self.n = max(0, int(length)) // 4 * 4
        self.buf = [0.0] * max(self.n, 4)
        self.pos = 0
        self.g = gain

    def read(self):
        return self.buf[self.pos:self.pos + 4]

    def write(self, v):
        self.buf[self.pos:self.pos + 4] = v
        self.pos += 4
        if self.pos >= self.n:
            self.pos = 0

    def tap(self, back):
        return self.buf[(self.pos - back) % self.n]


def allpass(line, x):
    R = line.read()
    w = [x[k] - line.g * R[k] for k in range(4)]
    line.write(w)
    return [line.g * w[k] + R[k] for k in range(4)]


def comb(line, c):
    R = line.read()
    y = [line.g * (c[k] + R[k]) for k in range(4)]
    line.write(y)
    return y


def plate(in_gain, damping, brightness, diffusion, decay, feedback, time, dry_wet, n):
    decay_ = 0.65 * decay
    time_ = time * time
    fb_ = 0.729 * feedback ** 3
    h = diffusion ** 3
    P_ = Line(time_ * 131072, fb_)
    A, B, Cc, D = Line(4412, 0.175), Line(440, 0.125), Line(2200, 0.175), Line(8888, 0.05)
    L = [Line(210, 0.75), Line(158, 0.75), Line(562, 0.625), Line(410, 0.625), Line(996, -0.7), Line(6598, 0),
         Line(2667, 0.7), Line(5512, 0), Line(1345, -0.5), Line(6249, 0), Line(3936, 0.5), Line(4687, 0)]
    gain = in_gain
    u = 0.0
    sl = sr = 0.0
    prev10 = [0.0] * 4
    Z = dry_wet
    left, right = test_input(n)
    out = ([], [])

    def damp(v, s):
        o = [s]
        for k in range(4):
            s = (1 - damping) * v[k] + damping * s
            if k < 3:
                o.append(s)
        return o, s

    for blk in range(0, n, BLOCK):
        gain += 0.05 * (in_gain - gain)
        for g0 in range(blk, blk + BLOCK, 4):
            inp = [u]
            for k in range(4):
                u = brightness * (left[g0 + k] + right[g0 + k]) / 2 + (1 - brightness) * u
                if k < 3:
                    inp.append(u)
            RP = P_.read()
            w = [inp[k] - P_.g * RP[k] for k in range(4)]
            P_.write(w)
            c = [h * w[k] + RP[k] for k in range(4)]
            x0 = [0.0] * 4
            for line in (A, B, Cc, D):
                y = comb(line, c)
                x0 = [x0[k] + y[k] for k in range(4)]
            m = x0
            for j in range(4):
                m = allpass(L[j], m)
            g10 = L[10].g
            R10 = L[10].read()
            t = [g10 * (prev10[k] - g10 * R10[k]) + R10[k] for k in range(4)]
            L[11].write(t)
            y4 = allpass(L[4], [m[k] + decay_ * L[11].read()[k] for k in range(4)])
            L[5].write(y4)
            dl, sl = damp(L[5].read(), sl)
            y6 = allpass(L[6], [decay_ * v for v in dl])
            L[7].write(y6)
            y8 = allpass(L[8], [m[k] + decay_ * L[7].read()[k] for k in range(4)])
            L[9].write(y8)
            dr, sr = damp(L[9].read(), sr)
            in10 = [decay_ * dr[k] - g10 * R10[k] for k in range(4)]
            L[10].write(in10)
            prev10 = in10
            for k in range(4):
                wl = (L[9].tap(394 - k) + L[9].tap(4407 - k) - L[10].tap(2835 - k) + L[11].tap(2958 - k)
                      - L[5].tap(2949 - k) - L[6].tap(277 - k) - L[7].tap(1580 - k))
                wr = (L[5].tap(523 - k) + L[5].tap(5374 - k) - L[6].tap(1820 - k) + L[7].tap(3961 - k)
                      - L[9].tap(3128 - k) - L[10].tap(496 - k) - L[11].tap(179 - k))
                out[0].append((1 - Z) * left[g0 + k] + Z * gain * wl)
                out[1].append((1 - Z) * right[g0 + k] + Z * gain * wr)
    return out


# ---------------------------------------------------------------------------- dual phaser
def T(x):
    x2 = x * x
    x4 = x2 * x2
    x6 = x4 * x2
    y = x * (x6 + 378 * x4 + 17325 * x2 + 135135) / (28 * x6 + 3150 * x4 + 62370 * x2 + 135135)
    return max(-1.0, min(1.0, y))


def flush(x):
    return 0.0 if abs(x) < 2.0 ** -54 or math.isinf(x) or math.isnan(x) else x


def phaser(r, v, n):
    """v: dict of the 14 values by key; free rates, tempo 120."""
    free = [max(0.08140386 * (math.exp(5 * v["rate1"]) - 1), 0.001),
            max(0.08140386 * (math.exp(5 * v["rate2"]) - 1), 0.001)]
    flag = 1.0 if v["dual mode"] >= 1 else 0.0
    comp = 1 - flag
    ch = [dict(s=[0.0] * 5, fb=0.0, phase=0.0, gen=seed, n1=0.0, n2=0.0, y1=0.0, y2=0.0, depth=0.0, fbf=0.0, p=0.0, u=0.0)
          for seed in (1000000, 2000000)]
    stereo = 0.0
    J = 0.0
    V = v["dry/wet"]
    left, right = test_input(n)
    out = ([], [])

    def rnd(c, f):
        c["gen"] = (c["gen"] * 196314165 + 907633515) % 2 ** 32
        g32 = c["gen"] - 2 ** 32 if c["gen"] >= 2 ** 31 else c["gen"]
        noise = g32 * 2.0 ** -31
        K = 1 / math.tan((15 * math.pi * f + 0.3 * math.pi) / r)
        g = 1 / (K * K + 8 * K + 1)
        y = g * (noise + 2 * c["n1"] + c["n2"]) - 2 * g * (1 - K * K) * c["y1"] - g * (1 - 8 * K + K * K) * c["y2"]
        y = flush(y)
        c["n2"], c["n1"], c["y2"], c["y1"] = c["n1"], noise, c["y1"], y
        return y

    def ratio(k):
        if k > 192:
            return 65534.88
        if k < -120:
            return 0.000977
        idx = k + 120
        w = min(int(idx), 311)
        f = idx - w
        a, b = 2 ** ((w - 120) / 12), 2 ** ((w + 1 - 120) / 12)
        return a + f * (b - a)

    def run(c, x):
        def sec(j, x):
            vv = -c["u"] * x + c["s"][j]
            c["s"][j] = flush(c["p"] * vv - c["u"] * x)
            return flush(x + vv)
        y = sec(0, x)
        y -= T(c["fbf"] * c["fb"])
        for j in range(1, 5):
            y = sec(j, y)
        c["fb"] = flush(y * J)
        return y

    for blk in range(0, n, BLOCK):
        ch[0]["depth"] += 0.01 * (v["depth1"] - ch[0]["depth"])
        ch[1]["depth"] += 0.01 * (v["depth2"] - ch[1]["depth"])
        stereo += 0.01 * (v["stereo"] - stereo)
        ch[0]["fbf"] += 0.25 * (v["feedback1"] - ch[0]["fbf"])
        ch[1]["fbf"] += 0.25 * (v["feedback2"] - ch[1]["fbf"])
        fA, fB = free
        if v["type1"] != 0:
            lfoA = 10 * rnd(ch[0], fA)
        else:
            lfoA = math.sin(ch[0]["phase"])
            ch[0]["phase"] = (ch[0]["phase"] + BLOCK * 2 * math.pi / r * fA) % (2 * math.pi)
        if v["type2"] != 0:
            lfoB = (1 - stereo) * lfoA + stereo * 10 * rnd(ch[1], fB)
        else:
            lfoB = math.sin(ch[1]["phase"] + stereo * math.pi)
            ch[1]["phase"] = (ch[1]["phase"] + BLOCK * 2 * math.pi / r * fB) % (2 * math.pi)
        for c, lfo in ((ch[0], lfoA), (ch[1], lfoB)):
            fc = min(max(ratio(lfo * 100 * c["depth"]) * 520, 10), 16000)
            w = -2 * math.pi * fc / r
            c["p"] = 1 + w + w * w / 2 + w ** 3 / 6
            c["u"] = 1 - c["p"]
        for i in range(blk, blk + BLOCK):
            yA = run(ch[0], left[i] + flag * right[i])
            yB = run(ch[1], comp * right[i] + flag * yA)
            J += 0.08 * (1 - J)
            dry = 1 - V * V
            wet = ((2 - 2 * V) * V + 1) * (2 * V - V * V)
            out[0].append(dry * left[i] + wet * (flag * yB + comp * yA))
            out[1].append(dry * right[i] + wet * yB)
    return out


# ---------------------------------------------------------------------------- dub delay
def S(x):
    a = abs(x)
    if a <= 1:
        y = a - a * a * (0.10321397 * a + 0.13519187)
    elif a <= 2:
        y = ((0.08575832 * a - 0.5605742) * a + 1.2838478) * a - 0.04743774
    else:
        y = (a - 1.5091578) / (a - 1.4908422)
    return -y if x < 0 else y


def P2(x):
    return ((((1.92725 * x - 7.207023) * x + 11.136607) * x - 9.306213) * x + 4.44938) * x


def bilinear2(n2, n1, n0, d2, d1, d0, r):
    K = 2 * r
    a0 = d2 * K * K + d1 * K + d0
    return [(n2 * K * K + n1 * K + n0) / a0, 2 * (n0 - n2 * K * K) / a0, (n2 * K * K - n1 * K + n0) / a0,
            2 * (d0 - d2 * K * K) / a0, (d2 * K * K - d1 * K + d0) / a0]


class TDF2:
    def __init__(self, c):
        self.c = c
        self.z1 = self.z2 = 0.0

    def __call__(self, x):
        b0, b1, b2, a1, a2 = self.c
        y = b0 * x + self.z1
        self.z1 = b1 * x - a1 * y + self.z2
        self.z2 = b2 * x - a2 * y
        return y


def dub_channel(r, vals, xs):
    delay, feedback, rate, depth, tone, wet = vals
    a = 99.99999 / r
    pole = math.exp(-a)
    step = 10 / r * 32
    st = dict(delay=0.0, fb=0.0, tone=0.0, wet=0.0)
    rateF, depthF = 1.0, 0.0
    tgt = {}
    H1 = TDF2(bilinear2(0, 0.010027594, 0, 2.7594e-7, 0.010027594, 1, r))
    H2 = TDF2(bilinear2(2.64e-7, 0.00232, 1, 2.64e-7, 0.00452, 1, r))
    H3 = TDF2(bilinear2(0, 0, 1.36, 1.90356485e-9, 4.32e-5, 1, r))
    H4 = TDF2(bilinear2(0, 0, 0.07122206, 0, 3.2630615e-5, 1, r))
    H5 = TDF2(bilinear2(0, 0, 2.3645737, 1.86533375e-9, 2.736449e-5, 1, r))
    H6 = TDF2(bilinear2(0, 0, 1.3839688, 1.837928375e-9, 6.9961615e-5, 1, r))
    H8 = TDF2([0.0] * 5)
    E1 = TDF2(bilinear2(0, 0, 1, 0, 0.01, 1, r))
    E2 = TDF2(bilinear2(0, 0, 1, 0, 0.01, 1, r))
    H7 = TDF2([0.0] * 5)
    cells = [0.0] * 32768
    widx, nidx, acc, prev = 0, 1, 0.0, 0.0
    h = 1.0
    mod = []
    phase = 0.0
    fbPrev = 0.0
    out = []

    def slew(name, target):
        d = target - st[name]
        st[name] += max(-step, min(step, d))
        return st[name]

    def derive():
        nonlocal h
        tgt["rate"] = 19 * P(rate) + 1
        tgt["depth"] = P(depth)
        h = (1.5035534 * slew("delay", delay) + 0.04822331) * r / 32768
        fb = slew("fb", feedback)
        u = bilinear2(0, 0.017625, 0, 2.209e-7, 0.00564, 1, r)
        H8.c = [u[0] * fb, u[1] * fb, u[2] * fb, u[3], u[4]]
        t = slew("tone", P2(tone))
        w = 942.47784
        F = 5000 - 4700 * t
        H7.c = [(w + 300 * r / F) / (r + w), (w - 300 * r / F) / (r + w), 0.0, (w - r) / (r + w), 0.0]
        slew("wet", wet)

    derive()  # forced, after the set-up's reset
    for i, x in enumerate(xs):
        if i % 32 == 0:
            derive()
        rateF = a * tgt["rate"] + pole * rateF
        depthF = a * tgt["depth"] + pole * depthF
        y1 = H1(x)
        y2 = H2(2 * y1 - 2 * fbPrev)
        c = y2 + 2 * fbPrev
        e1 = E1(abs(c))
        cc = 0.0 if e1 < 1e-6 else S(c * 0.12690382 / math.sqrt(e1))
        y3 = H3(7.5 * cc)
        y4 = H4(y3)
        while acc < 1:
            cells[widx] = prev + (y4 - prev) * acc
            widx = nidx
            nidx = (nidx + 1) % 32768
            acc += h
        acc -= 1
        A = acc
        prev = y4
        if h <= A:
            rd = cells[widx]
        else:
            rd = cells[nidx] + A / h * (cells[widx] - cells[nidx])
        mod.append(3 * S(rd * 0.41666666))
        phase += rateF / r
        if phase >= 1:
            phase -= 1
        O = 0.5 - phase
        shape = O * (1 - 2 * abs(O))
        d = max(0.0, (0.051776692 + 0.41421354 * depthF / rateF * shape) * r)
        k = int(d)
        f = d - k
        n_ = len(mod) - 1
        m0 = mod[n_ - k] if n_ - k >= 0 else 0.0
        m1 = mod[n_ - k - 1] if n_ - k - 1 >= 0 else 0.0
        m = m0 + f * (m1 - m0)
        y6 = H6(H5(m))
        e2 = E2(abs(y6))
        y7 = 7.5 * S(e2 * 0.26190478 * y6)
        t = H7(y7)
        fbPrev = H8(t)
        W = st["wet"]
        out.append((1 - W) * x - W * t)
    return out


def dub(r, vals, n):
    left, right = test_input(n)
    return dub_channel(r, vals, left), dub_channel(r, vals, right)


def emit(name, out, indices):
    print(f"inline constexpr ReferenceSample k{name}[] = {{")
    for i in indices:
        print(f"    {{{i}, {out[0][i]:.9e}f, {out[1][i]:.9e}f}},")
    print("};")


if __name__ == "__main__":
    print("// Generated by processor/tests/reference/make_references.py; do not edit.")
    print("#pragma once\n")
    print("namespace Zentara::test {\n")
    print("// Output sample index, left, right.")
    print("struct ReferenceSample {\n    int index;\n    float left, right;\n};\n")
    emit("Flanger48k", flanger(48000.0, (0.5, 0.8, 0.7, 0.6, 0.6), 2048), list(range(0, 2048, 97)))
    emit("StereoDelay44k", stereo_delay(44100.0, 0.0, 0.0625, 0.7, 0.5, 0.5, 0.8, False, 2048),
         list(range(380, 2048, 83)))
    emit("StereoDelayPingPong96k", stereo_delay(96000.0, 0.0, 0.0, 0.9, 0.9, 0.2, 1.0, True, 2048),
         list(range(390, 2048, 89)))
    emit("Chorus48k", chorus(48000.0, 1.0, 0.9, 0.7, 0.3, 0.4, 0.6, 0.7, 4096), list(range(0, 4096, 199)))
    emit("PlateReverb44k", plate(0.9, 0.3, 0.7, 0.5, 0.8, 0.4, 0.01, 1.0, 8192), list(range(500, 8192, 347)))
    emit("DualPhaser48k", phaser(48000.0, {"rate1": 0.4, "feedback1": 0.7, "depth1": 0.5, "type1": 1.0,
                                           "rate2": 0.6, "feedback2": 0.6, "depth2": 0.4, "type2": 0.0,
                                           "dual mode": 0.0, "stereo": 0.0, "dry/wet": 0.8}, 4096),
         list(range(0, 4096, 173)))
    emit("DualPhaserSeries44k", phaser(44100.0, {"rate1": 0.7, "feedback1": 0.9, "depth1": 0.9, "type1": 0.0,
                                                 "rate2": 0.2, "feedback2": 0.3, "depth2": 1.0, "type2": 0.0,
                                                 "dual mode": 1.0, "stereo": 0.0, "dry/wet": 1.0}, 4096),
         list(range(0, 4096, 173)))
    emit("DubDelay48k", dub(48000.0, (0.0, 0.6, 0.5, 0.4, 0.5, 0.7), 8192), list(range(100, 8192, 331)))
    print("\n}  // namespace Zentara::test")
