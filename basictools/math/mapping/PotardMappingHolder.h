#pragma once
// Holds one knob curve by value (no allocation on copy), or references a custom
// mapping owned elsewhere (the instrument's mapping tables).

#include "PotardMappings.h"

#include <cstdint>
#include <variant>

namespace Zentara::MappingTools {

// Kind numbers of a held curve; 16 is a reference to a custom mapping.
enum class PotardMappingKind : std::int32_t {
    Linear = 1,
    Reverse,
    Polynomial,
    InvPolynomial,
    Exponential,
    BipolarExp,
    BipolarPolynomial,
    BipolarVariableCenterInvPow,
    EnveloppeTime,
    MixerTime,
    VuMeter,
    Harmonic,
    PiecewiseLinear,
    Inverse,
    SemiToneToFreq,
    Custom,
};

class PotardMappingHolder {
public:
    // Alternatives in kind order: the index is the kind number minus one.
    using Curve = std::variant<LinearPotardMapping, ReversePotardMapping, PolynomialPotardMapping,
                               InvPolynomialPotardMapping, ExponentialPotardMapping, BipolarExpPotardMapping,
                               BipolarPolynomialPotardMapping, BipolarVariableCenterInvPowPotardMapping,
                               EnveloppeTimeMapping, MixerTimeMapping, VuMeterMapping, HarmonicMapping,
                               PiecewiseLinearPotardMapping, InversePotardMapping, SemiToneToFreqMapping,
                               const IPotardMappingCustom*>;

    PotardMappingHolder() = default; // Linear
    template <typename T>
    PotardMappingHolder(const T& curve) : mCurve(curve) {}
    // References a custom mapping; the caller keeps it alive while the holder uses it.
    explicit PotardMappingHolder(const IPotardMappingCustom& custom) : mCurve(&custom) {}

    PotardMappingKind GetKind() const { return static_cast<PotardMappingKind>(mCurve.index() + 1); }
    bool IsCustom() const { return GetKind() == PotardMappingKind::Custom; }

    const IPotardMapping& Get() const
    {
        if (const auto* custom = std::get_if<const IPotardMappingCustom*>(&mCurve))
            return **custom;
        return std::visit(
            [](const auto& curve) -> const IPotardMapping& {
                if constexpr (std::is_pointer_v<std::decay_t<decltype(curve)>>)
                    return *curve;
                else
                    return curve;
            },
            mCurve);
    }
    const IPotardMapping* operator->() const { return &Get(); }

    const Curve& GetCurve() const { return mCurve; }

private:
    Curve mCurve;
};

} // namespace Zentara::MappingTools
