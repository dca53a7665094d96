#pragma once
// A recorded parameter edit: the value before and after, replayed through the
// plug-in object's parameter manager with the undo system's edit source.

#include "UndoableChange.h"

#include "Params/ParamDescriptor.h"
#include "Params/ParamIds.h"
#include "Params/ParamValue.h"

#include <cstdint>
#include <string>

namespace Zentara::WrapperLib {

// What a parameter change needs of the plug-in object. Message thread only.
class IUndoParamHost {
public:
    virtual ~IUndoParamHost() = default;
    virtual void BeginEdit(std::int32_t origin, ParamId id) = 0;
    virtual void SetParamValue(std::int32_t source, ParamId id, const ParamValue& value) = 0;
    virtual void EndEdit(std::int32_t origin, ParamId id) = 0;
    virtual const ParamDescriptor& GetParamDescriptor(ParamId id) = 0;
    virtual std::string GetParamName(ParamId id) = 0;
    // The host-visible parameter's own text of a normalized value (without unit).
    virtual std::string GetHostValueText(ParamId id, float normalized) = 0;
    // Marks the current preset modified; nothing when there is no preset manager.
    virtual void MarkCurrentPresetModified() = 0;
};

class ParameterUndoableChange : public UndoableChange {
public:
    ParameterUndoableChange(IUndoParamHost& host, ParamId id, ParamValue before, ParamValue after);

    bool Redo() override;
    bool Undo() override;
    // Takes the later change's value after when it edits the same parameter.
    bool Merge(const UndoableChange& later) override;
    bool IsNoOp() const override;

    ParamId GetParamId() const { return mParamId; }
    const ParamValue& GetValueBefore() const { return mBefore; }
    const ParamValue& GetValueAfter() const { return mAfter; }

private:
    void Apply(const ParamValue& value);
    void UpdateDescription();
    std::string ValueText(const ParamValue& value);

    std::int32_t mParamId;   // global id, bit 31 kept
    ParamValue mBefore;
    ParamValue mAfter;
    IUndoParamHost& mHost;
};

} // namespace Zentara::WrapperLib
