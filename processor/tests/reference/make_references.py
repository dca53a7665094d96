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
    print("\n}  // namespace Zentara::test")
