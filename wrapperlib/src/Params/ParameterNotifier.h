#pragma once
// Delivers parameter changes to the listeners registered per parameter id.
// Message thread only. Listeners may register or leave during a notification.

#include "IParamListener.h"

#include <map>
#include <vector>

namespace Zentara::WrapperLib {

class ParameterNotifier {
public:
    ParameterNotifier() = default;
    ParameterNotifier(const ParameterNotifier&) = delete;
    ParameterNotifier& operator=(const ParameterNotifier&) = delete;
    // Detaches the listeners still registered, so none calls back into a dead notifier.
    ~ParameterNotifier();

    // A listener is registered at most once per id.
    void AddListener(ParamId id, IParamListener* listener);
    void RemoveListener(ParamId id, IParamListener* listener);
    // Calls every listener of `id` registered when the call starts and still registered.
    void NotifyListeners(ParamId id, const ParamValue& value, std::int32_t editSource);

    std::size_t GetListenerCount(ParamId id) const;

private:
    bool IsRegistered(ParamId id, const IParamListener* listener) const;

    std::map<ParamId, std::vector<IParamListener*>> mListeners;
};

} // namespace Zentara::WrapperLib
