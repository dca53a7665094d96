#pragma once
// The built-in knob curves. Members are floats, kept in the order the curve
// record defines them; derived constants (reciprocals, scales) are stored so
// Map/Unmap stay division-light on the audio thread.

#include "IPotardMapping.h"

namespace Zentara::MappingTools {

class LinearPotardMapping : public IPotardMapping {
public:
    float Map(float x) const override { return x; }
    float Unmap(float y) const override { return y; }
    void MapBlock(float*, std::size_t) const override {}
};

class ReversePotardMapping : public IPotardMapping {
public:
    float Map(float x) const override { return 1.0f - x; }
    float Unmap(float y) const override { return 1.0f - y; }
    void MapBlock(float* values, std::size_t count) const override;
};

// y = x^p
class PolynomialPotardMapping : public IPotardMapping {
public:
    explicit PolynomialPotardMapping(float power) : mPower(power) {}
    float Map(float x) const override;
    float Unmap(float y) const override;
    float GetFirstShape() const override { return mPower; }
    void MapBlock(float* values, std::size_t count) const override;

protected:
    float mPower;
};

// y = 1 - (1 - x)^p
class InvPolynomialPotardMapping : public IPotardMapping {
public:
    explicit InvPolynomialPotardMapping(float power) : mPower(power) {}
    float Map(float x) const override;
    float Unmap(float y) const override;
    float GetFirstShape() const override { return mPower; }
    void MapBlock(float* values, std::size_t count) const override;

protected:
    float mPower;
};

// y = (e^(k x) - 1) * s; with s = 1 / (e^k - 1) the curve runs from 0 to 1.
class ExponentialPotardMapping : public IPotardMapping {
public:
    // Steepness k with the scale that makes the curve end at 1.
    explicit ExponentialPotardMapping(float steepness);
    ExponentialPotardMapping(float steepness, float scale) : mSteepness(steepness), mScale(scale) {}
    float Map(float x) const override;
    float Unmap(float y) const override;
    float GetFirstShape() const override { return mSteepness; }
    void MapBlock(float* values, std::size_t count) const override;
    float GetScale() const { return mScale; }

protected:
    float mSteepness;
    float mScale;
};

// The exponential curve mirrored around the centre (0.5, 0.5).
class BipolarExpPotardMapping : public ExponentialPotardMapping {
public:
    using ExponentialPotardMapping::ExponentialPotardMapping;
    float Map(float x) const override;
    float Unmap(float y) const override;
    void MapBlock(float* values, std::size_t count) const override;
};

// y = (sign(2x - 1) |2x - 1|^p + 1) / 2
class BipolarPolynomialPotardMapping : public IPotardMapping {
public:
    explicit BipolarPolynomialPotardMapping(float power) : mPower(power) {}
    float Map(float x) const override;
    float Unmap(float y) const override;
    float GetFirstShape() const override { return mPower; }
    void MapBlock(float* values, std::size_t count) const override;

private:
    float mPower;
};

// Power curve below the centre c, inverse power curve above it; (c, c) is fixed.
class BipolarVariableCenterInvPowPotardMapping : public InvPolynomialPotardMapping {
public:
    BipolarVariableCenterInvPowPotardMapping(float power, float centre)
        : InvPolynomialPotardMapping(power), mCentre(centre) {}
    float Map(float x) const override;
    float Unmap(float y) const override;
    float GetSecondShape() const override { return mCentre; }
    void MapBlock(float* values, std::size_t count) const override;

private:
    float mCentre;
};

// Envelope times: piecewise linear through 21 fixed points.
class EnveloppeTimeMapping : public IPotardMapping {
public:
    float Map(float x) const override;
    float Unmap(float y) const override;
    void MapBlock(float* values, std::size_t count) const override;
};

// Mixer times: piecewise linear through 10 fixed points.
class MixerTimeMapping : public IPotardMapping {
public:
    float Map(float x) const override;
    float Unmap(float y) const override;
    void MapBlock(float* values, std::size_t count) const override;
};

// Meter scale. Map only tells full scale (1) from the rest; Unmap turns a level
// position (0..1, 3 decades of gain) into the meter's display position.
class VuMeterMapping : public IPotardMapping {
public:
    float Map(float x) const override { return x == 1.0f ? 1.0f : 0.0f; }
    float Unmap(float y) const override;
    void MapBlock(float* values, std::size_t count) const override;
};

// Frequency ratios: 0..0.5 covers 1/k..1, 0.5..1 covers 1..k. Yields the ratio itself.
class HarmonicMapping : public IPotardMapping {
public:
    explicit HarmonicMapping(float ratio) : mRatio(ratio) {}
    float Map(float x) const override;
    float Unmap(float y) const override;
    float GetFirstShape() const override { return mRatio; }
    void MapBlock(float* values, std::size_t count) const override;
    bool CoversRange() const override { return true; }

private:
    float mRatio;
};

// The first three quarters of the travel reach the knee value k, the last quarter the rest.
class PiecewiseLinearPotardMapping : public IPotardMapping {
public:
    explicit PiecewiseLinearPotardMapping(float knee) : mKnee(knee) {}
    float Map(float x) const override;
    float Unmap(float y) const override;
    float GetFirstShape() const override { return mKnee; }
    void MapBlock(float* values, std::size_t count) const override;

private:
    float mKnee;
};

// Linear in 1/value between the bounds a < b (same sign): falls from 1 at x = 0 to 0 at x = 1.
class InversePotardMapping : public IPotardMapping {
public:
    // Throws CException when the bounds cross 0 or are not increasing.
    InversePotardMapping(float low, float high);
    float Map(float x) const override;
    float Unmap(float y) const override;
    float GetFirstShape() const override { return mLow; }
    float GetSecondShape() const override { return mHigh; }
    void MapBlock(float* values, std::size_t count) const override;

private:
    float mLow;
    float mInvHigh;
    float mHigh;
    float mInvLow;
};

// Semitones to frequency: y = a * 2^(x * d / 12), d = b - 1. Yields the plain value.
class SemiToneToFreqMapping : public IPotardMapping {
public:
    SemiToneToFreqMapping(float base, float b);
    float Map(float x) const override;
    float Unmap(float y) const override;
    float GetFirstShape() const override { return mBase; }
    float GetSecondShape() const override { return mSpan + 1.0f; }
    void MapBlock(float* values, std::size_t count) const override;
    bool CoversRange() const override { return true; }

private:
    float mBase;
    float mSpan;
    float mOneTwelfth;
    float mInvBase;
    float mInvSpan;
};

} // namespace Zentara::MappingTools
