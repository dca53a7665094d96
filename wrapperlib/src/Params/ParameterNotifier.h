#pragma once
// Delivers parameter changes to the listeners registered per parameter id. One
// live and one pending table per slot: registrations made for the loading set while
// a preset is applied on the loader thread wait in the pending table until the slot
// is committed. Message thread, except pending registrations from the loader.
// Listeners may register or leave during a notification.

#include "IParamListener.h"

#include <array>
#include <map>
#include <vector>

namespace Zentara::WrapperLib {

class ParameterNotifier {
public:
    static constexpr std::size_t kSlotTableCount = 3;

    ParameterNotifier() = default;
    ParameterNotifier(const ParameterNotifier&) = delete;
    ParameterNotifier& operator=(const ParameterNotifier&) = delete;
    // Detaches the listeners still registered, so none calls back into a dead notifier.
    ~ParameterNotifier();

    // A listener is registered at most once per id; a listener already registered
    // for the id (here or with another notifier) keeps that registration. The slot
    // of an id is (id without bit 31) / 1,000,000; ids beyond slot 2 are filed under
    // slot 2's tables.
    void AddListener(ParamId id, IParamListener* listener, bool pending = false);
    // Live table first, then pending. An unknown pair logs a warning under "internal";
    // after Clear the removal is silent.
    void RemoveListener(ParamId id, IParamListener* listener);
    // Calls every live listener of `id` registered when the call starts and still
    // registered when its turn comes.
    void NotifyListeners(ParamId id, const ParamValue& value, std::int32_t editSource);
    // Moves the slot's pending registrations into its live table.
    void CommitPendingListeners(std::uint32_t slot);
    // Every listener of the live and pending tables of `slot` forgets its
    // registrations here, then the tables are emptied.
    void ClearSlot(std::uint32_t slot);
    // ClearSlot for all slots; later removals are silent. Called by terminate.
    void Clear();
    // Allows warnings again after Clear (a later initialize).
    void ResetClearedFlag() { mCleared = false; }
    bool IsCleared() const { return mCleared; }

    std::size_t GetListenerCount(ParamId id) const;
    std::size_t GetPendingListenerCount(ParamId id) const;

private:
    using Table = std::map<ParamId, std::vector<IParamListener*>>;
    static std::size_t TableIndex(ParamId id);
    static bool Contains(const Table& table, ParamId id, const IParamListener* listener);
    static bool Erase(Table& table, ParamId id, IParamListener* listener);
    void ForgetAll(Table& table);

    std::array<Table, kSlotTableCount> mLive;
    std::array<Table, kSlotTableCount> mPending;
    bool mCleared = false;
};

} // namespace Zentara::WrapperLib
