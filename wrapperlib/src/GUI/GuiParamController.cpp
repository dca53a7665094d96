/*
 * Narrows the manager's notifications to one parameter id and drops those from the ignored origin.
 * Preview-origin values go to ValuePreviewed and all others to ValueChanged. The destructor
 * unregisters only while the id is still registered.
 */
#include "GuiParamController.h"

#include "VST3/IBaseController.h"

namespace Zentara::WrapperLib {

GuiParamController::GuiParamController(IParamManager* manager, ParamId id, std::int32_t ignoredOrigin)
    : mParamManager(manager), mParamId(id), mIgnoredOrigin(ignoredOrigin)
{
}

GuiParamController::~GuiParamController()
{
    // Only when still registered for the id: a cleared notifier already let go.
    if (mParamManager != nullptr && GetRegistrations().contains(mParamId))
        mParamManager->RemoveParamListener(mParamId, this);
}

void GuiParamController::ParamChangedNotification(ParamId id, const ParamValue& value, std::int32_t origin)
{
    // The ignored origin is tested first, so if it equals the preview origin, previews are dropped
    // too.
    if (id != mParamId || origin == mIgnoredOrigin)
        return;
    if (origin == kPreviewOrigin)
        ValuePreviewed(value);
    else
        ValueChanged(value, origin);
}

} // namespace Zentara::WrapperLib
