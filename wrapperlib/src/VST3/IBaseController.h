#pragma once
// The framework's interfaces of the plug-in object, through which the GUI, the
// preset manager, the MIDI managers, the mapping manager and the tools reach it.
// Each holds the operations built so far; later parts add theirs.

#include "Params/ParamIds.h"
#include "Params/ParamValue.h"
#include "ZentaraProcessor/IParametersModifier.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Zentara::JuceZentaraLib {
class PresetData;
}

namespace Zentara::WrapperLib {

struct SampleExportEntry;
class JucedUIBuilder;
class IParamListener;

class IBaseController {
public:
    virtual ~IBaseController() = default;
    // Finds the resource files named after `baseName` (extension removed first).
    virtual void SetResourceBaseName(const std::string& baseName) = 0;
    virtual JucedUIBuilder* GetMainUIBuilder() const = 0;
    virtual bool GetLastStateRestoreResult() const = 0;
    // The processing road's pending flag, cleared in the same atomic step.
    virtual bool TakeProcessingPending() = 0;

    // Descriptor queries by parameter name ("_Slot<n>_" prefixes allowed) in a slot;
    // false for an unknown name. `defaultValue` receives a float default.
    virtual bool HasParam(const std::string& name, std::uint32_t slot) const = 0;
    virtual bool IsOptimizeSaveParam(const std::string& name, float& defaultValue, std::uint32_t slot) const = 0;
    virtual bool IsSavedInStateParam(const std::string& name, float& defaultValue, std::uint32_t slot) const = 0;
    virtual bool IsSavedInPresetParam(const std::string& name, float& defaultValue, std::uint32_t slot) const = 0;
    virtual bool IsResetOnLoadParam(const std::string& name, std::uint32_t slot) const = 0;

    // The undo-enabled flag: while false nothing is recorded; disabling with `clear`
    // also clears the undo history.
    virtual void SetUndoEnabled(bool enabled, bool clear) = 0;
    virtual bool IsUndoEnabled() const = 0;
    // Converts the preset when asked, then lists in `files` the samples a hardware
    // instrument needs and rewrites the preset's references to them.
    virtual void PrepareToSendToHardware(JuceZentaraLib::PresetData& preset, std::vector<SampleExportEntry>& files,
                                         bool convert) = 0;
};

class IParamManager {
public:
    virtual ~IParamManager() = default;
    virtual void ForwardToEditorView1(std::int32_t a, std::int32_t b, std::int32_t c) = 0;
    virtual void ForwardToEditorView2(std::int32_t a, std::int32_t b, std::int32_t c) = 0;
    virtual void ForwardToEditorView3(std::int32_t a, std::int32_t b, std::int32_t c) = 0;
    // True while a slot suspends GUI updates, a default preset loads or processing is suspended.
    virtual bool IsGuiBusy() const = 0;
    virtual bool QueryPresetManagerFlag(int a, int b, int c) const = 0;

    // An edit of parameter `id` made by `origin`. Off the message thread it is posted
    // there (answering true at once); on it, it runs the edit road.
    virtual bool SetParamValue(std::int32_t origin, ParamId id, const ParamValue& value) = 0;
    // Registration of a listener for one parameter id (message thread).
    virtual void AddParamListener(ParamId id, IParamListener* listener) = 0;
    virtual void RemoveParamListener(ParamId id, IParamListener* listener) = 0;
    // The edit gesture of a parameter: the host hears of host parameters of slot 0, the
    // undo system groups the edits in between (message thread).
    virtual void BeginEdit(std::int32_t origin, ParamId id) = 0;
    virtual void EndEdit(std::int32_t origin, ParamId id) = 0;
    // Parameter controllers: registration for an id (none for -1) returns the
    // controller's listener number, the origin of its own edits.
    virtual std::int32_t RegisterController(ParamId id, IParamListener* listener) = 0;
    virtual void UnregisterController(ParamId id, IParamListener* listener) = 0;
    virtual void ChangeRegisteredController(IParamListener* listener, ParamId oldId, ParamId newId) = 0;
};

class IStandaloneHostNotifier {
public:
    virtual ~IStandaloneHostNotifier() = default;
};

// Sends messages to a standalone host; nothing is sent while none listens.
class StandaloneHostNotifier : public IStandaloneHostNotifier {};

class IStandaloneHostListener {
public:
    virtual ~IStandaloneHostListener() = default;
};

}  // namespace Zentara::WrapperLib
