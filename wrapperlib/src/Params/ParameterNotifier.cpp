#include "ParameterNotifier.h"

#include <algorithm>

namespace Zentara::WrapperLib {

ParameterNotifier::~ParameterNotifier()
{
    for (const auto& [id, listeners] : mListeners)
        for (IParamListener* listener : listeners) {
            const auto it = listener->mRegistrations.find(id);
            if (it != listener->mRegistrations.end() && it->second == this)
                listener->mRegistrations.erase(it);
        }
}

void ParameterNotifier::AddListener(ParamId id, IParamListener* listener)
{
    if (listener == nullptr || listener->IsDestroyed())
        return;
    // A listener keeps one notifier per id: leave a previous one first.
    const auto previous = listener->mRegistrations.find(id);
    if (previous != listener->mRegistrations.end() && previous->second != this)
        previous->second->RemoveListener(id, listener);
    std::vector<IParamListener*>& listeners = mListeners[id];
    if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
    listener->mRegistrations[id] = this;
}

void ParameterNotifier::RemoveListener(ParamId id, IParamListener* listener)
{
    const auto it = mListeners.find(id);
    if (it != mListeners.end()) {
        std::erase(it->second, listener);
        if (it->second.empty())
            mListeners.erase(it);
    }
    const auto registration = listener->mRegistrations.find(id);
    if (registration != listener->mRegistrations.end() && registration->second == this)
        listener->mRegistrations.erase(registration);
}

bool ParameterNotifier::IsRegistered(ParamId id, const IParamListener* listener) const
{
    const auto it = mListeners.find(id);
    return it != mListeners.end() && std::find(it->second.begin(), it->second.end(), listener) != it->second.end();
}

void ParameterNotifier::NotifyListeners(ParamId id, const ParamValue& value, std::int32_t editSource)
{
    const auto it = mListeners.find(id);
    if (it == mListeners.end())
        return;
    const std::vector<IParamListener*> snapshot = it->second;
    for (IParamListener* listener : snapshot)
        if (IsRegistered(id, listener)) // it may have left during an earlier call
            listener->ParamChangedNotification(id, value, editSource);
}

std::size_t ParameterNotifier::GetListenerCount(ParamId id) const
{
    const auto it = mListeners.find(id);
    return it == mListeners.end() ? 0 : it->second.size();
}

} // namespace Zentara::WrapperLib
