#pragma once
// The parameters whose names the framework fixes, resolved once per slot into id
// tables so that any subsystem reaches reserved parameter n of slot s without a name
// lookup. Row indices are positions in the name lists below.
//
// Threads: filled on the message thread while a slot is (re)configured; read from
// any thread without lock.

#include "Params/ParamIds.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Zentara::WrapperLib {

namespace ReservedNames {
inline constexpr std::size_t kReservedCount = 69;
inline constexpr std::size_t kReservedHostCount = 34;
inline constexpr std::size_t kReservedInternalCount = 25;
inline constexpr std::size_t kMidiControllerCount = 14;
// One entry without channel, then MIDI channels 1 to 16.
inline constexpr std::size_t kEntriesPerController = 17;
inline constexpr std::size_t kMidiControllerEntries = kMidiControllerCount * kEntriesPerController;   // 238

extern const std::array<const char*, kReservedCount> kReserved;
extern const std::array<const char*, kReservedHostCount> kReservedHost;
extern const std::array<const char*, kReservedInternalCount> kReservedInternal;
extern const std::array<const char*, kMidiControllerCount> kMidiControllers;

// "Channel" + channel (1-16) + "_" + the controller name.
std::string ChannelControllerName(std::uint32_t channel, std::string_view controller);
} // namespace ReservedNames

// Rows of the reserved tables used by the framework.
namespace ReservedRow {
inline constexpr std::uint32_t kKeyboardNote1 = 0;
inline constexpr std::uint32_t kPresetLoading = 4;
inline constexpr std::uint32_t kMultiCore = 18;
inline constexpr std::uint32_t kMidiEvent = 68;
inline constexpr std::uint32_t kMidiChannelInternal = 5;
inline constexpr std::uint32_t kCpuInternal = 6;
inline constexpr std::uint32_t kGuiVisibleInternal = 14;
} // namespace ReservedRow

// A slot set's id tables (the plug-in object holds one for the normal and one for the
// alternate set). Ids are global (slot x 1,000,000 + local id, bit 31 kept); -1 where
// the slot's processor lacks the name.
struct ReservedIdTables {
    static constexpr std::uint32_t kRows = 3;
    static constexpr std::int32_t kNone = -1;

    explicit ReservedIdTables(std::int32_t value = 0);

    std::vector<std::array<std::int32_t, ReservedNames::kReservedCount>> reserved;
    std::vector<std::array<std::int32_t, ReservedNames::kReservedHostCount>> reservedHost;
    std::vector<std::array<std::int32_t, ReservedNames::kReservedInternalCount>> reservedInternal;
    std::vector<std::array<std::optional<ParamId>, ReservedNames::kMidiControllerEntries>> midiControllers;
    std::int32_t value;

    // Empty for a slot of 3 and above, an index beyond its list, or an id of -1.
    std::optional<ParamId> Reserved(std::uint32_t index, std::uint32_t slot) const;
    std::optional<ParamId> ReservedHost(std::uint32_t index, std::uint32_t slot) const;
    std::optional<ParamId> ReservedInternal(std::uint32_t index, std::uint32_t slot) const;
    // Entry controller x 17 (+ channel 1-16); empty when out of range or unset.
    std::optional<ParamId> MidiController(std::uint32_t entry, std::uint32_t slot) const;

    // Exchanges the slot's rows of all four tables with `other`.
    void SwapRows(ReservedIdTables& other, std::uint32_t slot);
};

// Resolves the reserved names of a processor (its descriptor set in the process-wide
// array) into the slot's rows. Processor 0 clears the rows (and, for slot 0, the MIDI
// controller row); slot 0 also gets its MIDI controller row from names.
void FillReservedIds(std::uint32_t processorId, ReservedIdTables& tables, std::uint32_t slot);

// The slot's MIDI controller row from the instrument's parameter names: entry k x 17
// the controller's own name, k x 17 + c its "Channel<c>_" form; missing names stay empty.
void FillChannelControllerParamIds(std::uint32_t instrumentId, std::uint32_t slot, ReservedIdTables& tables);

// The controller mapped, in the selected MIDI-learn configuration, to a controller
// number on channel 0: a local parameter index of the slot's processor, or -1.
using ControllerAssignmentLookup = std::function<std::int32_t(std::int32_t controllerNumber)>;

// The MIDI controller row of a part slot (1 or 2): a name of the slot's processor
// gives its id; else a name of the reference processor, through its controller number
// and the configuration's assignment, gives the slot processor's parameter at that
// index; else the entry stays empty.
void FillMidiControllerIds(std::uint32_t referenceProcessorId, std::uint32_t processorId, ReservedIdTables& tables,
                           std::uint32_t slot, const ControllerAssignmentLookup& assignment);

} // namespace Zentara::WrapperLib
