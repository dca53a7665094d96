#pragma once
// The run-time object of one parameter of a slot: its current value, its name and
// texts, and the notifier through which its listeners hear of stored values.
// Created, changed and destroyed on the message thread only.

#include "ItemList.h"
#include "ParamInterface.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace Zentara::WrapperLib {

class ParameterNotifier;

// How StoreValue tells the listeners.
enum class NotifyMode : std::int32_t {
    kSilent = 0,
    kAlways = 1,
    kWhenChanged = 2,
};

class BaseParameter : public ParamInterface {
public:
    // The value starts as the float 0 until the creator stores the default.
    BaseParameter(ParamId id, std::string name, bool isList, const ItemList* items, std::string unit,
                  float defaultValue, ParameterNotifier* notifier);
    ~BaseParameter() override = default;
    BaseParameter(const BaseParameter&) = delete;
    BaseParameter& operator=(const BaseParameter&) = delete;

    const ParamValue& GetValue() const override { return mValue; }
    const std::string& GetName() const override { return mName; }
    ParamId GetId() const override { return mId; }
    float GetDefaultValue() const override { return mDefaultValue; }
    bool IsList() const override { return mIsList; }
    std::size_t GetItemCount() const override { return mItems != nullptr ? mItems->GetCount() : 0; }

    virtual void SetName(const std::string& name) { mName = name; }
    virtual void SetDefaultValue(float value) { mDefaultValue = value; }
    // Hands a value to the listeners without storing it.
    virtual void NotifyValue(const ParamValue& value, std::int32_t origin);
    // Runs after every store, before the listeners are told.
    virtual void OnValueStored(const ParamValue& value, std::int32_t origin) = 0;

    // Stores a copy of `value`, runs OnValueStored, then notifies as `mode` says. A
    // data value always counts as a change; two floats are compared exactly.
    void StoreValue(const ParamValue& value, std::int32_t origin, NotifyMode mode);

    // Sets the starting value (the descriptor's default): no hook, no listener, and
    // the changed flag stays as it is.
    void InitValue(const ParamValue& value)
    {
        mValue = value;
        PublishFloat();
    }

    // The float value for readers on other threads (the host's getParamNormalized while
    // the message thread stores): a relaxed atomic copy, 0 for data values.
    float ReadFloatAnyThread() const { return mPublishedFloat.load(std::memory_order_relaxed); }

    bool IsChanged() const { return mChanged; }
    void SetChanged(bool changed) { mChanged = changed; }
    const std::string& GetUnit() const { return mUnit; }
    const ItemList* GetItems() const { return mItems; }
    ParameterNotifier* GetNotifier() const { return mNotifier; }

protected:
    void PublishFloat() { mPublishedFloat.store(mValue.IsFloat() ? mValue.GetFloat() : 0.0f, std::memory_order_relaxed); }

    ParamValue mValue;
    std::atomic<float> mPublishedFloat{0.0f};
    std::string mName;
    std::string mUnit;
    const ItemList* mItems;          // the descriptor's list, shared, not owned
    ParameterNotifier* mNotifier;    // the slot's, not owned
    ParamId mId;
    float mDefaultValue;
    std::int32_t mReserved = -1;
    bool mIsList;
    bool mChanged = false;
};

// A parameter the host never sees.
class InternalParam : public BaseParameter {
public:
    using BaseParameter::BaseParameter;
    void OnValueStored(const ParamValue&, std::int32_t) override {}
};

} // namespace Zentara::WrapperLib
