#pragma once
// The effects section: three serial effect slots after the engine's stereo output.
// Every slot owns one instance of each effect module, so switching a slot's type
// never allocates and a module keeps its state while another type runs.
// Used on its processor's processing thread only.

#include <cstdint>
#include <memory>

namespace Zentara::dsp {
class Effect;
}

namespace Zentara::Orvanel {

class FxSlotModules;

class alignas(16) FxProcessor {
public:
    static constexpr std::int32_t kBlockSize = 32;   // frames of every buffer
    static constexpr std::int32_t kSlotCount = 3;

    enum SlotType : std::int32_t {
        kNone = 0, kFlanger = 1, kDualPhaser = 2, kChorus = 3, kDelay = 4, kReverb = 5, kDubDelay = 6,
        kTypeCount = 7
    };

    struct BlockInfo {
        float tempo;           // beats per minute
        float sampleRate;      // Hz
        std::int32_t frames;   // 0 to kBlockSize
    };

    FxProcessor();
    ~FxProcessor();
    FxProcessor(const FxProcessor&) = delete;
    FxProcessor& operator=(const FxProcessor&) = delete;

    // Puts the phaser, chorus, delay and reverb of every slot in their initial state
    // and clears their bindings. Called before the parameters are bound; until then
    // slots of those types pass their input through.
    void Initialise();

    // Binds `key` of the named module in `slot` (0 to 2) to a value the processor
    // stores; `offset` is the processor's own parameter offset. Unknown keys are
    // ignored; an unknown module throws std::runtime_error("Unknown module in FxProcessor").
    void Bind(const char* module, std::int32_t slot, const char* key, const float* value, std::int32_t offset);

    // Clears every module's signal state (delay lines, filters); bound values stay.
    void Reset();
    // Prepares every module for the rate (sizes its lines and clears them). Set-up
    // thread only: this allocates. `sampleRate` > 0.
    void SetSampleRate(float sampleRate);

    // Runs the three slots from the input pair to the output pair.
    void Process(const BlockInfo& block);

    void SetSlotType(std::int32_t slot, std::int32_t type);   // clamped to 0..6
    void SetSlotActive(std::int32_t slot, bool active);
    void SetSlotDryWet(std::int32_t slot, float dryWet);      // stored; the modules mix themselves
    std::int32_t SlotType(std::int32_t slot) const { return mSlots[slot].type; }
    bool SlotActive(std::int32_t slot) const { return !mSlots[slot].inactive; }
    float SlotDryWet(std::int32_t slot) const { return mSlots[slot].dryWet; }

    float* InputLeft() { return mInput[0]; }
    float* InputRight() { return mInput[1]; }
    const float* OutputLeft() const { return mOutput[0]; }
    const float* OutputRight() const { return mOutput[1]; }

private:
    struct Slot {
        float dryWet = 0.0f;
        bool inactive = true;
        std::int32_t type = kNone;
    };

    void RunSlot(std::int32_t slot, float* const in[2], float* const out[2], const BlockInfo& block);
    dsp::Effect* ModuleOfType(std::int32_t slot, std::int32_t type);

    alignas(16) float mInput[2][kBlockSize] = {};
    alignas(16) float mOutput[2][kBlockSize] = {};
    alignas(16) float mBetween[2][2][kBlockSize] = {};   // after slot 1, after slot 2
    Slot mSlots[kSlotCount];
    std::unique_ptr<FxSlotModules> mModules[kSlotCount];
    bool mInitialised = false;
};

}  // namespace Zentara::Orvanel
