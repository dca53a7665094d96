// The undo history under a test clock with posted calls run by hand: grouping of
// changes by time, gestures and explicit transactions, merging and no-op removal,
// undo, redo and jumps (preset loads short-cutting the walk), walks that wait,
// faults during a walk, names and descriptions.

#include "Undo/ParameterUndoableChange.h"
#include "Undo/PresetUndoableChange.h"
#include "Undo/UndoSystem.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <stdexcept>
#include <vector>

using namespace Zentara::WrapperLib;

namespace {

// Nanoseconds per millisecond: Advance(500) adds 500'000'000 to the reported time.
constexpr std::int64_t kMs = 1'000'000;

class TestClock : public IUndoClock {
public:
    std::int64_t NowNanoseconds() const override { return mNow; }
    void Advance(std::int64_t ms) { mNow += ms * kMs; }

private:
    // Starts at 1 s and only ever moves forward through Advance.
    std::int64_t mNow = 1000 * kMs;
};

class ManualDispatcher : public IUndoDispatcher {
public:
    void Post(std::function<void()> call) override { mCalls.push_back(std::move(call)); }
    void RunAll()
    {
        while (!mCalls.empty()) {
            // The call is moved out and popped before it runs, so a call that posts more work
            // appends behind it without disturbing the element being run; RunAll keeps going until
            // calls posted during the run are done too.
            auto call = std::move(mCalls.front());
            mCalls.pop_front();
            call();
        }
    }
    std::size_t Pending() const { return mCalls.size(); }

private:
    std::deque<std::function<void()>> mCalls;
};

// The plug-in object's side of a parameter change: values by id and a call log.
class FakeParamHost : public IUndoParamHost {
public:
    // BeginEdit and EndEdit count open edits, so a test can check that every replayed change
    // closes what it opened.
    void BeginEdit(std::int32_t origin, ParamId) override { mOrigins.push_back(origin); ++mOpenEdits; }
    void SetParamValue(std::int32_t source, ParamId id, const ParamValue& value) override
    {
        mOrigins.push_back(source);
        mValues[id] = value.GetFloat();
        mSetLog.push_back(id);
    }
    void EndEdit(std::int32_t origin, ParamId) override { mOrigins.push_back(origin); --mOpenEdits; }
    const ParamDescriptor& GetParamDescriptor(ParamId id) override { return mDescriptors[id]; }
    // The id is masked with kParamIndexMask, so an internal id made from 3 still reads "P3".
    std::string GetParamName(ParamId id) override { return "P" + std::to_string(id & kParamIndexMask); }
    // Truncates to a whole percent: 0.4 gives "40" and 0.0 gives "0", the texts seen in names such
    // as "P4 : 0 > 40".
    std::string GetHostValueText(ParamId, float normalized) override { return std::to_string(int(normalized * 100)); }
    void MarkCurrentPresetModified() override { ++mModifiedMarks; }

    std::map<ParamId, float> mValues;
    std::map<ParamId, ParamDescriptor> mDescriptors;
    std::vector<ParamId> mSetLog;
    std::vector<std::int32_t> mOrigins;
    int mOpenEdits = 0;
    int mModifiedMarks = 0;
};

class NamedPreset : public IPresetSnapshot {
public:
    explicit NamedPreset(std::string name) : mName(std::move(name)) {}
    std::string GetName() const override { return mName; }
    std::string GetPartName(std::int32_t part) const override { return mName + "#" + std::to_string(part); }

private:
    std::string mName;
};

class FakePresetManager : public IPresetUndoTarget {
public:
    void SetUndoLoading(bool loading) override { mUndoLoading = loading; }
    void ApplyPresetSnapshot(const IPresetSnapshot& preset, std::int32_t origin) override
    {
        // A preset may be applied only between SetUndoLoading(true) and SetUndoLoading(false), and
        // only with kUndoEditSource as origin.
        EXPECT_TRUE(mUndoLoading);
        EXPECT_EQ(origin, kUndoEditSource);
        mApplied.push_back(preset.GetName());
    }
    // Setting mHasBrowser to false makes the refresh report failure, which the undo turns into a
    // runtime_error.
    bool RefreshBrowserSelection() override { return mHasBrowser; }
    void MarkCurrentPresetModified() override { ++mModifiedMarks; }

    bool mUndoLoading = false;
    bool mHasBrowser = true;
    std::vector<std::string> mApplied;
    int mModifiedMarks = 0;
};

class CountingListener : public IUndoSystem::Listener {
public:
    void UndoHistoryChanged(IUndoSystem&) override { ++mCalls; }
    int mCalls = 0;
};

class UndoSystemTest : public testing::Test {
protected:
    // A knob edit of parameter `id` from `before` to `after`, `gapMs` after the previous one.
    void Edit(ParamId id, float before, float after, std::int64_t gapMs = 500)
    {
        mClock.Advance(gapMs);
        mHost.mValues[id] = after;
        mUndo.AddChange(std::make_unique<ParameterUndoableChange>(mHost, id, ParamValue(before), ParamValue(after)));
    }
    void Lambda(std::vector<std::string>& log, const std::string& name, std::int64_t gapMs = 500)
    {
        mClock.Advance(gapMs);
        // Both closures hold `log` by reference, so the log must outlive every transaction that
        // holds them.
        mUndo.AddLambdaChange([&log, name] { log.push_back("redo " + name); },
                              [&log, name] { log.push_back("undo " + name); }, name);
    }
    void PresetLoad(const std::string& before, const std::string& after, std::int64_t gapMs = 500)
    {
        mClock.Advance(gapMs);
        // Records a load from `before` to `after` for part 0.
        mUndo.AddChange(std::make_unique<PresetUndoableChange>(mPresets, std::make_shared<NamedPreset>(before),
                                                               std::make_shared<NamedPreset>(after), false, true, 0));
    }

    TestClock mClock;
    ManualDispatcher mDispatcher;
    FakeParamHost mHost;
    FakePresetManager mPresets;
    // Declared last so the dispatcher and clock it takes exist before it and outlive it.
    UndoSystem mUndo{&mDispatcher, mClock};
};

// A change that reports its undo as still running the first time.
class SlowChange : public UndoableChange {
public:
    explicit SlowChange(std::vector<std::string>& log) : UndoableChange("slow"), mLog(log) {}
    bool Redo() override { mLog.push_back("redo slow"); return true; }
    // Returns false on every call, which the tests show makes a walk pause and post its
    // continuation to the dispatcher instead of going on.
    bool Undo() override { mLog.push_back("undo slow"); return false; }

private:
    std::vector<std::string>& mLog;
};

} // namespace

TEST_F(UndoSystemTest, ChangesGroupByTheirSpacing)
{
    const struct {
        std::int64_t gapMs;
        std::int32_t transactions;
    } cases[] = {{50, 1}, {119, 1}, {120, 2}, {200, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gapMs);
        mUndo.Clear();
        // Moves past the three-second pause after Clear, so each case starts from an empty history
        // that records again.
        mClock.Advance(3000);
        Edit(1, 0.0f, 0.1f);
        // Spacing under 120 ms joins the previous transaction; 120 ms and more starts a new one.
        Edit(2, 0.0f, 0.2f, c.gapMs);
        EXPECT_EQ(mUndo.GetHistorySize(), c.transactions);
        // The current index counts applied transactions, 0 being the initial state, so after
        // recording it equals the history size.
        EXPECT_EQ(mUndo.GetCurrentIndex(), c.transactions);
    }
}

TEST_F(UndoSystemTest, UndoAndRedoReplayThroughTheParameterManager)
{
    Edit(1, 0.1f, 0.4f);
    Edit(1, 0.4f, 0.6f, 50);   // merged: one change 0.1 -> 0.6
    Edit(2, 0.0f, 1.0f);
    ASSERT_EQ(mUndo.GetHistorySize(), 2);
    // Change counts are indexed from 0 per transaction, while transaction names use state indices
    // where 1 is the first transaction.
    EXPECT_EQ(mUndo.GetChangeCount(0), 1u);

    // Cleared so only the origins of the replayed calls are checked.
    mHost.mOrigins.clear();
    mUndo.Undo();
    mUndo.Undo();
    EXPECT_EQ(mHost.mValues[1], 0.1f);
    EXPECT_EQ(mHost.mValues[2], 0.0f);
    EXPECT_FALSE(mUndo.CanUndo());
    EXPECT_EQ(mHost.mOpenEdits, 0);
    // One modified mark for each undone change.
    EXPECT_EQ(mHost.mModifiedMarks, 2);
    for (std::int32_t origin : mHost.mOrigins)
        EXPECT_EQ(origin, kUndoEditSource);

    // A single jump redoes both transactions in one walk.
    mUndo.GoTo(2);
    EXPECT_EQ(mHost.mValues[1], 0.6f);
    EXPECT_EQ(mHost.mValues[2], 1.0f);
    EXPECT_FALSE(mUndo.CanRedo());
    EXPECT_FALSE(mUndo.IsBusy());
}

TEST_F(UndoSystemTest, KnobMovedAwayAndBackLeavesNothing)
{
    Edit(1, 0.3f, 0.5f);
    // Moving back to the start value makes the merged change a no-op; it and its then empty
    // transaction are removed.
    Edit(1, 0.5f, 0.3f, 50);
    EXPECT_EQ(mUndo.GetHistorySize(), 0);
    EXPECT_EQ(mUndo.GetCurrentIndex(), 0);

    // Inside a gesture the empty transaction waits for the end of the edit.
    Edit(2, 0.0f, 0.1f);
    mUndo.OnBeginEdit(1);
    Edit(1, 0.3f, 0.9f);
    // 400 ms apart, yet joined because the gesture on parameter 1 is still open.
    Edit(1, 0.9f, 0.3f, 400);
    EXPECT_EQ(mUndo.GetHistorySize(), 2);
    EXPECT_EQ(mUndo.GetTransactionName(2), "<Empty Transaction>");
    mUndo.OnEndEdit(1);
    // Ending the gesture removes the empty transaction and moves the index back to 1.
    EXPECT_EQ(mUndo.GetHistorySize(), 1);
    EXPECT_EQ(mUndo.GetCurrentIndex(), 1);
}

TEST_F(UndoSystemTest, GestureJoinsItsLaterChangesWhateverTheirSpacing)
{
    Edit(9, 0.0f, 1.0f);
    mUndo.OnBeginEdit(1);
    // 300 ms after the edit of parameter 9.
    Edit(1, 0.0f, 0.1f, 300);   // first change of the gesture: a new transaction
    Edit(1, 0.1f, 0.2f, 300);
    // Joins despite a 900 ms gap, because the gesture is open.
    Edit(1, 0.2f, 0.3f, 900);
    mUndo.OnEndEdit(1);
    EXPECT_EQ(mUndo.GetHistorySize(), 2);
    EXPECT_EQ(mUndo.GetChangeCount(1), 1u);   // merged into 0.0 -> 0.3

    mUndo.OnBeginEdit(2);
    Edit(2, 0.0f, 0.5f, 50);    // first change, yet within 120 ms of the gesture's end
    mUndo.OnEndEdit(2);
    EXPECT_EQ(mUndo.GetHistorySize(), 2);
}

TEST_F(UndoSystemTest, EditAfterTwoUndosDropsTheRedoableTransactions)
{
    Edit(1, 0.0f, 0.1f);
    Edit(2, 0.0f, 0.2f);
    Edit(3, 0.0f, 0.3f);
    mUndo.Undo();
    mUndo.Undo();
    // Three transactions, two undone: the index is 3 - 2 = 1.
    EXPECT_EQ(mUndo.GetCurrentIndex(), 1);
    EXPECT_TRUE(mUndo.CanRedo());

    Edit(4, 0.0f, 0.4f, 50);   // within 120 ms of nothing recorded; redoable history forces a new one
    EXPECT_EQ(mUndo.GetHistorySize(), 2);
    EXPECT_EQ(mUndo.GetCurrentIndex(), 2);
    EXPECT_FALSE(mUndo.CanRedo());
    // The dropped transactions are gone, so index 2 now names the new edit.
    EXPECT_EQ(mUndo.GetTransactionName(2), "P4 : 0 > 40");
}

TEST_F(UndoSystemTest, NothingIsRecordedForThreeSecondsAfterClear)
{
    Edit(1, 0.0f, 0.1f);
    mUndo.Clear();
    EXPECT_EQ(mUndo.GetHistorySize(), 0);
    Edit(1, 0.1f, 0.2f, 10);
    // 10 + 2989 = 2999 ms after Clear, still inside the pause, so neither edit is kept.
    Edit(1, 0.2f, 0.3f, 2989);   // 2.999 s after Clear
    EXPECT_EQ(mUndo.GetHistorySize(), 0);
    EXPECT_FALSE(mUndo.WouldStartNewTransaction());
    // 3000 ms after Clear: recording resumes.
    Edit(1, 0.3f, 0.4f, 1);      // 3 s
    EXPECT_EQ(mUndo.GetHistorySize(), 1);
}

TEST_F(UndoSystemTest, DisabledOrBusySystemDropsChanges)
{
    mUndo.SetEnabled(false);
    Edit(1, 0.0f, 0.1f);
    EXPECT_EQ(mUndo.GetHistorySize(), 0);
    mUndo.SetEnabled(true);

    // A change recorded by a change being undone is dropped.
    mClock.Advance(500);
    // The undo closure itself records an edit; the test expects it to be dropped because the
    // system is busy undoing.
    mUndo.AddLambdaChange([] {}, [this] { Edit(5, 0.0f, 1.0f); }, "outer");
    mUndo.Undo();
    EXPECT_EQ(mUndo.GetHistorySize(), 1);
    EXPECT_EQ(mUndo.GetCurrentIndex(), 0);
}

TEST_F(UndoSystemTest, ExplicitTransactionsAndPendingNames)
{
    // The flag is the undo order: true undoes the transaction's changes newest first, false in
    // recording order.
    mUndo.BeginTransaction("Randomise", true);
    EXPECT_TRUE(mUndo.IsTransactionOpen());
    Edit(1, 0.0f, 0.1f, 50);     // starts a new transaction despite the spacing
    Edit(2, 0.0f, 0.2f, 800);    // joins: the transaction is open
    mUndo.EndTransaction(false);
    Edit(3, 0.0f, 0.3f, 10);     // within 120 ms, but the transaction was closed
    ASSERT_EQ(mUndo.GetHistorySize(), 2);
    EXPECT_EQ(mUndo.GetTransactionName(1), "Randomise");
    // Both edits of the open transaction share its first slot.
    EXPECT_EQ(mUndo.GetChangeCount(0), 2u);

    mUndo.SetPendingName("Copy");
    EXPECT_TRUE(mUndo.HasPendingName());
    // A pending name forces a new transaction even within the grouping window.
    EXPECT_TRUE(mUndo.WouldStartNewTransaction());
    Edit(4, 0.0f, 0.4f, 50);     // within the window, but a fresh pending name starts anew
    EXPECT_EQ(mUndo.GetHistorySize(), 3);
    EXPECT_EQ(mUndo.GetTransactionName(3), "Copy");
    EXPECT_FALSE(mUndo.HasPendingName());

    mUndo.SetPendingName("Stale");
    // A pending name lapses 120 ms after it is set.
    mClock.Advance(120);
    EXPECT_FALSE(mUndo.HasPendingName());
    Edit(5, 0.0f, 0.5f, 0);      // pending name too old; joins nothing (120 ms passed), unnamed
    EXPECT_EQ(mUndo.GetTransactionName(4), "P5 : 0 > 50");

    mUndo.BeginTransaction("Open", true);
    mUndo.SetPendingName("Ignored");
    // A pending name is refused while an explicit transaction is open; this transaction is left
    // open at the end of the test.
    EXPECT_FALSE(mUndo.HasPendingName());
}

TEST_F(UndoSystemTest, OrderFlagChoosesTheUndoDirection)
{
    std::vector<std::string> log;
    mUndo.BeginTransaction("forward", false);
    Lambda(log, "a");
    Lambda(log, "b");
    mUndo.EndTransaction(false);
    mUndo.BeginTransaction("reverse", true);
    Lambda(log, "c");
    Lambda(log, "d");
    mUndo.EndTransaction(false);
    mUndo.GoTo(0);
    // "reverse" is undone first as the newer transaction, d before c; "forward" undoes a before b.
    EXPECT_EQ(log, (std::vector<std::string>{"undo d", "undo c", "undo a", "undo b"}));
    log.clear();
    mUndo.GoTo(2);
    // Redo replays recording order whatever the flag.
    EXPECT_EQ(log, (std::vector<std::string>{"redo a", "redo b", "redo c", "redo d"}));

    Lambda(log, "e");
    // Changes the last transaction's order; "f", 10 ms later, then joins it, so one Undo runs e
    // before f.
    mUndo.SetTransactionOrder(false);   // the last transaction
    Lambda(log, "f", 10);
    log.clear();
    mUndo.Undo();
    EXPECT_EQ(log, (std::vector<std::string>{"undo e", "undo f"}));
}

TEST_F(UndoSystemTest, GoToOutsideTheHistoryOrWhileBusyDoesNothing)
{
    Edit(1, 0.0f, 0.1f);
    Edit(2, 0.0f, 0.2f);
    // With two transactions, the valid indices are 0 to 2; anything else leaves the index and busy
    // state untouched.
    for (std::int32_t index : {3, 100, -1, -100}) {
        SCOPED_TRACE(index);
        mUndo.GoTo(index);
        EXPECT_EQ(mUndo.GetCurrentIndex(), 2);
        EXPECT_FALSE(mUndo.IsBusy());
    }
}

TEST_F(UndoSystemTest, ExceptionDuringAWalkEndsIt)
{
    std::vector<std::string> log;
    Lambda(log, "a");
    mClock.Advance(500);
    int failures = 1;
    // The counter makes the undo of "b" throw only on its first call, so a second walk can pass
    // it.
    mUndo.AddLambdaChange([] {}, [&failures] { if (failures-- > 0) throw std::runtime_error("engine gone"); }, "b");
    CountingListener listener;
    mUndo.AddListener(listener);

    EXPECT_THROW(mUndo.GoTo(0), std::runtime_error);
    EXPECT_FALSE(mUndo.IsBusy());
    EXPECT_GT(listener.mCalls, 0);
    // The failing undo was the first step of the walk, so the index stays at 2; the exception
    // still leaves the system idle and listeners notified.
    EXPECT_EQ(mUndo.GetCurrentIndex(), 2);

    mUndo.GoTo(0);   // the walk can run again and completes
    EXPECT_EQ(mUndo.GetCurrentIndex(), 0);
    // On the second walk "b" no longer throws and its undo logs nothing, so only "undo a" appears.
    EXPECT_EQ(log, (std::vector<std::string>{"undo a"}));

    mClock.Advance(500);
    // Empty closures: calling the undo throws std::bad_function_call, which also leaves the system
    // idle.
    mUndo.AddLambdaChange(nullptr, nullptr, "empty");
    EXPECT_THROW(mUndo.Undo(), std::bad_function_call);
    EXPECT_FALSE(mUndo.IsBusy());
    // The listener is local and dies before the fixture's system, so it is removed first.
    mUndo.RemoveListener(listener);
}

TEST_F(UndoSystemTest, WalkWaitsForAChangeThatIsStillRunning)
{
    std::vector<std::string> log;
    Lambda(log, "a");
    mClock.Advance(500);
    mUndo.AddChange(std::make_unique<SlowChange>(log));
    Lambda(log, "c");

    mUndo.GoTo(0);
    EXPECT_TRUE(mUndo.IsBusy());
    // The walk stops after the slow undo, with one continuation posted.
    EXPECT_EQ(log, (std::vector<std::string>{"undo c", "undo slow"}));
    mUndo.Redo();   // ignored while busy
    // Running the posted call resumes the walk, which undoes "a" and finishes at index 0.
    mDispatcher.RunAll();
    EXPECT_FALSE(mUndo.IsBusy());
    EXPECT_EQ(mUndo.GetCurrentIndex(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"undo c", "undo slow", "undo a"}));

    // Clear while waiting ends the walk; the posted call does nothing.
    mUndo.GoTo(3);
    mUndo.GoTo(0);
    ASSERT_EQ(mDispatcher.Pending(), 1u);
    mUndo.Clear();
    mDispatcher.RunAll();
    EXPECT_FALSE(mUndo.IsBusy());
    EXPECT_EQ(mUndo.GetHistorySize(), 0);
}

TEST_F(UndoSystemTest, PostedContinuationOutlivingTheSystemDoesNothing)
{
    std::vector<std::string> log;
    ManualDispatcher dispatcher;
    {
        // A system with its own dispatcher, destroyed while its continuation is still queued.
        UndoSystem undo(&dispatcher, mClock);
        mClock.Advance(500);
        undo.AddChange(std::make_unique<SlowChange>(log));
        mClock.Advance(500);
        undo.AddLambdaChange([] {}, [&log] { log.push_back("undo b"); }, "b");
        undo.Undo();
        // The first Undo takes "b", the second pauses on the slow undo and posts its continuation.
        undo.Undo();
        ASSERT_EQ(dispatcher.Pending(), 1u);
    }
    dispatcher.RunAll();
    // The queued call runs after the system is gone and adds nothing to the log.
    EXPECT_EQ(log, (std::vector<std::string>{"undo b", "undo slow"}));
}

TEST_F(UndoSystemTest, PresetLoadsShortCutTheWalk)
{
    Edit(1, 0.0f, 0.1f);
    PresetLoad("Init", "Bass");
    Edit(2, 0.0f, 0.2f);
    ASSERT_EQ(mUndo.GetHistorySize(), 3);
    EXPECT_EQ(mUndo.GetTransactionName(2), "Preset Load : Bass");

    mHost.mSetLog.clear();
    // Walking back past the load applies "Init" once and undoes only the edits that precede it.
    mUndo.GoTo(0);
    // Parameter 2 is not undone: reloading "Init" restores it.
    EXPECT_EQ(mHost.mSetLog, std::vector<ParamId>{1});
    EXPECT_EQ(mPresets.mApplied, std::vector<std::string>{"Init"});
    EXPECT_FALSE(mPresets.mUndoLoading);
    // The loading flag is reset after the walk.
    EXPECT_EQ(mPresets.mModifiedMarks, 0);   // before-was-modified is false

    mHost.mSetLog.clear();
    // Walking forward applies "Bass" and redoes only the edits after it; the single modified mark
    // comes from this load.
    mUndo.GoTo(3);
    // Parameter 1 is not redone: loading "Bass" overrides it.
    EXPECT_EQ(mHost.mSetLog, std::vector<ParamId>{2});
    EXPECT_EQ(mPresets.mApplied, (std::vector<std::string>{"Init", "Bass"}));
    EXPECT_EQ(mPresets.mModifiedMarks, 1);
    EXPECT_EQ(mUndo.GetCurrentIndex(), 3);
}

TEST_F(UndoSystemTest, PresetUndoWithoutBrowserFails)
{
    PresetLoad("Init", "Lead");
    mPresets.mHasBrowser = false;
    try {
        mUndo.Undo();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        // The failure surfaces as this message, with the busy and loading states both reset.
        EXPECT_STREQ(e.what(), "The preset Browser Controller hasn't been created yet");
    }
    EXPECT_FALSE(mUndo.IsBusy());
    EXPECT_FALSE(mPresets.mUndoLoading);
}

TEST_F(UndoSystemTest, NamesAndDescriptions)
{
    // Index 0, the state before any transaction, has a fixed name.
    EXPECT_EQ(mUndo.GetTransactionName(0), "Initial State");

    ItemList waves;
    waves.mTexts = {"Sine", "Saw", "Square", "Noise"};
    mHost.mDescriptors[1].mItemList = &waves;
    mHost.mDescriptors[2].mUnit = "%";
    const ParamId internal = MakeInternalParamId(3);

    // 0.6 over four items selects "Square"; the next three edits, 10 ms apart, join this
    // transaction and their texts are joined with " | ".
    Edit(1, 0.0f, 0.6f);
    Edit(2, 0.25f, 0.5f, 10);
    Edit(internal, 0.5f, 0.125f, 10);
    mClock.Advance(10);
    const std::uint8_t bytes[] = {1, 2, 3};
    // A byte value is described only as modified, with no before or after text.
    mUndo.AddChange(std::make_unique<ParameterUndoableChange>(mHost, 4, ParamValue(0.0f), ParamValue(bytes, 3)));
    EXPECT_EQ(mUndo.GetTransactionName(1),
              "P1 : Sine > Square | P2 : 25 % > 50 % | P3 : 0.500 > 0.125 | P4 modified");

    // An explicit description replaces the generated one.
    PresetUndoableChange named(mPresets, nullptr, std::make_shared<NamedPreset>("Pad"), false, false, 0, "Swap");
    EXPECT_EQ(named.GetDescription(), "Swap");
    PresetUndoableChange part(mPresets, nullptr, std::make_shared<NamedPreset>("Pad"), false, false, 2);
    // A nonzero part adds "(Part n)" and takes the part name of the preset.
    EXPECT_EQ(part.GetDescription(), "Preset Load (Part 2) : Pad#2");
}
