#include "effects/PlateReverb.h"

#include <algorithm>

namespace Zentara::dsp {

namespace {

struct LineSpec {
    int length;
    float gain;
};

// Dattorro's lengths at 29,761 Hz scaled to 44,100 Hz; lengths are rounded down to a multiple
// of 4 by the lines. The pre-delay (first entry) takes its length and gain from the parameters.
constexpr LineSpec kSpecs[PlateReverb::kLineCount] = {
    {0, 0.0f},        // P
    {4412, 0.175f},   // A
    {440, 0.125f},    // B
    {2200, 0.175f},   // C
    {8888, 0.05f},    // D
    {210, 0.75f},     // L0
    {158, 0.75f},     // L1
    {562, 0.625f},    // L2
    {410, 0.625f},    // L3
    {996, -0.7f},     // L4
    {6598, 0.0f},     // L5
    {2667, 0.7f},     // L6
    {5512, 0.0f},     // L7
    {1345, -0.5f},    // L8
    {6249, 0.0f},     // L9
    {3936, 0.5f},     // L10
    {4687, 0.0f},     // L11
};

inline Vec4 add(const Vec4& a, const Vec4& b) noexcept
{
    Vec4 r;
    for (int k = 0; k < 4; ++k)
        r.v[k] = a.v[k] + b.v[k];
    return r;
}

inline Vec4 scaled(const Vec4& a, float g) noexcept
{
    Vec4 r;
    for (int k = 0; k < 4; ++k)
        r.v[k] = a.v[k] * g;
    return r;
}

// w = x - g R; write w; y = g w + R.
inline Vec4 allPass(VectorLine& line, const Vec4& x) noexcept
{
    const float g = line.gain();
    const Vec4 r = line.read();
    Vec4 w, y;
    for (int k = 0; k < 4; ++k) {
        w.v[k] = x.v[k] - g * r.v[k];
        y.v[k] = g * w.v[k] + r.v[k];
    }
    line.write(w);
    return y;
}

// y = g (c + R); write y.
inline Vec4 comb(VectorLine& line, const Vec4& c) noexcept
{
    const float g = line.gain();
    const Vec4 r = line.read();
    Vec4 y;
    for (int k = 0; k < 4; ++k)
        y.v[k] = g * (c.v[k] + r.v[k]);
    line.write(y);
    return y;
}

// One-pole damping; the result is delayed by one sample (state before the group first).
inline Vec4 damp(const Vec4& v, float d, float& state) noexcept
{
    Vec4 out;
    out.v[0] = state;
    for (int k = 0; k < 4; ++k) {
        state = (1.0f - d) * v.v[k] + d * state;
        if (k < 3)
            out.v[k + 1] = state;
    }
    return out;
}

}  // namespace

PlateReverb::PlateReverb() : Effect(kKeys) {}

void PlateReverb::prepare(double sampleRate)
{
    if (!(sampleRate > 0.0))
        return;
    lines_[kP].allocate(VectorLine::kMaxLength);
    for (int i = kA; i < kLineCount; ++i)
        if (!lines_[i].allocated())
            lines_[i].allocate(kSpecs[i].length);
    dryWet_.setSampleRate(static_cast<float>(sampleRate));
    setPreparedRate(sampleRate);
    reset();
}

void PlateReverb::setUpLines() noexcept
{
    for (int i = kA; i < kLineCount; ++i) {
        lines_[i].setLength(kSpecs[i].length);
        lines_[i].setGain(kSpecs[i].gain);
    }
}

void PlateReverb::reset() noexcept
{
    if (!prepared())
        return;
    setUpLines();
    mapParameters();
    lines_[kP].setLength(static_cast<int>(time_ * VectorLine::kMaxLength));
    // Clear every line, so that no tail survives a panic or a preset load.
    for (VectorLine& line : lines_)
        line.clear();
    outputGain_ = params_.value(kInGain);
    dryWet_.snapTo(params_.value(kDryWet));
    inputState_ = dampLeft_ = dampRight_ = 0.0f;
    previousL10_ = Vec4{};
}

void PlateReverb::mapParameters() noexcept
{
    const float fb = params_.value(kFeedback);
    const float diffusion = params_.value(kDiffusion);
    const float time = params_.value(kTime);
    decay_ = 0.65f * params_.value(kDecay);
    time_ = time * time;
    feedback_ = 0.729f * fb * fb * fb;
    feedForward_ = diffusion * diffusion * diffusion;
    dryWet_.setTarget(params_.value(kDryWet));
}

void PlateReverb::processBlock(float* left, float* right, int frames) noexcept
{
    if (!(tempo() > 0.0f))
        return;
    if (params_.update())
        mapParameters();

    outputGain_ += 0.05f * (params_.value(kInGain) - outputGain_);
    VectorLine& pre = lines_[kP];
    pre.setLength(static_cast<int>(time_ * VectorLine::kMaxLength));
    pre.setGain(feedback_);
    const float h = feedForward_;
    const float b = params_.value(kBrightness);
    const float d = params_.value(kDamping);
    const float decay = decay_;
    VectorLine& l5 = lines_[kL5];
    VectorLine& l6 = lines_[kL6];
    VectorLine& l7 = lines_[kL7];
    VectorLine& l9 = lines_[kL9];
    VectorLine& l10 = lines_[kL10];
    VectorLine& l11 = lines_[kL11];
    const float g10 = l10.gain();

    for (int start = 0; start + 4 <= frames; start += 4) {
        float* inL = left + start;
        float* inR = right + start;

        // Input low-pass, delayed by one sample.
        Vec4 input;
        input.v[0] = inputState_;
        for (int k = 0; k < 4; ++k) {
            inputState_ = b * (inL[k] + inR[k]) * 0.5f + (1.0f - b) * inputState_;
            if (k < 3)
                input.v[k + 1] = inputState_;
        }

        // Pre-delay with feedback g and feed-forward h.
        const Vec4 rp = pre.read();
        Vec4 w, c;
        for (int k = 0; k < 4; ++k) {
            w.v[k] = input.v[k] - pre.gain() * rp.v[k];
            c.v[k] = h * w.v[k] + rp.v[k];
        }
        pre.write(w);

        Vec4 x0 = comb(lines_[kA], c);
        x0 = add(x0, comb(lines_[kB], c));
        x0 = add(x0, comb(lines_[kC], c));
        x0 = add(x0, comb(lines_[kD], c));

        Vec4 m = allPass(lines_[kL0], x0);
        m = allPass(lines_[kL1], m);
        m = allPass(lines_[kL2], m);
        m = allPass(lines_[kL3], m);

        // Right-tank cross term: the output step of L10's all-pass, from last group's input.
        const Vec4 r10 = l10.read();
        Vec4 t;
        for (int k = 0; k < 4; ++k)
            t.v[k] = g10 * (previousL10_.v[k] - g10 * r10.v[k]) + r10.v[k];
        l11.write(t);

        // Left tank.
        const Vec4 y4 = allPass(lines_[kL4], add(m, scaled(l11.read(), decay)));
        l5.write(y4);
        const Vec4 dampedLeft = damp(l5.read(), d, dampLeft_);
        const Vec4 y6 = allPass(l6, scaled(dampedLeft, decay));
        l7.write(y6);

        // Right tank.
        const Vec4 y8 = allPass(lines_[kL8], add(m, scaled(l7.read(), decay)));
        l9.write(y8);
        const Vec4 dampedRight = damp(l9.read(), d, dampRight_);
        Vec4 in10;
        for (int k = 0; k < 4; ++k)
            in10.v[k] = decay * dampedRight.v[k] - g10 * r10.v[k];
        l10.write(in10);
        previousL10_ = in10;

        for (int k = 0; k < 4; ++k) {
            const float wetL = l9.tap(394 - k) + l9.tap(4407 - k) - l10.tap(2835 - k) + l11.tap(2958 - k)
                               - l5.tap(2949 - k) - l6.tap(277 - k) - l7.tap(1580 - k);
            const float wetR = l5.tap(523 - k) + l5.tap(5374 - k) - l6.tap(1820 - k) + l7.tap(3961 - k)
                               - l9.tap(3128 - k) - l10.tap(496 - k) - l11.tap(179 - k);
            const float z = dryWet_.next();
            inL[k] = (1.0f - z) * inL[k] + z * outputGain_ * wetL;
            inR[k] = (1.0f - z) * inR[k] + z * outputGain_ * wetR;
        }
    }
}

}  // namespace Zentara::dsp
