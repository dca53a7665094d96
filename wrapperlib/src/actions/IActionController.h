#pragma once
// What the parameter actions need of the plug-in object. The plug-in object
// implements it; tests drive the actions through a fake. Message thread only.

#include "Params/IParamListener.h"
#include "Params/ParamDescriptor.h"
#include "Params/ParamIds.h"
#include "Params/ParamValue.h"

#include <cstdint>
#include <optional>
#include <span>

namespace Zentara::WrapperLib {

// Fixed edit sources of the plug-in object used by the actions.
namespace EditSource {
inline constexpr std::int32_t kUndo = 2;              // undo replays and the XML data loader
inline constexpr std::int32_t kXmlDataLoader = 2;
inline constexpr std::int32_t kSampleManager = 3;     // path normalisation
inline constexpr std::int32_t kPresetLock = 4;
inline constexpr std::int32_t kFirstActionSource = 13; // the counter's first value
} // namespace EditSource

class IActionController {
public:
    virtual ~IActionController() = default;

    // Registers the listener for a global id; an id without parameter throws
    // std::out_of_range ("ParamInterface <id> ...").
    virtual void AddParamListener(ParamId id, IParamListener* listener) = 0;
    virtual void RemoveParamListener(ParamId id, IParamListener* listener) = 0;

    // -1.0 for an id without parameter or a data value.
    virtual float GetParamValueFloat(ParamId id) const = 0;
    // The bytes of a data parameter; none for an id without parameter or a float value.
    virtual std::optional<std::span<const std::uint8_t>> GetParamDataBlock(ParamId id) const = 0;
    // An edit of the given source; ids that map to no slot are ignored.
    virtual bool SetParamValue(std::int32_t editSource, ParamId id, const ParamValue& value) = 0;
    // The descriptor of the id in its slot's current instrument; a default one when none.
    virtual const ParamDescriptor& GetParamDescriptor(ParamId id) const = 0;

    // A new edit source for an action (13, 14, ...).
    virtual std::int32_t TakeEditSource() = 0;

    // The preset-loading flag and the object's second loading flag.
    virtual bool IsPresetLoading() const = 0;
    virtual bool IsLoadingBlocked() const = 0;
    // True while any slot record is marked busy.
    virtual bool IsAnySlotBusy() const = 0;
    // The preset manager's edit notification: marks the slot's current preset edited.
    virtual void NotifyPresetEdited(ParamId id, std::uint32_t slot, std::int32_t singleId) = 0;
};

} // namespace Zentara::WrapperLib
