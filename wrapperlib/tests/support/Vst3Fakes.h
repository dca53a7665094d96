/*
 * Implements the VST3 parameter-queue, parameter-change and event-list interfaces over plain
 * vectors, so a test can fill host input and read back what a plugin wrote. A macro stubs
 * reference counting and interface lookup. addRef and release always return 1, and queryInterface
 * offers nothing, so each object lives by ordinary C++ ownership.
 */
#pragma once
// Host-side VST3 process-data lists for the tests, with storage reserved up front
// so that filling and reading them does not allocate.

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <utility>
#include <vector>

namespace Zentara::WrapperLib::Testing {

// Pasted into each class body and undefined at the end of the header, so the name does not reach
// files that include it.
#define ORVANEL_FAKE_FUNKNOWN                                                                       \
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** obj) override       \
    {                                                                                               \
        *obj = nullptr;                                                                             \
        return Steinberg::kNoInterface;                                                             \
    }                                                                                               \
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }                                    \
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

class FakeParamQueue : public Steinberg::Vst::IParamValueQueue {
public:
    // Room for 64 points is reserved, so addPoint does not allocate before a 65th point.
    explicit FakeParamQueue(Steinberg::Vst::ParamID id = 0) : mId(id) { mPoints.reserve(64); }
    ORVANEL_FAKE_FUNKNOWN
    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return mId; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return static_cast<Steinberg::int32>(mPoints.size()); }
    Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& offset,
                                           Steinberg::Vst::ParamValue& value) override
    {
        // An out-of-range index leaves offset and value untouched.
        if (index < 0 || index >= getPointCount())
            return Steinberg::kResultFalse;
        offset = mPoints[static_cast<std::size_t>(index)].first;
        value = mPoints[static_cast<std::size_t>(index)].second;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 offset, Steinberg::Vst::ParamValue value,
                                           Steinberg::int32& index) override
    {
        // The index is read before the push, so it is the new point's position. Points are kept in
        // call order, with no sorting by offset and no merging of equal offsets.
        index = getPointCount();
        mPoints.emplace_back(offset, value);
        return Steinberg::kResultOk;
    }
    Steinberg::Vst::ParamID mId;
    std::vector<std::pair<Steinberg::int32, double>> mPoints;
};

class FakeParameterChanges : public Steinberg::Vst::IParameterChanges {
public:
    FakeParameterChanges() { mQueues.reserve(64); }
    ORVANEL_FAKE_FUNKNOWN
    Steinberg::int32 PLUGIN_API getParameterCount() override { return static_cast<Steinberg::int32>(mQueues.size()); }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override
    {
        return index >= 0 && index < getParameterCount() ? &mQueues[static_cast<std::size_t>(index)] : nullptr;
    }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                  Steinberg::int32& index) override
    {
        // Every call appends a new queue, even when id already has one, so a repeated id gives two
        // separate queues.
        index = getParameterCount();
        mQueues.emplace_back(id);
        // The returned pointer refers into mQueues, which stays valid while the count stays within
        // the 64 reserved slots.
        return &mQueues.back();
    }
    FakeParamQueue& Add(Steinberg::Vst::ParamID id, std::initializer_list<std::pair<int, double>> points)
    {
        Steinberg::int32 index = 0;
        // The cast holds because addParameterData returns an element of mQueues. For example,
        // Add(5, {{0, 0.2}, {32, 0.8}}) gives one queue with id 5 and points at offsets 0 and 32,
        // in that order.
        auto* queue = static_cast<FakeParamQueue*>(addParameterData(id, index));
        for (const auto& [offset, value] : points)
            queue->addPoint(offset, value, index);
        return *queue;
    }
    std::vector<FakeParamQueue> mQueues;
};

class FakeEventList : public Steinberg::Vst::IEventList {
public:
    // Room for 2048 events is reserved, so addEvent does not allocate below that count.
    FakeEventList() { mEvents.reserve(2048); }
    ORVANEL_FAKE_FUNKNOWN
    Steinberg::int32 PLUGIN_API getEventCount() override { return static_cast<Steinberg::int32>(mEvents.size()); }
    Steinberg::tresult PLUGIN_API getEvent(Steinberg::int32 index, Steinberg::Vst::Event& e) override
    {
        if (index < 0 || index >= getEventCount())
            return Steinberg::kResultFalse;
        e = mEvents[static_cast<std::size_t>(index)];
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API addEvent(Steinberg::Vst::Event& e) override
    {
        mEvents.push_back(e);
        return Steinberg::kResultOk;
    }
    // Value initialization zeroes every field not set here. Channel and pitch are narrowed to
    // int16, and offset becomes the event's sample offset within the block.
    void NoteOn(int channel, int pitch, float velocity, int offset)
    {
        Steinberg::Vst::Event e{};
        e.type = Steinberg::Vst::Event::kNoteOnEvent;
        e.sampleOffset = offset;
        e.noteOn.channel = static_cast<Steinberg::int16>(channel);
        e.noteOn.pitch = static_cast<Steinberg::int16>(pitch);
        e.noteOn.velocity = velocity;
        addEvent(e);
    }
    std::vector<Steinberg::Vst::Event> mEvents;
};

#undef ORVANEL_FAKE_FUNKNOWN

} // namespace Zentara::WrapperLib::Testing
