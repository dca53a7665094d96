/*
 * Parameters are registered with AddFloat, AddDiscrete or AddData, each getting a descriptor, a
 * stored value and a name entry. Edit stores a value and passes it on to the listeners with its
 * source. SetParamValue, the path actions write through, records the write and then runs Edit, so
 * listeners hear actions' writes too. Tests set the public flags and nextEditSource and read
 * writes and editNotices. ActionElement parses action XML for the actions' Create functions, and
 * ThrownMessage extracts an exception's text for comparison.
 */
#pragma once
// A plug-in object as the parameter actions see it: parameters with descriptors and
// values, listeners notified synchronously (as on the message thread), every write
// of an action recorded.

#include "actions/ActionXml.h"
#include "actions/IActionController.h"

#include "Params/ParameterNotifier.h"

#include "basictools/xml/XMLDocument.h"

#include <deque>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Zentara::WrapperLib::Testing {

class FakeActionController : public IActionController {
public:
    struct Write {
        std::int32_t source;
        ParamId id;
        ParamValue value;
    };
    struct EditNotice {
        ParamId id;
        std::uint32_t slot;
        std::int32_t singleId;
    };

    // ---- Parameters
    ParamDescriptor& AddFloat(ParamId id, const std::string& name, float value)
    {
        ParamDescriptor& d = Add(id, name, ParamValue(value));
        return d;
    }
    ParamDescriptor& AddDiscrete(ParamId id, const std::string& name, std::size_t items, float value = 0.0f)
    {
        ParamDescriptor& d = Add(id, name, ParamValue(value));
        ItemList& list = mLists.emplace_back();
        // Item i is named "item i" and carries processor value i.
        for (std::size_t i = 0; i < items; ++i) {
            list.mTexts.push_back("item " + std::to_string(i));
            list.mProcessorValues.push_back(static_cast<std::int32_t>(i));
        }
        d.mItemList = &list;
        d.mHasItemList = true;
        return d;
    }
    ParamDescriptor& AddData(ParamId id, const std::string& name, std::vector<std::uint8_t> defaultBlock)
    {
        // The block is copied into the value; the vector is not kept.
        return Add(id, name, ParamValue(defaultBlock.data(), defaultBlock.size()));
    }

    std::int32_t IdOf(const std::string& name) const
    {
        auto it = mNames.find(name);
        // -1 stands for an unknown name.
        return it == mNames.end() ? -1 : static_cast<std::int32_t>(it->second);
    }
    ParamNameToId NameToId() const
    {
        // The function captures this, so the controller must outlive whatever holds the function.
        return [this](const std::string& name) { return IdOf(name); };
    }

    // A change made by someone other than the actions (user, host, preset load).
    void Edit(std::int32_t source, ParamId id, const ParamValue& value)
    {
        // Unknown ids are ignored: nothing is stored and no listener runs.
        auto it = mValues.find(id);
        if (it == mValues.end())
            return;
        it->second = value;
        // The value is stored before notifying, so a listener reading GetParamValueFloat or Value
        // sees the new value.
        mNotifier.NotifyListeners(id, value, source);
    }
    void Edit(std::int32_t source, ParamId id, float value) { Edit(source, id, ParamValue(value)); }

    const ParamValue& Value(ParamId id) const { return mValues.at(id); }

    // ---- IActionController
    void AddParamListener(ParamId id, IParamListener* listener) override
    {
        // Listening on an unknown id throws std::out_of_range naming the id.
        if (!mValues.count(id))
            throw std::out_of_range("ParamInterface " + std::to_string(id) + " not found");
        mNotifier.AddListener(id, listener);
    }
    void RemoveParamListener(ParamId id, IParamListener* listener) override { mNotifier.RemoveListener(id, listener); }
    float GetParamValueFloat(ParamId id) const override
    {
        auto it = mValues.find(id);
        // -1 for an unknown id or a parameter holding a data block.
        return it == mValues.end() || !it->second.IsFloat() ? -1.0f : it->second.GetFloat();
    }
    std::optional<std::span<const std::uint8_t>> GetParamDataBlock(ParamId id) const override
    {
        auto it = mValues.find(id);
        if (it == mValues.end() || it->second.IsFloat())
            return std::nullopt;
        // The span points into the stored value and is only valid until that parameter's value is
        // replaced.
        return it->second.GetBytes();
    }
    bool SetParamValue(std::int32_t editSource, ParamId id, const ParamValue& value) override
    {
        // The write is recorded even for an unknown id that Edit then drops, and the call still
        // returns true.
        writes.push_back({editSource, id, value});
        Edit(editSource, id, value);
        return true;
    }
    const ParamDescriptor& GetParamDescriptor(ParamId id) const override
    {
        auto it = mDescriptors.find(id);
        // Unknown ids get a default-constructed descriptor.
        return it == mDescriptors.end() ? mEmpty : it->second;
    }
    // Each call hands out a new source, counting up from kFirstActionSource.
    std::int32_t TakeEditSource() override { return nextEditSource++; }
    bool IsPresetLoading() const override { return presetLoading; }
    bool IsLoadingBlocked() const override { return loadingBlocked; }
    bool IsAnySlotBusy() const override { return slotBusy; }
    void NotifyPresetEdited(ParamId id, std::uint32_t slot, std::int32_t singleId) override
    {
        editNotices.push_back({id, slot, singleId});
    }

    std::size_t ListenerCount(ParamId id) const { return mNotifier.GetListenerCount(id); }

    std::vector<Write> writes;
    std::vector<EditNotice> editNotices;
    std::int32_t nextEditSource = EditSource::kFirstActionSource;
    bool presetLoading = false;
    bool loadingBlocked = false;
    bool slotBusy = false;

private:
    ParamDescriptor& Add(ParamId id, const std::string& name, ParamValue value)
    {
        // Adding an id twice overwrites its descriptor and value, while the old name stays in
        // mNames, still mapped to the id.
        ParamDescriptor& d = mDescriptors[id];
        d.mName = name;
        d.mDefaultValue = value;
        mValues[id] = std::move(value);
        mNames[name] = id;
        return d;
    }

    ParameterNotifier mNotifier;
    std::map<ParamId, ParamDescriptor> mDescriptors;
    std::map<ParamId, ParamValue> mValues;
    std::map<std::string, ParamId> mNames;
    std::deque<ItemList> mLists;   // stable addresses for the descriptors
    ParamDescriptor mEmpty;
};

// A parsed action element (the document's first element).
class ActionElement {
public:
    explicit ActionElement(std::string xml) : mDocument(std::make_unique<XMLDocument>(std::move(xml), false, "test")) {}
    const XmlNode& Node() const { return *mDocument->GetRoot(); }

private:
    std::unique_ptr<XMLDocument> mDocument;
};

// The exception's text without the " (file:line)" that CException appends.
template <class F>
std::string ThrownMessage(F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        std::string text = e.what();
        const std::size_t at = text.rfind('(');
        // Cuts at the last '(' to drop the location; a message without '(' is returned whole.
        return at == std::string::npos ? text : text.substr(0, at);
    }
    // Reached only when f returns normally; exceptions not derived from std::exception pass
    // through.
    return "<nothing thrown>";
}

} // namespace Zentara::WrapperLib::Testing
