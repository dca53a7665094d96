/*
 * Keeps a two-way record of registrations. The per-slot tables map each id to its listeners, and
 * each listener's mRegistrations maps the id back to the notifier it registered with. AddListener
 * writes both sides, while RemoveListener, ForgetAll and the destructor undo both. The
 * listener-side entry is erased only when it points to this notifier. Notification walks a copy of
 * the live list and checks membership again before each call.
 */
#include "ParameterNotifier.h"

#include "basictools/CLog.h"

#include <algorithm>

namespace Zentara::WrapperLib {

ParameterNotifier::~ParameterNotifier()
{
    for (Table& table : mLive)
        ForgetAll(table);
    for (Table& table : mPending)
        ForgetAll(table);
}

std::size_t ParameterNotifier::TableIndex(ParamId id)
{
    // Ids past slot 2 share the last table: id 5,000,001 is slot 5, filed under table 2.
    return std::min<std::size_t>(GetSlotFromParamId(id), kSlotTableCount - 1);
}

bool ParameterNotifier::Contains(const Table& table, ParamId id, const IParamListener* listener)
{
    const auto it = table.find(id);
    return it != table.end() && std::find(it->second.begin(), it->second.end(), listener) != it->second.end();
}

bool ParameterNotifier::Erase(Table& table, ParamId id, IParamListener* listener)
{
    const auto it = table.find(id);
    if (it == table.end())
        return false;
    // Removes every copy of the pointer; an id whose list becomes empty is dropped from the map.
    const std::size_t removed = std::erase(it->second, listener);
    if (it->second.empty())
        table.erase(it);
    return removed > 0;
}

void ParameterNotifier::ForgetAll(Table& table)
{
    for (const auto& [id, listeners] : table)
        for (IParamListener* listener : listeners) {
            const auto it = listener->mRegistrations.find(id);
            // An entry for the same id held by another notifier is left alone.
            if (it != listener->mRegistrations.end() && it->second == this)
                listener->mRegistrations.erase(it);
        }
    table.clear();
}

void ParameterNotifier::AddListener(ParamId id, IParamListener* listener, bool pending)
{
    if (listener == nullptr || listener->IsDestroyed())
        return;
    // The listener's own map decides: an id already registered here (live or pending) or with
    // another notifier makes this call do nothing.
    const auto [it, inserted] = listener->mRegistrations.emplace(id, this);
    if (!inserted)
        return;
    std::vector<IParamListener*>& listeners = (pending ? mPending : mLive)[TableIndex(id)][id];
    if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

void ParameterNotifier::RemoveListener(ParamId id, IParamListener* listener)
{
    if (listener == nullptr)
        return;
    const std::size_t slot = TableIndex(id);
    // The pending table is searched only when the live table did not hold the pair.
    const bool found = Erase(mLive[slot], id, listener) || Erase(mPending[slot], id, listener);
    const auto registration = listener->mRegistrations.find(id);
    if (registration != listener->mRegistrations.end() && registration->second == this)
        listener->mRegistrations.erase(registration);
    // After Clear the listeners already forgot this notifier: a late removal is
    // silent, but one registered since is still taken out so no pointer dangles.
    if (!found && !mCleared)
        ZLOG_HERE("internal", kLogWarning, "Param ", id, ":could not find listener to remove ");
}

void ParameterNotifier::NotifyListeners(ParamId id, const ParamValue& value, std::int32_t editSource)
{
    Table& table = mLive[TableIndex(id)];
    const auto it = table.find(id);
    if (it == table.end())
        return;
    // The copy keeps the loop valid while callbacks add or remove listeners; listeners added
    // during the loop are not called this time.
    const std::vector<IParamListener*> snapshot = it->second;
    for (IParamListener* listener : snapshot)
        if (Contains(table, id, listener)) // it may have left during an earlier call
            listener->ParamChangedNotification(id, value, editSource);
}

void ParameterNotifier::CommitPendingListeners(std::uint32_t slot)
{
    if (slot >= kSlotTableCount)
        return;
    Table& live = mLive[slot];
    for (auto& [id, listeners] : mPending[slot]) {
        // Creates the live entry if needed and skips listeners already present. The listeners'
        // registrations already name this notifier, so only the tables change.
        std::vector<IParamListener*>& target = live[id];
        for (IParamListener* listener : listeners)
            if (std::find(target.begin(), target.end(), listener) == target.end())
                target.push_back(listener);
    }
    mPending[slot].clear();
}

void ParameterNotifier::ClearSlot(std::uint32_t slot)
{
    if (slot >= kSlotTableCount)
        return;
    ForgetAll(mLive[slot]);
    ForgetAll(mPending[slot]);
}

void ParameterNotifier::Clear()
{
    for (std::uint32_t slot = 0; slot < kSlotTableCount; ++slot)
        ClearSlot(slot);
    // Set after the tables are emptied, so the warnings in RemoveListener stop from here until
    // ResetClearedFlag.
    mCleared = true;
}

std::size_t ParameterNotifier::GetListenerCount(ParamId id) const
{
    const Table& table = mLive[TableIndex(id)];
    const auto it = table.find(id);
    return it == table.end() ? 0 : it->second.size();
}

std::size_t ParameterNotifier::GetPendingListenerCount(ParamId id) const
{
    const Table& table = mPending[TableIndex(id)];
    const auto it = table.find(id);
    return it == table.end() ? 0 : it->second.size();
}

} // namespace Zentara::WrapperLib
