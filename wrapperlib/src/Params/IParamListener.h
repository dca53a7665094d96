#pragma once
// Base of every object that listens to parameter changes. A listener remembers
// the notifier of each parameter id it is registered for and leaves all of them
// when destroyed. Message thread only.

#include "ParamIds.h"
#include "ParamValue.h"

#include <cstdint>
#include <map>

namespace Zentara::WrapperLib {

class ParameterNotifier;

class IParamListener {
public:
    IParamListener() = default;
    IParamListener(const IParamListener&) = delete;
    IParamListener& operator=(const IParamListener&) = delete;
    virtual ~IParamListener();

    // A change of parameter `id` (global) to `value`, made by `editSource`.
    virtual void ParamChangedNotification(ParamId id, const ParamValue& value, std::int32_t editSource) = 0;

    bool IsDestroyed() const { return mDestroyed; }
    const std::map<ParamId, ParameterNotifier*>& GetRegistrations() const { return mRegistrations; }

private:
    friend class ParameterNotifier;

    bool mDestroyed = false;
    std::map<ParamId, ParameterNotifier*> mRegistrations;
};

} // namespace Zentara::WrapperLib
