#pragma once
// The vocabulary of the timbre text: the version line, the keys of every line
// kind with the decimals the writer uses, the names of the modulation source
// and destination codes, and the process-wide key indexes the reader looks
// keys up in. A key's position in its list is the index in group of the
// catalogue parameter it carries.

#include <cstdint>
#include <string_view>

#include "model/ModelIndices.h"

namespace Orvanel {

inline constexpr const char* kTimbreTextVersionWord = "OrvanelVirtualInstrumentTimbreVersion000";
inline constexpr std::int32_t kTimbreTextVersion = 4;

// Format flags of the version line; the writer sets all six (63).
namespace TimbreTextFlag {
inline constexpr std::uint64_t kDisplayUnits = 1;             // values in display units
inline constexpr std::uint64_t kCurrentUnits = 2;             // dB volumes, pan −63..63, …
inline constexpr std::uint64_t kFrameBeforeCount = 4;         // 2nd and 3rd integers: frame, count
inline constexpr std::uint64_t kSplitPortamento = 8;          // portamento on/off and shape apart
inline constexpr std::uint64_t kFrameTransitionsInPlace = 16; // delay/splice belong to their frame
inline constexpr std::uint64_t kEnvelopeLevels = 32;          // partials carry peak/sustain levels
inline constexpr std::uint64_t kAll = 63;
}  // namespace TimbreTextFlag

struct TimbreTextKey {
    const char* key;
    int decimals;
};

extern const TimbreTextKey kTimbreTextTimbreKeys[TimbreIndex::Count];
extern const TimbreTextKey kTimbreTextPartialKeys[PartialIndex::Count];
extern const TimbreTextKey kTimbreTextFrameKeys[FrameIndex::ValueCount];
extern const TimbreTextKey kTimbreTextModulatorKeys[RoutingIndex::Count];

inline constexpr const char* kWavePathKey = "OrvanelPTWaveFilePath";
inline constexpr const char* kScaleFactorsKey = "OrvanelEMScaleFactors";
// By harmonic array (carrier coefficients, carrier phases, modulator coefficients, phases).
extern const char* const kHarmonicVectorKeys[4];

// Names of the modulation codes 0..64; empty after the last named code.
inline constexpr int kModulationCodeSlots = 65;
extern const char* const kTimbreTextSourceNames[kModulationCodeSlots];
extern const char* const kTimbreTextDestinationNames[kModulationCodeSlots];

enum class TimbreTextKeyList : int { Timbre = 0, Modulator = 1, Partial = 2, Frame = 3 };

// Builds the four key indexes that do not exist yet; on allocation failure the
// lookups scan the lists instead. Built and freed with the parameter name index.
void BuildTimbreTextKeyIndexes();
void FreeTimbreTextKeyIndexes();

// Position of `key` in the list, −1 when absent. Any thread; allocates nothing.
int FindTimbreTextKey(TimbreTextKeyList list, std::string_view key);

}  // namespace Orvanel
