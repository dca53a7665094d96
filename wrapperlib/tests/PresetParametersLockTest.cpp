/*
 * These tests cover PresetParametersLock. The lock is built from an XML element that names a lock
 * parameter and the parameters it guards. It listens to those parameters on a FakeActionController
 * and remembers their user values. After a preset load, RestoreLockedValues writes the remembered
 * values back, but only while the lock value is above one half. The fixture registers four
 * parameters and builds a lock over Cutoff and Wave, with Cutoff listed twice. LoadPreset imitates
 * a load by editing with presetLoading set, then clears the recorded traffic before restoring. The
 * tests check which edits are remembered, the snapshot taken when the lock turns on, byte-wise
 * block comparison, and the errors thrown at creation.
 */
#include "actions/PresetParametersLock.h"

#include "support/FakeActionController.h"

#include <gtest/gtest.h>

namespace Zentara::WrapperLib {
namespace {

using Testing::ActionElement;
using Testing::FakeActionController;
using Testing::ThrownMessage;

using Bytes = std::vector<std::uint8_t>;

constexpr ParamId kLock = 1;
// The test of edit notices expects slot 1 for this id.
constexpr ParamId kCutoff = 1000002;   // slot 1
constexpr ParamId kWave = 3;
// This parameter is registered but is not named in the lock, so no listener should be attached to
// it.
constexpr ParamId kUnlocked = 4;

class PresetParametersLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        controller.AddFloat(kLock, "Lock", 0.0f);
        // The single id 42 comes back later in the edit notices sent for Cutoff.
        controller.AddFloat(kCutoff, "Cutoff", 0.2f).mSingleId = 42;
        controller.AddData(kWave, "Wave", Bytes{1, 2, 3, 4});
        controller.AddFloat(kUnlocked, "Other", 0.5f);
        // The lock is made after registration because Create resolves names through NameToId and
        // reads the current values.
        lock = Make(R"(<preset_parameters_lock lock="Lock">
            <param name="Cutoff"/><param name="Wave"/><param name="Cutoff"/>
        </preset_parameters_lock>)");
    }
    std::unique_ptr<PresetParametersLock> Make(const std::string& xml)
    {
        ActionElement element(xml);
        // Create throws when something is wrong; the CreationErrors test catches these with
        // ThrownMessage.
        return PresetParametersLock::Create(element.Node(), "preset_parameters_lock", controller.NameToId(),
                                            &controller, constants);
    }
    // A preset load: values arrive with the loading flag set, then the lock restores.
    bool LoadPreset(float cutoff, const Bytes& wave)
    {
        controller.presetLoading = true;
        controller.Edit(0, kCutoff, cutoff);
        controller.Edit(0, kWave, ParamValue(wave.data(), wave.size()));
        controller.presetLoading = false;
        // Clearing writes and editNotices after the load edits leaves only what
        // RestoreLockedValues itself produces.
        controller.writes.clear();
        controller.editNotices.clear();
        return lock->RestoreLockedValues();
    }
    static ParamValue Block(const Bytes& b) { return ParamValue(b.data(), b.size()); }

    FakeActionController controller;
    ActionConstants constants;
    std::unique_ptr<PresetParametersLock> lock;
};

// At creation, a value entry takes the parameter's current value (0.2). A data entry is instead a
// block of zero bytes with the current block's length (four zeros). The lock and each guarded
// parameter get exactly one listener, even though Cutoff is named twice.
TEST_F(PresetParametersLockTest, CreationTakesCurrentValuesAndZeroBlocks)
{
    EXPECT_EQ(lock->GetLockId(), kLock);
    EXPECT_EQ(lock->GetValueEntries().size(), 1u);   // named twice: one entry
    EXPECT_FLOAT_EQ(lock->GetValueEntries().at(kCutoff), 0.2f);
    EXPECT_EQ(lock->GetDataEntries().at(kWave), Bytes(4, 0));
    for (ParamId id : {kLock, kCutoff, kWave})
        EXPECT_EQ(controller.ListenerCount(id), 1u) << id;
    EXPECT_EQ(controller.ListenerCount(kUnlocked), 0u);
}

TEST_F(PresetParametersLockTest, LockAboveHalfRestoresUserValuesAfterALoad)
{
    // These source-0 edits are remembered even while the lock is off, and they are the values
    // every restoring case expects back.
    controller.Edit(0, kCutoff, 0.6f);
    controller.Edit(0, kWave, Block({9, 8, 7, 6}));

    struct Case {
        float lockValue;
        bool restores;
    };
    // Exactly 0.5 does not restore, so the threshold is strictly above one half.
    for (const Case& c : {Case{0.5f, false}, Case{0.0f, false}, Case{0.51f, true}, Case{1.0f, true}}) {
        SCOPED_TRACE(c.lockValue);
        // Using source 1 avoids the snapshot that turning the lock on would otherwise take. The
        // remembered values therefore stay 0.6 and {9, 8, 7, 6} in every case.
        controller.Edit(1, kLock, c.lockValue);   // edit source 1: no snapshot
        EXPECT_EQ(LoadPreset(0.1f, {0, 0, 0, 0}), c.restores);
        if (!c.restores) {
            EXPECT_TRUE(controller.writes.empty());
            continue;
        }
        // There is one write per guarded parameter, and each is tagged kPresetLock so listeners
        // can tell it apart from a user edit.
        ASSERT_EQ(controller.writes.size(), 2u);
        for (const auto& w : controller.writes) {
            EXPECT_EQ(w.source, EditSource::kPresetLock);
            if (w.id == kCutoff)
                EXPECT_FLOAT_EQ(w.value.GetFloat(), 0.6f);
            else
                EXPECT_EQ(w.value, Block({9, 8, 7, 6}));
        }
        ASSERT_EQ(controller.editNotices.size(), 2u);
        for (const auto& n : controller.editNotices) {
            if (n.id == kCutoff) {
                EXPECT_EQ(n.slot, 1u);
                EXPECT_EQ(n.singleId, 42);
            }
        }
        // The restores (edit source 4) were not remembered as user changes, and a second
        // pass finds nothing to write.
        EXPECT_FALSE(lock->RestoreLockedValues());
    }
}

// Edits made during a preset load, while loading is blocked, while the slot is busy, or from
// sources 1 or 4 still change the controller value, but the lock's memory stays at 0.6. The final
// load shows that the remembered 0.6 is what comes back.
TEST_F(PresetParametersLockTest, ChangesDuringLoadsAndBusySlotsAreNotRemembered)
{
    controller.Edit(1, kLock, 1.0f);
    controller.Edit(0, kCutoff, 0.6f);
    struct Case {
        const char* name;
        // A pointer to member lets one loop raise each controller flag around its edit. The two
        // source-only cases use nullptr.
        bool FakeActionController::*flag;
        std::int32_t source;
    };
    const Case cases[] = {
        {"preset loading", &FakeActionController::presetLoading, 0},
        {"loading blocked", &FakeActionController::loadingBlocked, 0},
        {"slot busy", &FakeActionController::slotBusy, 0},
        {"edit source 1", nullptr, 1},
        {"edit source 4", nullptr, EditSource::kPresetLock},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.flag)
            controller.*c.flag = true;
        controller.Edit(c.source, kCutoff, 0.9f);
        if (c.flag)
            controller.*c.flag = false;
        EXPECT_FLOAT_EQ(lock->GetValueEntries().at(kCutoff), 0.6f);
    }
    LoadPreset(0.1f, {0, 0, 0, 0});
    EXPECT_FLOAT_EQ(controller.GetParamValueFloat(kCutoff), 0.6f);
}

// Source-1 edits change the controller but not the lock's memory. Turning the lock on through
// source 0 then copies the current controller values, block included, into the memory.
TEST_F(PresetParametersLockTest, TurningTheLockOnSnapshotsCurrentValues)
{
    controller.Edit(1, kCutoff, 0.33f);   // ignored source: not followed
    controller.Edit(1, kWave, Block({5, 5, 5, 5}));
    EXPECT_FLOAT_EQ(lock->GetValueEntries().at(kCutoff), 0.2f);
    controller.Edit(0, kLock, 1.0f);
    EXPECT_FLOAT_EQ(lock->GetValueEntries().at(kCutoff), 0.33f);
    EXPECT_EQ(lock->GetDataEntries().at(kWave), Bytes(4, 5));
    EXPECT_TRUE(LoadPreset(0.9f, {0, 0, 0, 0}));
    EXPECT_FLOAT_EQ(controller.GetParamValueFloat(kCutoff), 0.33f);
    EXPECT_EQ(controller.Value(kWave), Block({5, 5, 5, 5}));
}

// The remembered block keeps its creation length of four. A longer edit copies only its first four
// bytes, and a shorter one overwrites only a prefix, so {7} over {6, 6, 6, 6} gives {7, 6, 6, 6}.
// On restore, only the bytes both blocks hold are compared.
TEST_F(PresetParametersLockTest, DataBlocksAreComparedOverTheBytesBothHold)
{
    controller.Edit(0, kLock, 1.0f);
    controller.Edit(0, kWave, Block({6, 6, 6, 6, 99}));   // a longer block: four bytes remembered
    EXPECT_EQ(lock->GetDataEntries().at(kWave), (Bytes{6, 6, 6, 6}));
    controller.Edit(0, kWave, Block({7}));                 // a shorter one: only the first byte
    EXPECT_EQ(lock->GetDataEntries().at(kWave), (Bytes{7, 6, 6, 6}));
    // Remembering 0.2 for Cutoff and then loading 0.2 means Cutoff is never rewritten. Each case
    // therefore counts only the data write.
    controller.Edit(0, kCutoff, 0.2f);

    struct Case {
        const char* name;
        Bytes loaded;
        bool rewritten;
    };
    const Case cases[] = {
        {"differs only beyond the block", {7, 6, 6, 6, 50, 60}, false},
        {"shorter, equal prefix", {7, 6}, false},
        {"shorter, different prefix", {8}, true},
        {"same length, different", {7, 6, 6, 5}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadPreset(0.2f, c.loaded), c.rewritten);
        EXPECT_EQ(controller.writes.size(), c.rewritten ? 1u : 0u);
    }
}

TEST_F(PresetParametersLockTest, UnreadableValuesAreRestored)
{
    controller.Edit(0, kLock, 1.0f);
    controller.presetLoading = true;
    controller.Edit(0, kCutoff, Block({1}));   // a block where a float belongs
    controller.presetLoading = false;
    EXPECT_TRUE(lock->RestoreLockedValues());
    EXPECT_FLOAT_EQ(controller.GetParamValueFloat(kCutoff), 0.2f);
}

// Three creation errors are checked: a lock name that is not a parameter, a guarded name that is
// not a parameter, and a missing lock attribute. The last one reports the element tag given to
// Create.
TEST_F(PresetParametersLockTest, CreationErrors)
{
    EXPECT_EQ(ThrownMessage([&] { Make(R"(<preset_parameters_lock lock="Nope"/>)"); }),
              "[PresetParametersLock] Lock parameter not found");
    EXPECT_EQ(ThrownMessage([&] { Make(R"(<preset_parameters_lock lock="Lock"><param name="Nope"/></preset_parameters_lock>)"); }),
              "[PresetParametersLock] Lockable parameter not found: Nope");
    EXPECT_EQ(ThrownMessage([&] { Make(R"(<preset_parameters_lock/>)"); }),
              "preset_parameters_lock: Attribute (lock) required not defined");
}

} // namespace
} // namespace Zentara::WrapperLib
