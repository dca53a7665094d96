#pragma once
// Base of a GUI element's link to one parameter: hears that parameter's changes,
// except those of one origin (the element's own edits), and leaves the parameter
// manager when destroyed. Message thread only.

#include "Params/IParamListener.h"

#include <cstdint>

namespace Zentara::WrapperLib {

class IParamManager;

// Origin of a previewed (not committed) value.
inline constexpr std::int32_t kPreviewOrigin = 6;

class GuiParamController : public IParamListener {
public:
    // Registers nothing itself; the creator registers it with `manager` for `id`.
    GuiParamController(IParamManager* manager, ParamId id, std::int32_t ignoredOrigin);
    ~GuiParamController() override;

    // Changes of the followed id from another origin: origin 6 previews, every other
    // origin changes the value.
    void ParamChangedNotification(ParamId id, const ParamValue& value, std::int32_t origin) override;
    virtual void ValueChanged(const ParamValue& value, std::int32_t origin) = 0;
    virtual void ValuePreviewed(const ParamValue&) {}

    ParamId GetParamId() const { return mParamId; }
    IParamManager* GetParamManager() const { return mParamManager; }
    std::int32_t GetIgnoredOrigin() const { return mIgnoredOrigin; }

private:
    IParamManager* mParamManager;
    ParamId mParamId;
    std::int32_t mIgnoredOrigin;
};

} // namespace Zentara::WrapperLib
