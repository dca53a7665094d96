// Undo recording of the plug-in object: its view for the recorder (descriptors,
// values, slots, flags, the preset manager) and the replay of recorded parameter
// changes. Message thread.

#include "BaseController.h"

namespace Zentara::WrapperLib {

// Members are built in declaration order, so host and paramHost already exist when recorder is
// given them; keep recorder declared after both.
struct BaseController::UndoRecording {
    class Host : public IUndoRecorderHost {
    public:
        explicit Host(BaseController& owner) : mOwner(owner) {}

        // An id outside the slots gives the empty descriptor, whose empty name the
        // recorder ignores.
        const ParamDescriptor* FindUndoDescriptor(ParamId id) override { return &mOwner.GetParamDescriptor(id); }
        // An empty optional when FindParamInterface finds no parameter object for the id, instead
        // of a made-up value.
        std::optional<ParamValue> GetUndoCurrentValue(ParamId id) override
        {
            if (const BaseParameter* param = mOwner.FindParamInterface(id))
                return param->GetValue();
            return std::nullopt;
        }
        std::vector<ParamId> GetUndoMappingSources(ParamId id) override { return mOwner.GetUndoMappingSources(id); }
        // A slot at or past kSlotCount answers 0 without asking the controller.
        std::uint32_t GetUndoSlotProcessorId(std::uint32_t slot) override
        {
            return slot < kSlotCount ? mOwner.GetSlotProcessorId(slot) : 0;
        }
        // Suspended from terminate until the next initialisation has finished (nothing
        // the default preset sets up is recorded either).
        bool IsUndoSuspended() const override { return !mOwner.IsInitialised() || mOwner.IsTerminating(); }
        bool IsRestoringHostStateForUndo() const override { return mOwner.IsRestoringHostState(); }
        bool IsInitialisedForUndo() const override { return mOwner.IsInitialised(); }
        IPresetManager* GetUndoPresetManager() override { return mOwner.mPresetManager.get(); }
        void OnParameterUndoRecorded() override { mOwner.OnParameterUndoRecorded(); }

    private:
        BaseController& mOwner;
    };

    // Recorded parameter changes replay as edits of the undo system's own origin.
    class ParamHost : public IUndoParamHost {
    public:
        explicit ParamHost(BaseController& owner) : mOwner(owner) {}
        // Replay goes through the controller's own BeginEdit, SetParamValue and EndEdit with the
        // origin the recorder passes, so a replayed change takes the same road as any other edit.
        void BeginEdit(std::int32_t origin, ParamId id) override { mOwner.BeginEdit(origin, id); }
        void SetParamValue(std::int32_t origin, ParamId id, const ParamValue& value) override
        {
            mOwner.SetParamValue(origin, id, value);
        }
        void EndEdit(std::int32_t origin, ParamId id) override { mOwner.EndEdit(origin, id); }
        const ParamDescriptor& GetParamDescriptor(ParamId id) override { return mOwner.GetParamDescriptor(id); }
        std::string GetParamName(ParamId id) override
        {
            const BaseParameter* param = mOwner.FindParamInterface(id);
            // The live parameter's name wins; without one the descriptor's name is used, which is
            // empty for an id outside the slots.
            return param != nullptr ? param->GetName() : mOwner.GetParamDescriptor(id).mName;
        }
        std::string GetHostValueText(ParamId id, float normalized) override
        {
            // Zero-initialised, so the copy loop below always finds a terminator even if the call
            // writes nothing.
            Steinberg::Vst::String128 text{};
            if (mOwner.getParamStringByValue(id, normalized, text) != Steinberg::kResultOk)
                return {};
            std::string out;
            for (const Steinberg::Vst::TChar* c = text; *c != 0; ++c)
                out += static_cast<char>(*c < 0x80 ? *c : '?');
            return out;
        }
        void MarkCurrentPresetModified() override
        {
            // Without a preset manager nothing is marked.
            if (mOwner.mPresetManager)
                mOwner.mPresetManager->SetModified(true);
        }

    private:
        BaseController& mOwner;
    };

    explicit UndoRecording(BaseController& owner)
        : host(owner), paramHost(owner), recorder(host, paramHost, owner.mUndoSystem)
    {
    }

    Host host;
    ParamHost paramHost;
    UndoRecorder recorder;
};

// Keeps only mappings that have a valid source and a slot of -1. A mapping with slot 2 is skipped
// even if its source is valid.
std::vector<ParamId> BaseController::GetUndoMappingSources(ParamId id)
{
    std::vector<ParamId> sources;
    for (const ParamMappingMgr::Mapping& mapping : mMappingManager.CollectMappingsOfParam(id))
        if (mapping.source != kInvalidParamId && mapping.slot == -1)   // -1: a mapping within the parameter's slot
            sources.push_back(mapping.source);
    return sources;
}

// GetUndoRecorder dereferences mUndoRecording without a check, so the object made here must be
// stored there before any of the forwarding methods below run.
std::shared_ptr<BaseController::UndoRecording> BaseController::MakeUndoRecording(BaseController& owner)
{
    return std::make_shared<UndoRecording>(owner);
}

UndoRecorder& BaseController::GetUndoRecorder()
{
    return mUndoRecording->recorder;
}

// This method and those after it forward their arguments unchanged to the recorder; all rules on
// sources, snapshots and preset-change brackets live there.
void BaseController::RecordParameterUndo(std::int32_t source, ParamId id, const ParamValue& newValue, bool force)
{
    GetUndoRecorder().RecordParameterUndo(source, id, newValue, force);
}

bool BaseController::IsUndoableSource(std::int32_t source, ParamId id)
{
    return GetUndoRecorder().IsUndoableSource(source, id);
}

bool BaseController::ShouldRecordUndo(std::int32_t source, ParamId id, const ParamValue& newValue)
{
    return GetUndoRecorder().ShouldRecordUndo(source, id, newValue);
}

bool BaseController::UpdatePresetSnapshot(ParamId id, ParamValue& oldValue, const ParamValue& newValue)
{
    return GetUndoRecorder().UpdatePresetSnapshot(id, oldValue, newValue);
}

void BaseController::BeginPresetChange(std::int32_t kind)
{
    GetUndoRecorder().BeginPresetChange(kind);
}

void BaseController::EndPresetChange()
{
    GetUndoRecorder().EndPresetChange();
}

void BaseController::AbortPresetChange()
{
    GetUndoRecorder().AbortPresetChange();
}

void BaseController::SetUndoEnabled(bool enabled, bool clear)
{
    GetUndoRecorder().SetUndoEnabled(enabled, clear);
}

bool BaseController::IsUndoEnabled() const
{
    // Reads mUndoRecording directly because GetUndoRecorder is not const and cannot be called from
    // this const method.
    return mUndoRecording->recorder.IsUndoEnabled();
}

} // namespace Zentara::WrapperLib
