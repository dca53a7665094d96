#pragma once

#include "dsp/ModuleParameters.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace Zentara::dsp {

// One effect module of an effect slot. Life cycle and threads:
//  - prepare(rate) on the set-up thread (sample-rate change, before the first block): sizes and
//    allocates every buffer for the rate, then resets. The only call that allocates.
//  - reset(), process(), setTempo() and the parameter calls on the processing thread: no
//    allocation, lock, log or exception.
// Parameters are normalised floats addressed by the module's keys (keys()); a key can also be
// bound to a float owned by the caller, which is read at the start of every block.
class Effect {
public:
    // Largest block process() accepts; larger blocks are cut into pieces of this size.
    static constexpr int kMaxBlockFrames = 32;

    virtual ~Effect() = default;
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;

    // The module name the processor binds parameters by ("FlangerStereo", ...).
    virtual const char* moduleName() const noexcept = 0;

    virtual void prepare(double sampleRate) = 0;
    bool prepared() const noexcept { return sampleRate_ > 0.0f; }
    float sampleRate() const noexcept { return sampleRate_; }

    // Clears every line, filter and follower so that the next block starts from silence;
    // parameter values and bindings stay.
    virtual void reset() noexcept = 0;

    // Processes frames samples of left and right in place (any frames >= 0). Before prepare()
    // the block passes through unchanged.
    void process(float* left, float* right, int frames) noexcept;

    // Beats per minute (120 until set). Modules with tempo-synced times read it; a tempo of 0
    // or below makes the tempo-dependent modules pass their input through.
    void setTempo(float bpm) noexcept { tempo_ = bpm; }
    float tempo() const noexcept { return tempo_; }

    std::span<const char* const> keys() const noexcept { return keys_; }
    // False for a key the module does not list.
    bool setParameter(std::string_view key, float value) noexcept;
    float parameter(std::string_view key) const noexcept;
    bool bindParameter(std::string_view key, const float* source, std::int32_t offset) noexcept;
    // All values to 0 and every binding removed (the initial state of a slot's module).
    void clearParameters() noexcept { params_.clear(); }

protected:
    explicit Effect(std::span<const char* const> keys) : params_(keys), keys_(keys) {}

    // One piece of at most kMaxBlockFrames frames, called only when prepared.
    virtual void processBlock(float* left, float* right, int frames) noexcept = 0;
    void setPreparedRate(double sampleRate) noexcept { sampleRate_ = static_cast<float>(sampleRate); }

    ModuleParameters params_;

private:
    std::span<const char* const> keys_;
    float sampleRate_ = 0.0f;
    float tempo_ = 120.0f;
};

}  // namespace Zentara::dsp
