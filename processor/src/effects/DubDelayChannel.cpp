/*
 * Models one channel of a bucket-brigade delay per sample: the input is filtered and compressed,
 * clocked through the line, then sent through a short modulated line for wow, expanded and
 * tone-filtered, and fed back through a scaled band-pass into the next sample's input stage.
 * Parameter changes reach the coefficients through followers in derive(), called on the first of
 * every 32 samples. prepare() must run before process(): it sets the rate-dependent filters,
 * allocates both lines, resets and derives.
 */
#include "effects/DubDelayChannel.h"

#include "dsp/Shaping.h"

#include <algorithm>
#include <cmath>

namespace Zentara::dsp {

namespace {
constexpr unsigned kUpdateMask = 31;
constexpr double kModulationCentre = 0.051776692;  // seconds
constexpr double kModulationSpan = 0.41421354;     // seconds per unit of depth / rate * shape
}  // namespace

void DubDelayChannel::prepare(float sampleRate, const Values& values)
{
    const double r = sampleRate;
    rate_ = sampleRate;
    // Step per 32-sample update, 10 units per second, so a follower crosses 0 to 1 in 0.1 s; at 48
    // kHz the step is about 0.00667.
    const float step = 10.0f / sampleRate * 32.0f;
    for (SlewFollower* f : {&delay_, &feedback_, &tone_, &wet_})
        f->setStep(step);
    lfoRate_.setSampleRate(sampleRate);
    lfoDepth_.setSampleRate(sampleRate);

    h1_.setCoefficients(Biquad::fromAnalog(0.0, 0.010027594, 0.0, 2.7594e-7, 0.010027594, 1.0, r));
    h2_.setCoefficients(Biquad::fromAnalog(2.64e-7, 0.00232, 1.0, 2.64e-7, 0.00452, 1.0, r));
    h3_.setCoefficients(Biquad::fromAnalog(0.0, 0.0, 1.36, 1.90356485e-9, 4.32e-5, 1.0, r));
    h4_.setCoefficients(FirstOrderSection::fromAnalog(0.0, 0.07122206, 3.2630615e-5, 1.0, r));
    h5_.setCoefficients(Biquad::fromAnalog(0.0, 0.0, 2.3645737, 1.86533375e-9, 2.736449e-5, 1.0, r));
    h6_.setCoefficients(Biquad::fromAnalog(0.0, 0.0, 1.3839688, 1.837928375e-9, 6.9961615e-5, 1.0, r));
    h8Unit_ = Biquad::fromAnalog(0.0, 0.017625, 0.0, 2.209e-7, 0.00564, 1.0, r);
    envelope1_.setCoefficients(FirstOrderSection::fromAnalog(0.0, 1.0, 0.01, 1.0, r));
    envelope2_.setCoefficients(envelope1_.coefficients());

    line_.allocate();
    // Longest read: 0.103553385 s (centre plus full swing), the followers' settling overshoot
    // and the interpolation neighbour.
    modulation_.allocate(static_cast<int>(std::ceil(0.104f * sampleRate)) + 3);
    reset();
    derive(values);
}

void DubDelayChannel::reset() noexcept
{
    // lfoRate_ restarts at 1 Hz rather than 0, since process() divides by it.
    lfoRate_.setState(1.0f);
    for (SlewFollower* f : {&delay_, &feedback_, &tone_, &wet_})
        f->setState(0.0f);
    for (Biquad* b : {&h1_, &h2_, &h3_, &h5_, &h6_, &h8_})
        b->reset();
    for (FirstOrderSection* s : {&h4_, &h7_, &envelope1_, &envelope2_})
        s->reset();
    line_.clear();
    modulation_.clear();
    lfoPhase_ = 0.0;
    feedbackSignal_ = 0.0f;
    counter_ = 0;
    force_ = true;
}

void DubDelayChannel::setTone(float tone) noexcept
{
    constexpr float omega = 942.47784f;  // 300 pi
    // A tone of 0 gives 300 r / 5000 and a tone of 1 gives 300 r / 300 = r; at 48 kHz and tone 0
    // the term is 2880.
    const float cutoffTerm = 300.0f * rate_ / (5000.0f - 4700.0f * tone);
    const float norm = 1.0f / (rate_ + omega);
    h7_.setCoefficients({(omega + cutoffTerm) * norm, (omega - cutoffTerm) * norm, (omega - rate_) * norm});
}

void DubDelayChannel::derive(const Values& values) noexcept
{
    lfoRate_.setTarget(19.0f * curveP(values.rate) + 1.0f);  // Hz
    lfoDepth_.setTarget(curveP(values.depth));
    line_.setClockStep(clockedSeconds(delay_.moveToward(values.delay)) * rate_ / BucketBrigadeLine::kCells);
    const float fb = feedback_.moveToward(values.feedback);
    // Only the numerator is scaled, so feedback 0 silences the feedback path while the poles stay
    // unchanged.
    h8_.setCoefficients({h8Unit_.b0 * fb, h8Unit_.b1 * fb, h8Unit_.b2 * fb, h8Unit_.a1, h8Unit_.a2});
    setTone(tone_.moveToward(curveP2(values.tone)));
    wet_.moveToward(values.wet);
}

float DubDelayChannel::process(float x, const Values& values) noexcept
{
    if ((counter_++ & kUpdateMask) == 0 || force_) {
        derive(values);
        force_ = false;
    }
    const float rateHz = lfoRate_.next();
    const float depth = lfoDepth_.next();

    const float y1 = h1_.process(x);
    // feedbackSignal_ holds the previous sample's h8_ output, so the loop closes with a one-sample
    // delay.
    const float y2 = h2_.process(2.0f * y1 - 2.0f * feedbackSignal_);

    // Compressor: level-normalised by the square root of its envelope.
    const float c = y2 + 2.0f * feedbackSignal_;
    const float e1 = envelope1_.process(std::fabs(c));
    // Envelopes below 1e-6 give 0, so there is no division by a near-zero root; an envelope of
    // 0.01 divides by 0.1.
    const float compressed = e1 < 1e-6f ? 0.0f : saturateS(c * 0.12690382f / std::sqrt(e1));
    const float y3 = h3_.process(7.5f * compressed);
    const float y4 = h4_.process(y3);

    const float read = line_.process(y4);
    modulation_.write(3.0f * saturateS(read * 0.41666666f));

    lfoPhase_ += static_cast<double>(rateHz) / rate_;
    if (lfoPhase_ >= 1.0)
        lfoPhase_ -= std::floor(lfoPhase_);
    const double o = 0.5 - lfoPhase_;
    // o runs from 0.5 down to -0.5 over a turn, and o(1 - 2|o|) is a parabolic wave peaking at
    // ±0.125 where o is ±0.25.
    const double shape = o * (1.0 - 2.0 * std::fabs(o));
    const double modDelay =
        std::max(0.0, (kModulationCentre + kModulationSpan * static_cast<double>(depth) / rateHz * shape) * rate_);
    // The sample written above is one back from the write position.
    const float m = modulation_.read(modDelay + 1.0f);

    const float y6 = h6_.process(h5_.process(m));
    // Expander: the inverse of the input compression.
    const float e2 = envelope2_.process(std::fabs(y6));
    const float y7 = 7.5f * saturateS(e2 * 0.26190478f * y6);
    const float t = h7_.process(y7);
    feedbackSignal_ = h8_.process(t);
    const float w = wet_.state();
    // The wet state only moves in derive(), so the mix steps every 32 samples.
    return (1.0f - w) * x - w * t;
}

}  // namespace Zentara::dsp
