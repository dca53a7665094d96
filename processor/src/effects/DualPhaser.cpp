/*
 * Runs two five-section phaser chains, each driven by its own LFO, which is either a sine or
 * low-passed noise. The chains run one per channel, or in series on the summed input with the
 * second chain's output on both sides. Once per block, the parameters are re-derived when changed,
 * and depth, stereo and feedback glide toward their knob values. In that same block pass, each
 * chain gets one LFO value, which sets its shared section pole through cutoff(). Per sample, each
 * chain feeds back its previous output, and a smoothed dry/wet value mixes in the result. Without
 * a positive tempo the audio passes untouched.
 */
#include "effects/DualPhaser.h"

#include "dsp/Shaping.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Zentara::dsp {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Distinct seeds give the two chains different noise; reset() reloads them, so every reset replays
// the same noise sequence.
constexpr std::uint32_t kSeeds[2] = {1000000u, 2000000u};
constexpr float kTiny = 5.551115123125783e-17f;  // 2^-54

// 2^(k / 12) for k = -120 to 192.
struct RatioTable {
    static constexpr int kFirst = -120;
    // The 313 entries cover -120 to 192 semitones, that is 2^-10 to 2^16.
    static constexpr int kSize = 313;
    float values[kSize];
    RatioTable() noexcept
    {
        for (int i = 0; i < kSize; ++i)
            values[i] = static_cast<float>(std::exp2((i + kFirst) / 12.0));
    }
};
const RatioTable kRatios;

// Very small values (which would turn denormal in the recursions), infinities and NaN become 0.
inline float flush(float x) noexcept
{
    const float a = std::fabs(x);
    // NaN fails every comparison, so !(a <= 3.4e38f) catches NaN as well as infinities.
    return a < kTiny || !(a <= 3.4e38f) ? 0.0f : x;
}

}  // namespace

DualPhaser::DualPhaser() : Effect(kKeys) {}

int DualPhaser::tempoDivision(float rate) noexcept
{
    // Below 1/16, NaN included, the division is -15: one cycle per 15 beats.
    if (!(rate >= 0.0625f))
        return -15;
    // Each 1/16 of knob travel moves one division; 0.5 gives -15 + 8 = -7, and 0.8125 gives -2, so
    // 0 and -1 never occur and the later division by -n is never by zero.
    if (rate < 0.875f)
        return -15 + static_cast<int>(rate / 0.0625f);
    // From 0.875 the LFO makes one cycle per beat, and from 0.9375 it makes two.
    return rate < 0.9375f ? 1 : 2;
}

float DualPhaser::freeFrequency(float rate) noexcept
{
    // Knob 0 gives the 0.001 Hz floor, and knob 1 gives 0.0814 × (e^5 - 1) ≈ 12 Hz.
    return std::max(0.08140386f * (std::exp(5.0f * rate) - 1.0f), 0.001f);
}

float DualPhaser::cutoff(float semitones) noexcept
{
    float ratio;
    // Beyond 192 semitones the ratio is fixed near 2^16; below -120, or for NaN, it is fixed near
    // 2^-10.
    if (semitones > 192.0f)
        ratio = 65534.88f;
    else if (!(semitones >= -120.0f))
        ratio = 0.000977f;
    else {
        const float index = semitones - static_cast<float>(RatioTable::kFirst);
        // whole is capped at 311, so at exactly 192 semitones whole + 1 = 312 is still in the
        // table.
        const int whole = std::min(static_cast<int>(index), RatioTable::kSize - 2);
        const float frac = index - static_cast<float>(whole);
        ratio = kRatios.values[whole] + frac * (kRatios.values[whole + 1] - kRatios.values[whole]);
    }
    // Semitones count from 520 Hz, so 12 gives 1040 Hz; the result is kept within 10 to 16000 Hz.
    return std::clamp(ratio * 520.0f, 10.0f, 16000.0f);
}

void DualPhaser::prepare(double sampleRate)
{
    if (!(sampleRate > 0.0))
        return;
    dryWet_.setSampleRate(static_cast<float>(sampleRate));
    setPreparedRate(sampleRate);
    reset();
}

void DualPhaser::reset() noexcept
{
    for (int c = 0; c < 2; ++c) {
        Chain& chain = chains_[c];
        std::fill(std::begin(chain.sections), std::end(chain.sections), 0.0f);
        chain.storedFeedback = 0.0f;
        chain.noise1 = chain.noise2 = chain.out1 = chain.out2 = 0.0f;
        chain.depth = chain.feedback = 0.0f;
        chain.phase = 0.0;
        chain.generator = kSeeds[c];
    }
    stereo_ = 0.0f;
    // The stereo parameter itself is zeroed, not just its glide, so stereo_ rises again from 0
    // unless a binding overwrites it at the next update().
    params_.set(kStereo, 0.0f);
    // Dry/wet jumps to its knob value instead of gliding after a reset.
    dryWet_.snapTo(params_.value(kDryWet));
    derived_ = false;
}

void DualPhaser::derive() noexcept
{
    chains_[0].division = tempoDivision(params_.value(kRate1));
    chains_[1].division = tempoDivision(params_.value(kRate2));
    chains_[0].freeFrequency = freeFrequency(params_.value(kRate1));
    chains_[1].freeFrequency = freeFrequency(params_.value(kRate2));
    // Values are clamped to 0..1, so only exactly 1 selects series routing; any lower value keeps
    // the chains parallel.
    routing_ = params_.value(kDualMode) >= 1.0f ? 1.0f : 0.0f;
    complement_ = 1.0f - routing_;
    dryWet_.setTarget(params_.value(kDryWet));
}

float DualPhaser::randomLfo(Chain& chain) const noexcept
{
    // This is a linear congruential step; unsigned arithmetic wraps modulo 2^32.
    chain.generator = chain.generator * 196314165u + 907633515u;
    // The state read as a signed 32-bit number: noise from -1 to 1.
    const float noise = static_cast<float>(static_cast<std::int32_t>(chain.generator)) * 4.656612873077393e-10f;
    // Heavily damped second-order low-pass (bilinear, unit gain at DC) whose corner follows the LFO rate.
    const double k = 1.0 / std::tan((15.0 * std::numbers::pi * chain.frequency + 0.3 * std::numbers::pi) / sampleRate());
    // Here k = cot(π fc / r) with fc = 15 × LFO frequency + 0.3 Hz, and the 8k term sets a Q of
    // 1/8.
    const double g = 1.0 / (k * k + 8.0 * k + 1.0);
    float y = static_cast<float>(g * (noise + 2.0 * chain.noise1 + chain.noise2) - 2.0 * g * (1.0 - k * k) * chain.out1
                                 - g * (1.0 - 8.0 * k + k * k) * chain.out2);
    // The output is flushed before entering the history, so the two-sample recursion never carries
    // denormals, infinities or NaN.
    y = flush(y);
    chain.noise2 = chain.noise1;
    chain.noise1 = noise;
    chain.out2 = chain.out1;
    chain.out1 = y;
    return y;
}

float DualPhaser::runChain(Chain& chain, float x, float fadeGain) noexcept
{
    const float p = chain.p;
    const float u = chain.u;
    // All five sections share p and u = 1 - p, set once per block, and each keeps one state float.
    auto section = [p, u](float& s, float in) noexcept {
        const float v = -u * in + s;
        s = flush(p * v - u * in);
        return flush(in + v);
    };
    float y = section(chain.sections[0], x);
    // The previous sample's chain output, scaled by the gliding feedback and bounded by saturateT,
    // is subtracted after the first section.
    y -= saturateT(chain.feedback * chain.storedFeedback);
    for (int k = 1; k < 5; ++k)
        y = section(chain.sections[k], y);
    // fade_ rises toward 1 by 8 % of the remaining gap each sample and scales the stored feedback.
    chain.storedFeedback = flush(y * fadeGain);
    return y;
}

void DualPhaser::processBlock(float* left, float* right, int frames) noexcept
{
    if (!(tempo() > 0.0f))
        return;
    if (params_.update() || !derived_) {
        derive();
        derived_ = true;
    }
    Chain& a = chains_[0];
    Chain& b = chains_[1];
    // These glides advance once per block, not per sample: depth and stereo move 1 % of the gap,
    // so a move from 0 to 1 reaches 0.5 after 69 blocks.
    a.depth += 0.01f * (params_.value(kDepth1) - a.depth);
    b.depth += 0.01f * (params_.value(kDepth2) - b.depth);
    stereo_ += 0.01f * (params_.value(kStereo) - stereo_);
    a.feedback += 0.25f * (params_.value(kFeedback1) - a.feedback);
    b.feedback += 0.25f * (params_.value(kFeedback2) - b.feedback);

    const float beatsPerSecond = tempo() / 60.0f;
    for (Chain* chain : {&a, &b}) {
        // With sync on at 120 BPM, division -4 gives 2 / 4 = 0.5 Hz and division 2 gives 4 Hz.
        if (params_.value(kMidiSync) > 0.0f) {
            const int n = chain->division;
            chain->frequency = n >= 0 ? beatsPerSecond * static_cast<float>(n)
                                      : beatsPerSecond / static_cast<float>(-n);
        } else {
            chain->frequency = chain->freeFrequency;
        }
    }

    // One LFO value per block. The sine phase advances by the full LFO frequency, so the
    // LFO turns at the rate in Hz that the knob or the tempo division gives.
    const double phaseScale = frames * kTwoPi / sampleRate();
    float lfoA;
    if (params_.value(kType1) != 0.0f) {
        lfoA = 10.0f * randomLfo(a);
    } else {
        // The sine is sampled before the phase advances, so each block uses the phase at its
        // start.
        lfoA = static_cast<float>(std::sin(a.phase));
        a.phase = std::fmod(a.phase + phaseScale * a.frequency, kTwoPi);
    }
    float lfoB;
    if (params_.value(kType2) != 0.0f) {
        // A random B crossfades from a copy of A's value at stereo 0 to its own noise at stereo 1;
        // its generator advances every block either way.
        lfoB = (1.0f - stereo_) * lfoA + stereo_ * 10.0f * randomLfo(b);
    } else {
        // A sine B is shifted by up to half a cycle; both phases restart at 0 on reset, so at
        // equal rates stereo 1 puts B in antiphase to A.
        lfoB = static_cast<float>(std::sin(b.phase + stereo_ * std::numbers::pi));
        b.phase = std::fmod(b.phase + phaseScale * b.frequency, kTwoPi);
    }

    for (auto [chain, lfo] : {std::pair{&a, lfoA}, std::pair{&b, lfoB}}) {
        // p = exp(w) to third order, w = -2 pi fc / r: the pole of (p - 1/z) / (1 - p/z).
        const float w = -2.0f * std::numbers::pi_v<float> * cutoff(lfo * 100.0f * chain->depth) / sampleRate();
        // For example, at 1040 Hz and 48 kHz, w ≈ -0.136 and p ≈ 0.8727, matching exp(w) to four
        // places.
        chain->p = 1.0f + w + w * w / 2.0f + w * w * w / 6.0f;
        chain->u = 1.0f - chain->p;
    }

    for (int i = 0; i < frames; ++i) {
        const float inL = left[i];
        const float inR = right[i];
        // In series mode A takes L + R and B takes A's output; in parallel mode A takes L and B
        // takes R.
        const float yA = runChain(a, inL + routing_ * inR, fade_);
        const float yB = runChain(b, complement_ * inR + routing_ * yA, fade_);
        fade_ += 0.08f * (1.0f - fade_);

        const float v = dryWet_.next();
        const float dry = 1.0f - v * v;
        // Dry is 1 and wet is 0 at v = 0, and the reverse at v = 1; at v = 0.5, dry is 0.75 and
        // wet is 1.5 × 0.75 = 1.125.
        const float wet = ((2.0f - 2.0f * v) * v + 1.0f) * (2.0f * v - v * v);
        // Series mode puts yB on both sides; parallel mode sends yA left and yB right.
        left[i] = dry * inL + wet * (routing_ * yB + complement_ * yA);
        right[i] = dry * inR + wet * yB;
    }
}

}  // namespace Zentara::dsp
