/*
 * Checks CarryOverParams, which walks an instrument's descriptors, asks a lookup for each id's
 * live and loading parameter objects and decides what value and changed flag the loading object
 * ends with. Each row of kCases gives one descriptor its flags and the two objects their starting
 * values, plus the expected results after a preset load and after a host-state restore. Host ids
 * count from 0 and internal ids come from MakeInternalParamId, with separate counters. Param is an
 * in-memory ICarriedParam that records the origin of every OnValueStored call, so the test can
 * tell which values were carried over from the live object.
 */
#include "VST3/SlotCarryOver.h"

#include "Params/ParamDescriptor.h"
#include "Params/ParamIds.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace Zentara::WrapperLib {
namespace {

class Param : public ICarriedParam {
public:
    Param(float v, bool c) : value(v), changed(c) {}
    const ParamValue& GetValue() const override { return value; }
    bool IsChanged() const override { return changed; }
    void SetValue(const ParamValue& v) override { value = v; }
    void SetChanged(bool c) override { changed = c; }
    // Keeps every origin in call order; the test expects either none or exactly one.
    void OnValueStored(std::int32_t origin) override { storedOrigins.push_back(origin); }

    ParamValue value;
    bool changed;
    std::vector<std::int32_t> storedOrigins;
};

struct Case {
    const char* name;
    std::vector<std::size_t> flags;
    bool internal;
    float live;
    bool liveChanged;
    float loading;
    bool loadingChanged;
    // After a preset load, and after a host-state restore.
    float expectedValue;
    bool expectedChanged;
    float expectedValueRestoring;
};

// Only the loading object's result is checked; the live values are inputs.
const Case kCases[] = {
    // Stored nowhere: keeps the live value and its changed flag.
    {"Kept", {}, false, 0.3f, true, 0.9f, true, 0.3f, true, 0.3f},
    {"InternalKept", {}, true, 0.2f, false, 0.9f, true, 0.2f, false, 0.2f},
    // Stored in presets: takes the preset's value.
    {"Both", {ParamFlag::kSavedInState, ParamFlag::kSavedInPreset}, false, 0.3f, true, 0.9f, true, 0.9f, true, 0.9f},
    {"PresetOnly", {ParamFlag::kSavedInPreset}, false, 0.3f, true, 0.9f, true, 0.9f, true, 0.9f},
    {"Reset", {ParamFlag::kResetOnPresetLoad}, false, 0.3f, true, 0.9f, true, 0.9f, true, 0.9f},
    // Stored only in the state: kept, except while a host state is restored.
    {"StateOnly", {ParamFlag::kSavedInState}, false, 0.3f, false, 0.9f, true, 0.3f, false, 0.9f},
    // Optimised load: an unchanged equal value is not sent again.
    {"OptimisedEqual", {ParamFlag::kOptimizedLoad, ParamFlag::kSavedInPreset}, false, 0.5f, false, 0.5f, true, 0.5f,
     false, 0.5f},
    {"OptimisedLiveChanged", {ParamFlag::kOptimizedLoad, ParamFlag::kSavedInPreset}, false, 0.5f, true, 0.5f, true,
     0.5f, true, 0.5f},
    {"OptimisedDifferent", {ParamFlag::kOptimizedLoad, ParamFlag::kSavedInPreset}, false, 0.4f, false, 0.5f, true,
     0.5f, true, 0.5f},
};

} // namespace

TEST(SlotCarryOverTest, PresetLoadIntoTheSameInstrumentKeepsWhatIsStoredNowhere)
{
    InstrumentParamDesc descriptors;
    std::map<ParamId, const Case*> byId;
    std::uint32_t nextVst = 0, nextInternal = 0;
    for (const Case& c : kCases) {
        ParamDescriptor d;
        d.mName = c.name;
        // Clears the default flags so only the listed ones apply; a row with no flags is stored
        // nowhere.
        d.mFlags.reset();   // a new descriptor is saved in the state and in presets
        for (const std::size_t flag : c.flags)
            d.SetFlag(flag);
        const ParamId id = c.internal ? MakeInternalParamId(nextInternal++) : nextVst++;
        descriptors.AddDescriptor(d, id);
        byId[id] = &c;
    }

    for (const bool restoring : {false, true}) {
        SCOPED_TRACE(restoring ? "restoring a host state" : "loading a preset");
        // Fresh objects for each pass, so the restore pass does not start from values the preset
        // pass changed.
        std::map<ParamId, std::pair<Param, Param>> params;
        for (const auto& [id, c] : byId)
            params.emplace(id, std::pair<Param, Param>{{c->live, c->liveChanged}, {c->loading, c->loadingChanged}});

        // Hands out pointers into the map; an id with no entry gets two nulls.
        CarryOverParams(descriptors, restoring, [&](ParamId id) -> std::pair<ICarriedParam*, ICarriedParam*> {
            const auto it = params.find(id);
            if (it == params.end())
                return {nullptr, nullptr};
            return {&it->second.first, &it->second.second};
        });

        for (const auto& [id, c] : byId) {
            SCOPED_TRACE(c->name);
            const Param& loading = params.at(id).second;
            EXPECT_EQ(loading.value.GetFloat(), restoring ? c->expectedValueRestoring : c->expectedValue);
            // The changed flag is only checked after a preset load.
            if (!restoring) {
                EXPECT_EQ(loading.changed, c->expectedChanged);
            }
            // A value counts as carried when the loading object ends with the live value and the
            // two differed at the start. Example: Kept goes from 0.9 to the live 0.3 and must
            // record one kCarryOverOrigin, while OptimisedEqual starts at 0.5 on both sides and
            // records nothing.
            const bool carried = loading.value.GetFloat() == c->live && c->live != c->loading;
            EXPECT_EQ(loading.storedOrigins, carried ? std::vector<std::int32_t>{kCarryOverOrigin}
                                                     : std::vector<std::int32_t>{});
        }
    }
}

TEST(SlotCarryOverTest, MissingParameterObjectsAreSkipped)
{
    InstrumentParamDesc descriptors;
    ParamDescriptor d;
    d.mName = "Kept";
    d.mFlags.reset();
    descriptors.AddDescriptor(d, 0);
    int asked = 0;
    // The lookup returns nulls for the only descriptor; the call must still ask once and skip it
    // without touching anything.
    CarryOverParams(descriptors, false, [&](ParamId) -> std::pair<ICarriedParam*, ICarriedParam*> {
        ++asked;
        return {nullptr, nullptr};
    });
    EXPECT_EQ(asked, 1);
}

} // namespace Zentara::WrapperLib
