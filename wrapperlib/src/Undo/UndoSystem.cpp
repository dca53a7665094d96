/*
 * Keeps the undo history as a vector of transactions with a current index, where transactions
 * below mCurrent count as applied. AddChange decides whether a change joins the last transaction
 * or starts a new one, from the join window, open transactions, edit gestures and pending names.
 * GoTo sets a target and runs a walk that undoes or redoes change by change, tracking progress per
 * transaction in mApplied. A change may ask to wait, and then the walk resumes from a posted call.
 * A generation counter and an alive token let Clear and destruction end such a walk.
 */
#include "UndoSystem.h"

#include "PresetUndoableChange.h"

#include "basictools/CLog.h"

#include <exception>

namespace Zentara::WrapperLib {

namespace {

// Preset loads are found by type, since SkipOverPresetLoads treats them as restoring the whole
// state.
bool IsPresetLoad(const UndoableChange& change)
{
    return dynamic_cast<const PresetUndoableChange*>(&change) != nullptr;
}

} // namespace

std::optional<std::size_t> UndoSystem::Transaction::FirstPresetLoad() const
{
    for (std::size_t i = 0; i < mChanges.size(); ++i)
        if (IsPresetLoad(*mChanges[i]))
            return i;
    return std::nullopt;
}

std::optional<std::size_t> UndoSystem::Transaction::LastPresetLoad() const
{
    // The post-decrement test also ends at once on an empty list, without underflowing i.
    for (std::size_t i = mChanges.size(); i-- > 0;)
        if (IsPresetLoad(*mChanges[i]))
            return i;
    return std::nullopt;
}

UndoSystem::UndoSystem(IUndoDispatcher* dispatcher, const IUndoClock& clock) : mDispatcher(dispatcher), mClock(clock)
{
}

UndoSystem::~UndoSystem() = default;

// ---- Recording -------------------------------------------------------------

bool UndoSystem::ChangesIgnored(std::int64_t now) const
{
    // Example: a change 2 s after Clear is dropped, and one 3 s or more after is recorded, as long
    // as nothing else blocks it.
    return mBusy || !mEnabled || (mLastClearTime && now - *mLastClearTime < kAfterClearQuietNs);
}

bool UndoSystem::IsWithinWindow(std::int64_t now) const
{
    // No change recorded yet means no window, so the first change never joins through it.
    return mLastChangeTime && now - *mLastChangeTime < kJoinWindowNs;
}

bool UndoSystem::PendingNameFresh(std::int64_t now) const
{
    return mPendingNameSet && now - mPendingNameTime < kJoinWindowNs;
}

bool UndoSystem::WouldJoin(std::int64_t now, bool startNew) const
{
    const bool within = IsWithinWindow(now);
    // The first change of a gesture (start flag set) joins only within the window;
    // its later changes (flag clear) join whatever their spacing.
    const bool gesture = !mEditedParams.empty() && mGestureStart == within;
    return CanUndo() && !CanRedo() && !startNew && (mTransactionOpen || within || gesture);
}

void UndoSystem::AddChange(std::unique_ptr<UndoableChange> change)
{
    const std::int64_t now = Now();
    if (!change || ChangesIgnored(now))
        return;

    // The pending name is consumed whether or not it is fresh. A fresh one forces a new
    // transaction that carries that name, even inside the join window.
    const bool join = [&] {
        bool startNew = mStartNew;
        if (PendingNameFresh(now)) {
            mStartNew = startNew = true;
            mOpenName = mPendingName;
        }
        mPendingNameSet = false;
        return WouldJoin(now, startNew);
    }();
    mLastChangeTime = now;

    if (join) {
        // WouldJoin required CanUndo and no redo, so mCurrent equals the history size and is at
        // least 1: this is the last transaction.
        AddToTransaction(*mHistory[static_cast<std::size_t>(mCurrent - 1)], std::move(change));
    } else {
        // Drops every redoable transaction. Example: with 4 transactions and mCurrent 2, two are
        // kept, the new one becomes the third and mCurrent becomes 3.
        mHistory.resize(static_cast<std::size_t>(mCurrent));
        auto transaction = std::make_unique<Transaction>();
        transaction->mName = mOpenName;
        // An order chosen by BeginTransaction or SetTransactionOrder applies; otherwise the new
        // transaction undoes newest change first.
        transaction->mReverseOrder = (mTransactionOpen || mOrderForNextSet) ? mOpenOrderFlag : true;
        AddToTransaction(*transaction, std::move(change));
        mHistory.push_back(std::move(transaction));
        mCurrent = GetHistorySize();
        mStartNew = false;
        mOrderForNextSet = false;
        mOpenName.clear();
    }
    // Any recorded change ends the gesture start, so later changes of the same gesture join
    // whatever their spacing.
    mGestureStart = false;
    // A merge may have erased the last change of the transaction as a no-op.
    RemoveEmptyTransactions();
    NotifyListeners();
}

void UndoSystem::AddToTransaction(Transaction& transaction, std::unique_ptr<UndoableChange> change)
{
    auto& changes = transaction.mChanges;
    bool merged = false;
    // Searches from the newest change back; the first change that absorbs the new one keeps it,
    // and the search stops there.
    for (std::size_t i = changes.size(); i-- > 0;) {
        if (changes[i]->Merge(*change)) {
            if (changes[i]->IsNoOp())
                changes.erase(changes.begin() + static_cast<std::ptrdiff_t>(i));
            merged = true;
            break;
        }
    }
    if (!merged)
        changes.push_back(std::move(change));
    // Changes are only recorded into the transaction at the head, so all of them count as applied.
    transaction.mApplied = static_cast<std::uint32_t>(changes.size());
}

void UndoSystem::AddLambdaChange(std::function<void()> redo, std::function<void()> undo, const std::string& name)
{
    AddChange(std::make_unique<LambdaUndoableChange>(std::move(redo), std::move(undo), name));
}

void UndoSystem::RemoveEmptyTransactions()
{
    // During a gesture, a transaction emptied by merges is kept so that the gesture's later
    // changes can still join it.
    if (!mEditedParams.empty())
        return;
    std::int32_t emptyBefore = 0;
    std::vector<std::unique_ptr<Transaction>> kept;
    kept.reserve(mHistory.size());
    for (std::size_t i = 0; i < mHistory.size(); ++i) {
        if (mHistory[i]->mChanges.empty()) {
            // Only empty transactions below the current position shift it. Example: history A,
            // empty, B with mCurrent 3 gives A, B with mCurrent 2.
            if (static_cast<std::int32_t>(i) < mCurrent)
                ++emptyBefore;
        } else {
            kept.push_back(std::move(mHistory[i]));
        }
    }
    const bool removed = kept.size() != mHistory.size();
    mHistory = std::move(kept);
    mCurrent -= emptyBefore;
    if (removed)
        NotifyListeners();
}

void UndoSystem::NotifyListeners()
{
    const std::set<Listener*> listeners = mListeners;   // a listener may remove itself
    for (Listener* listener : listeners)
        if (mListeners.count(listener) != 0)
            listener->UndoHistoryChanged(*this);
}

void UndoSystem::OnBeginEdit(ParamId id)
{
    // Only the first parameter of a gesture sets the start flag, so overlapping edits form one
    // gesture.
    if (mEditedParams.empty())
        mGestureStart = true;
    mEditedParams.insert(id);
}

void UndoSystem::OnEndEdit(ParamId id)
{
    mEditedParams.erase(id);
    // When the gesture recorded a change, the join window restarts from the release, so a change
    // just after it still joins.
    if (!mGestureStart)
        mLastChangeTime = Now();
    RemoveEmptyTransactions();
}

// ---- Transactions ------------------------------------------------------------

void UndoSystem::BeginTransaction(const std::string& name, bool reverseOrder)
{
    mTransactionOpen = true;
    // The first change after this starts the named transaction, and the open flag then joins the
    // changes that follow. Clearing the pending name keeps it from renaming that transaction.
    mStartNew = true;
    mOpenOrderFlag = reverseOrder;
    mOpenName = name;
    mPendingNameSet = false;
    mPendingName.clear();
}

void UndoSystem::EndTransaction(bool keepJoining)
{
    mTransactionOpen = false;
    // With keepJoining false, the next change starts a new transaction even inside the join
    // window.
    mStartNew = !keepJoining;
    mOpenName.clear();
}

void UndoSystem::SetPendingName(const std::string& name)
{
    // Inside an open transaction its own name stands, so a pending name is refused.
    if (mTransactionOpen)
        return;
    mPendingName = name;
    mPendingNameSet = true;
    mPendingNameTime = Now();
}

std::int64_t UndoSystem::MarkChangeTime()
{
    const std::int64_t now = Now();
    mLastChangeTime = now;
    return now;
}

bool UndoSystem::HasPendingName() const
{
    return PendingNameFresh(Now());
}

bool UndoSystem::WouldStartNewTransaction() const
{
    const std::int64_t now = Now();
    if (ChangesIgnored(now))
        return false;
    // Mirrors the decision in AddChange without consuming the pending name. It returns false when
    // the change would be dropped.
    return !WouldJoin(now, mStartNew || PendingNameFresh(now));
}

void UndoSystem::SetTransactionOrder(bool reverseOrder)
{
    if (ChangesIgnored(Now()))
        return;
    // Before the next transaction exists the order is stored for it; otherwise it changes the
    // transaction just before the current position.
    if (mStartNew) {
        mOpenOrderFlag = reverseOrder;
        mOrderForNextSet = true;
    } else if (CanUndo()) {
        mHistory[static_cast<std::size_t>(mCurrent - 1)]->mReverseOrder = reverseOrder;
    }
}

std::string UndoSystem::GetTransactionName(std::int32_t index) const
{
    // Index 0 is the state before any transaction; index i names transaction i - 1.
    if (index == 0)
        return "Initial State";
    if (index < 0 || index > GetHistorySize())
        return {};
    const Transaction& transaction = *mHistory[static_cast<std::size_t>(index - 1)];
    if (!transaction.mName.empty())
        return transaction.mName;
    if (transaction.mChanges.empty())
        return "<Empty Transaction>";
    // Without a name, the descriptions are joined in recorded order. Example: changes described
    // Cutoff and Res give "Cutoff | Res".
    std::string joined;
    for (const auto& change : transaction.mChanges) {
        if (!joined.empty())
            joined += " | ";
        joined += change->GetDescription();
    }
    return joined;
}

std::size_t UndoSystem::GetChangeCount(std::int32_t index) const
{
    // Unlike GetTransactionName, this index is 0-based.
    if (index < 0 || index >= GetHistorySize())
        return 0;
    return mHistory[static_cast<std::size_t>(index)]->mChanges.size();
}

void UndoSystem::Clear()
{
    // Busy during the clear, so changes made by listeners or by a running change are dropped.
    mBusy = true;
    ++mWalkGeneration;   // a walk waiting for a posted call ends here
    mHistory.clear();
    mCurrent = 0;
    mTarget = 0;
    // Starts the 3 s quiet period in which ChangesIgnored drops new changes.
    mLastClearTime = Now();
    mBusy = false;
    NotifyListeners();
}

// ---- Walking -----------------------------------------------------------------

void UndoSystem::Undo()
{
    if (CanUndo())
        GoTo(mCurrent - 1);
}

void UndoSystem::Redo()
{
    if (CanRedo())
        GoTo(mCurrent + 1);
}

void UndoSystem::GoTo(std::int32_t index)
{
    if (index < 0 || index > GetHistorySize() || mBusy)
        return;
    mTarget = index;
    mBusy = true;
    // A new generation, so a continuation posted for any earlier walk no longer matches and does
    // nothing.
    ++mWalkGeneration;
    SkipOverPresetLoads();
    RunWalk(false);
}

// A preset load restores every parameter, so the transactions that it overrides
// are marked applied or not applied without replaying them.
void UndoSystem::SkipOverPresetLoads()
{
    // Undoing: the oldest transaction in range that holds a preset load restores the state before
    // that load. Every later transaction is therefore marked unapplied without being replayed.
    // Example: mCurrent 5, target 1, transaction 2 with its preset load at index 0: it keeps
    // mApplied 1, transactions 3 and 4 get 0, and mCurrent becomes 3.
    if (mTarget < mCurrent) {
        for (std::int32_t k = mTarget; k < mCurrent; ++k) {
            Transaction& transaction = *mHistory[static_cast<std::size_t>(k)];
            const auto preset = transaction.FirstPresetLoad();
            if (!preset)
                continue;
            transaction.mApplied = static_cast<std::uint32_t>(*preset + 1);
            for (std::int32_t j = k + 1; j < mCurrent; ++j)
                mHistory[static_cast<std::size_t>(j)]->mApplied = 0;
            mCurrent = k + 1;
            return;
        }
    } else if (mTarget > mCurrent) {
        // Redoing: the last preset load of the newest transaction in range brings its after state,
        // so earlier transactions are marked applied without replay. The walk resumes at that
        // load. Example: mCurrent 0, target 3, transaction 1 with its load at index 2: transaction
        // 0 is fully applied, transaction 1 gets mApplied 2, and mCurrent becomes 1.
        for (std::int32_t k = mTarget - 1; k >= mCurrent; --k) {
            Transaction& transaction = *mHistory[static_cast<std::size_t>(k)];
            const auto preset = transaction.LastPresetLoad();
            if (!preset)
                continue;
            transaction.mApplied = static_cast<std::uint32_t>(*preset);
            for (std::int32_t j = mCurrent; j < k; ++j) {
                Transaction& skipped = *mHistory[static_cast<std::size_t>(j)];
                skipped.mApplied = static_cast<std::uint32_t>(skipped.mChanges.size());
            }
            mCurrent = k;
            return;
        }
    }
}

void UndoSystem::RunWalk(bool fromPostedCall)
{
    // A change or listener may call Clear, so the walk checks after each step whether its
    // generation still runs.
    const std::uint64_t generation = mWalkGeneration;
    // True when a change ended this walk (Clear) while it ran.
    const auto interrupted = [&] { return generation != mWalkGeneration || !mBusy; };
    try {
        while (mCurrent > mTarget) {
            Transaction& transaction = *mHistory[static_cast<std::size_t>(mCurrent - 1)];
            while (transaction.mApplied > 0) {
                const std::size_t count = transaction.mChanges.size();
                // Example with 3 applied changes: reverse order undoes indexes 2, 1, 0; forward
                // order undoes 0, 1, 2.
                const std::size_t i = transaction.mReverseOrder ? transaction.mApplied - 1 : count - transaction.mApplied;
                const bool finished = transaction.mChanges[i]->Undo();
                if (interrupted())
                    return;
                // A change that asked to wait still counts as done, so the continuation starts
                // with the next change.
                --transaction.mApplied;
                if (!finished) {
                    PostContinuation();
                    return;
                }
            }
            --mCurrent;
            NotifyListeners();
            if (interrupted())
                return;
        }
        while (mCurrent < mTarget) {
            Transaction& transaction = *mHistory[static_cast<std::size_t>(mCurrent)];
            while (transaction.mApplied < transaction.mChanges.size()) {
                const bool finished = transaction.mChanges[transaction.mApplied]->Redo();
                if (interrupted())
                    return;
                ++transaction.mApplied;
                if (!finished) {
                    PostContinuation();
                    return;
                }
            }
            ++mCurrent;
            NotifyListeners();
            if (interrupted())
                return;
        }
    } catch (const std::exception& e) {
        // mApplied keeps the changes completed before the throw, so the transaction may stay
        // partly applied.
        mBusy = false;
        ZLOG("internal", kLogError, "Undo walk stopped by an exception: ", e.what());
        NotifyListeners();
        // A posted call has no caller to catch it, so the exception is logged and swallowed there
        // and rethrown only to a direct caller.
        if (!fromPostedCall)
            throw;
        return;
    } catch (...) {
        mBusy = false;
        NotifyListeners();
        if (!fromPostedCall)
            throw;
        return;
    }
    mBusy = false;
    NotifyListeners();
}

void UndoSystem::PostContinuation()
{
    if (mDispatcher == nullptr) {
        // Without a dispatcher the walk goes on at once, by recursion on this stack.
        RunWalk(false);
        return;
    }
    std::weak_ptr<char> alive = mAliveToken;
    const std::uint64_t generation = mWalkGeneration;
    mDispatcher->Post([this, alive, generation] {
        // The weak token expires once the system is destroyed, so a late call returns before
        // touching it. A changed generation or a cleared busy flag means Clear ended the walk.
        if (alive.expired() || generation != mWalkGeneration || !mBusy)
            return;
        RunWalk(true);
    });
}

} // namespace Zentara::WrapperLib
