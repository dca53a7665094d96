#include "IParamListener.h"

#include "ParameterNotifier.h"

namespace Zentara::WrapperLib {

IParamListener::~IParamListener()
{
    mDestroyed = true;
    // RemoveListener edits mRegistrations: walk a copy.
    const std::map<ParamId, ParameterNotifier*> registrations = mRegistrations;
    for (const auto& [id, notifier] : registrations)
        notifier->RemoveListener(id, this);
    mRegistrations.clear();
}

} // namespace Zentara::WrapperLib
