/*
 * Each parameter stores its value and tells listeners about it. StoreValue copies the value,
 * publishes its float for readers on other threads, runs the subclass hook, and then tells the
 * slot's notifier according to the mode. NotifyValue tells the listeners without storing anything.
 */
#include "BaseParameter.h"

#include "ParameterNotifier.h"

#include <utility>

namespace Zentara::WrapperLib {

BaseParameter::BaseParameter(ParamId id, std::string name, bool isList, const ItemList* items, std::string unit,
                             float defaultValue, ParameterNotifier* notifier)
    : mValue(0.0f),
      mName(std::move(name)),
      mUnit(std::move(unit)),
      mItems(items),
      mNotifier(notifier),
      mId(id),
      mDefaultValue(defaultValue),
      mIsList(isList)
{
}

void BaseParameter::NotifyValue(const ParamValue& value, std::int32_t origin)
{
    if (mNotifier != nullptr)
        mNotifier->NotifyListeners(mId, value, origin);
}

void BaseParameter::StoreValue(const ParamValue& value, std::int32_t origin, NotifyMode mode)
{
    // The flag builds up across stores. A change stored with kSilent stays pending, so the next
    // kWhenChanged store notifies even when its own value equals the previous one.
    mChanged = mChanged || value.IsData() || !(value == mValue);
    mValue = value;
    PublishFloat();
    OnValueStored(mValue, origin);
    if (mode == NotifyMode::kAlways || (mode == NotifyMode::kWhenChanged && mChanged)) {
        mChanged = false;
        if (mNotifier != nullptr)
            mNotifier->NotifyListeners(mId, mValue, origin);
    }
}

} // namespace Zentara::WrapperLib
