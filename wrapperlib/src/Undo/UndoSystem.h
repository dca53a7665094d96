#pragma once
// The plug-in object's undo history: recorded changes grouped into transactions,
// with a current position that undo, redo and jumps move one whole transaction at
// a time.
//
// Threads: every operation runs on the thread that owns the system (the message
// thread in the plug-in); there is no lock. Time comes from the injected clock and
// the continuation of a walk from the injected dispatcher, which the plug-in binds
// to JUCE's message loop.
//
// Grouping: a change joins the last transaction when it comes within 120 ms of the
// previous change, while a transaction is open, or as a later change of one edit
// gesture; otherwise it starts a new transaction and drops everything redoable.
// Changes are dropped while a walk is under way, while disabled and for 3 s after
// Clear.

#include "IUndoSystem.h"
#include "UndoEnvironment.h"
#include "UndoableChange.h"

#include "Params/ParamIds.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Zentara::WrapperLib {

class UndoSystem : public IUndoSystem {
public:
    static constexpr std::int64_t kJoinWindowNs = 120'000'000;      // 120 ms
    static constexpr std::int64_t kAfterClearQuietNs = 3'000'000'000; // 3 s

    // Without a dispatcher a walk that must wait goes on at once.
    explicit UndoSystem(IUndoDispatcher* dispatcher = nullptr, const IUndoClock& clock = SteadyUndoClock::Instance());
    ~UndoSystem() override;
    UndoSystem(const UndoSystem&) = delete;
    UndoSystem& operator=(const UndoSystem&) = delete;

    void SetDispatcher(IUndoDispatcher* dispatcher) { mDispatcher = dispatcher; }

    // ---- IUndoSystem
    void AddLambdaChange(std::function<void()> redo, std::function<void()> undo, const std::string& name) override;
    bool IsEnabled() const override { return mEnabled; }
    void SetEnabled(bool enabled) override { mEnabled = enabled; }
    std::int32_t GetCurrentIndex() const override { return mCurrent; }
    std::int32_t GetHistorySize() const override { return static_cast<std::int32_t>(mHistory.size()); }
    std::string GetTransactionName(std::int32_t index) const override;
    void Undo() override;
    bool CanUndo() const override { return mCurrent > 0; }
    void Redo() override;
    bool CanRedo() const override { return mCurrent < GetHistorySize(); }
    bool IsBusy() const override { return mBusy; }
    void Clear() override;
    // Ignored for an index outside 0..history size and while busy. An exception of
    // a change ends the walk (not busy, listeners told) and reaches the caller.
    void GoTo(std::int32_t index) override;
    void BeginTransaction(const std::string& name, bool reverseOrder) override;
    void EndTransaction(bool keepJoining) override;
    void SetPendingName(const std::string& name) override;
    void ResumeTransaction() override { mTransactionOpen = true; }
    std::int64_t MarkChangeTime() override;
    bool IsTransactionOpen() const override { return mTransactionOpen; }
    bool HasPendingName() const override;
    bool WouldStartNewTransaction() const override;
    void SetTransactionOrder(bool reverseOrder) override;
    void AddListener(Listener& listener) override { mListeners.insert(&listener); }
    void RemoveListener(Listener& listener) override { mListeners.erase(&listener); }

    // Records the change (or drops it, see above).
    void AddChange(std::unique_ptr<UndoableChange> change);
    // Drops transactions left without changes; skipped during an edit gesture.
    void RemoveEmptyTransactions();
    void NotifyListeners();

    // Edit gestures, called by the plug-in object's begin and end of a parameter edit.
    void OnBeginEdit(ParamId id);
    void OnEndEdit(ParamId id);

    // Number of changes in transaction `index` (0-based); 0 for an invalid index.
    std::size_t GetChangeCount(std::int32_t index) const;

private:
    struct Transaction {
        std::vector<std::unique_ptr<UndoableChange>> mChanges;
        std::uint32_t mApplied = 0;
        std::string mName;
        bool mReverseOrder = true;

        std::optional<std::size_t> FirstPresetLoad() const;
        std::optional<std::size_t> LastPresetLoad() const;
    };

    std::int64_t Now() const { return mClock.NowNanoseconds(); }
    bool ChangesIgnored(std::int64_t now) const;
    bool IsWithinWindow(std::int64_t now) const;
    bool PendingNameFresh(std::int64_t now) const;
    bool WouldJoin(std::int64_t now, bool startNew) const;
    static void AddToTransaction(Transaction& transaction, std::unique_ptr<UndoableChange> change);

    void SkipOverPresetLoads();
    // Runs the walk until the target is reached or a change must be waited for.
    void RunWalk(bool fromPostedCall);
    void PostContinuation();

    std::set<Listener*> mListeners;
    std::int32_t mCurrent = 0;
    std::int32_t mTarget = 0;
    std::vector<std::unique_ptr<Transaction>> mHistory;
    bool mBusy = false;
    bool mTransactionOpen = false;
    bool mOpenOrderFlag = true;
    bool mOrderForNextSet = false;   // SetTransactionOrder chose the next transaction's order
    bool mStartNew = false;
    bool mEnabled = true;
    std::string mOpenName;
    std::set<ParamId> mEditedParams;
    bool mGestureStart = false;
    std::optional<std::int64_t> mLastChangeTime;
    std::string mPendingName;
    bool mPendingNameSet = false;
    std::int64_t mPendingNameTime = 0;
    std::optional<std::int64_t> mLastClearTime;

    // Stops a posted continuation of a walk that Clear ended or whose system is gone.
    std::uint64_t mWalkGeneration = 0;
    std::shared_ptr<char> mAliveToken = std::make_shared<char>(0);
    IUndoDispatcher* mDispatcher;
    const IUndoClock& mClock;
};

} // namespace Zentara::WrapperLib
