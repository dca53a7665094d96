#pragma once
// Edit origins (`ParamChangeOrigin`): the signed code every parameter edit carries.
// It reaches the undo system, the listeners and the mapping manager unchanged and
// selects the branches of the plug-in object's edit road. Numbers from 13 up are
// listener numbers handed out by the plug-in object; each listener edits with its
// own number so that it recognises its edits when notified.

#include "ParamDescriptor.h"

#include <cstdint>

namespace Zentara::WrapperLib {

namespace ParamChangeOrigin {
inline constexpr std::int32_t kHost = 0;                // host writes, standalone host messages
inline constexpr std::int32_t kSilentStore = 1;         // stored only
inline constexpr std::int32_t kProgrammatic = 2;        // a change the host must see
inline constexpr std::int32_t kEngine = 3;              // value returned by the engine
inline constexpr std::int32_t kPresetLock = 4;          // locked values re-applied after a load
inline constexpr std::int32_t kMidiAssignment = 5;      // MIDI-assigned controller value
inline constexpr std::int32_t kMidiTakeoverPreview = 6; // listeners see it, the parameter keeps its value
inline constexpr std::int32_t kPresetLoading = 8;       // "PresetLoading" marks, mapping manager updates
inline constexpr std::int32_t kOneShotGesture = 10;     // wrapped in its own host begin/end edit
inline constexpr std::int32_t kMappingUser = 11;        // mapping manager's user-level edits
inline constexpr std::int32_t kRpn = 12;                // complete (N)RPN message
inline constexpr std::int32_t kFirstListener = 13;      // first listener number
} // namespace ParamChangeOrigin

// Host application codes the edit road tests.
namespace HostApplication {
inline constexpr std::int32_t kAbletonLive = 1;
inline constexpr std::int32_t kFLStudio = 3;
inline constexpr std::int32_t kProTools = 7;
} // namespace HostApplication

// What each origin does on the edit road, independent of the parameter.
namespace OriginRules {

// Origins 1, 4 and 8 skip undo, the preset's modified mark and (with 9) the mapping manager.
constexpr bool IsQuiet(std::int32_t origin)
{
    return origin == ParamChangeOrigin::kSilentStore || origin == ParamChangeOrigin::kPresetLock ||
           origin == ParamChangeOrigin::kPresetLoading;
}
constexpr bool ConsidersUndo(std::int32_t origin) { return !IsQuiet(origin); }
constexpr bool MayMarkPresetModified(std::int32_t origin) { return !IsQuiet(origin); }
constexpr bool StoresValue(std::int32_t origin) { return origin != ParamChangeOrigin::kMidiTakeoverPreview; }
constexpr bool NotifiesListeners(std::int32_t origin)
{
    return origin != ParamChangeOrigin::kSilentStore && origin != ParamChangeOrigin::kPresetLock;
}
constexpr bool FollowsMappingManager(std::int32_t origin) { return !IsQuiet(origin) && origin != 9; }

// Whether the origin qualifies for reporting outward (host or processor queue). The
// pitch-bend and mod-wheel exception of origin 0 is the caller's.
constexpr bool QualifiesForReport(std::int32_t origin, std::int32_t hostApplicationCode)
{
    return origin == ParamChangeOrigin::kProgrammatic || origin >= 9 ||
           (origin == ParamChangeOrigin::kMidiAssignment && hostApplicationCode == HostApplication::kFLStudio);
}

// Origins whose edits may be recorded for undo, filtered by the descriptor's history flags.
inline bool IsUndoableOrigin(std::int32_t origin, const ParamDescriptor& descriptor)
{
    if (origin == ParamChangeOrigin::kEngine)
        return !descriptor.HasFlag(ParamFlag::kNoUndoFromProcessor);
    if (origin >= ParamChangeOrigin::kMappingUser)
        return !descriptor.HasFlag(ParamFlag::kNoUndoFromUI);
    return origin == ParamChangeOrigin::kMidiAssignment || origin == 9 ||
           origin == ParamChangeOrigin::kOneShotGesture;
}

} // namespace OriginRules

} // namespace Zentara::WrapperLib
