// Part slots of the plug-in object: pausing with a fade-out, engine swaps prepared on
// the message thread and carried out during the audio block, the collection of the
// outgoing engines, slot locks, and the reserved-parameter tables of both slot sets.
//
// Audio-thread steps (PrepareSwaps, PausePendingSlots, AdvanceFades) walk at most three
// slots, never wait and never allocate; the swap lock is tried once.

#include "BaseController.h"

#include "Params/InstrumentParamDescArray.h"
#include "ZentaraProcessor/PlugInHandler.h"
#include "ZentaraProcessor/PlugInsManager.h"
#include "ZentaraProcessor/ProcessDataManager.h"

#include "basictools/CLog.h"

#include "platform/Platform.h"

#include <chrono>

namespace Zentara::WrapperLib {

namespace {

// The slot manager's entries as the swaps use them: the current entry is the one the
// mixer runs (Main); the incoming entry (Alternate) receives the outgoing engine, which
// keeps sounding while it fades and is collected afterwards; the parked entry
// (Prepared) holds the engine a preset was loaded into until it becomes current.
using Entry = PlugInsManager::Entry;
using Clock = std::chrono::steady_clock;

// RequestEngineSwaps polls every 1 ms, for at most this long, for the audio thread to take up the
// swaps it requested. After that it logs a timeout and collects whatever has finished.
constexpr auto kSwapWait = std::chrono::milliseconds(500);
// This is the longest WaitForSlotIdle waits for a requested pause to finish its fade. It returns
// when the time is up whether or not the slot paused, and tells the caller nothing.
constexpr auto kIdleWait = std::chrono::milliseconds(100);
// RequestEngineSwaps starts the collector timer at this interval. CollectSwappedEngines stops the
// timer once no slot record is busy.
constexpr int kCollectorIntervalMs = 10;

// Starts a fast fade: from full gain when none runs, a slow one becomes fast.
void StartFastFade(SlotControl& control, std::uint32_t slot)
{
    // Starting a fade drops any pending transition request, as every place that starts a fade on
    // the audio side does.
    control.transitionRequest = 0;
    // A ramp kind of 0 means no ramp, 1 means the fast step and 2 means the slow step (see
    // AdvanceFades). A fast fade that is already running keeps its gain and its kind untouched.
    if (control.rampKinds[slot] == 0) {
        // The fade starts from full gain so AdvanceFades lowers it over whole blocks. A slow fade
        // turned fast keeps its current gain, so the level does not jump.
        control.slotGains[slot] = 1.0f;
        control.rampKinds[slot] = 1;
    } else if (control.rampKinds[slot] == 2) {
        control.rampKinds[slot] = 1;
    }
}

} // namespace

// ---- Audio thread ---------------------------------------------------------------------

void BaseController::PrepareSwaps(SlotControl& control, std::int32_t kind)
{
    // With kind 3 the mode is left as it is here and chosen further down from how many slots have
    // a nonzero kind. Every other kind sets the mode at once.
    if (kind != 3)
        control.mode = static_cast<std::uint32_t>(kind);
    // The engineSwapped flags are cleared so that only the swaps applied in this call are reported
    // to the block.
    control.engineSwapped.fill(0);
    PlugInsManager* manager = mProc.manager.get();
    // Without a manager the count is 0. Entries are then never touched, but the kind records and
    // swap states still advance.
    const std::uint32_t count = manager ? std::min(manager->GetSlotCount(), kSlotCount) : 0;
    // Exchanges two entries of one slot, only when the manager actually has that slot.
    auto exchange = [&](std::uint32_t slot, Entry a, Entry b) {
        if (slot < count)
            PluginSlot::Swap(manager->GetEntry(a, slot), manager->GetEntry(b, slot));
    };
    // If the slot's audio lock is taken on the one try, the running engine moves to Alternate to
    // fade out and be collected, and the swap is flagged. If the lock is not taken, the running
    // engine is not moved and no flag is set. Prepared and Main are exchanged in both cases.
    auto applySwap = [&](std::uint32_t slot) {
        if (slot < count && manager->TryLockSlotForAudio(slot, true)) {
            exchange(slot, Entry::Main, Entry::Alternate);
            manager->MarkSlotProcessing(slot);
            // mPreviousKind is read by the kind-3 mode count below.
            mSlots[slot].mPreviousKind = mSlots[slot].mCurrentKind;
            manager->UnlockSlotForAudio(slot, true);
            control.engineSwapped[slot] = 1;
            OnEngineSwapped(slot);
        }
        // Makes the parked engine the one the mixer runs, and records its kind as current.
        exchange(slot, Entry::Prepared, Entry::Main);
        mSlots[slot].mCurrentKind = mSlots[slot].mRequestedKind;
    };

    // Only slots whose request is still waiting are handled. A request that finds a fade in
    // progress stays requested and is tried again on the next block.
    for (std::uint32_t i = 0; i < kSlotCount; ++i) {
        if (mSlots[i].mSwap.load() != SlotSwap::kRequested)
            continue;
        control.transitionRequest = 0;
        // Tells the rest of the block that some slot changed its state during this call.
        mProc.slotStateChanged.exchange(true);

        // A slot that plays both engines fades out first; the swap waits for it.
        for (std::uint32_t k = 0; k < kSlotCount; ++k) {
            if (control.slotStates[k] != 2)
                continue;
            // A slot in state 2 that is not yet fading fast is marked fading out and sped up.
            // Either way the whole call returns, so every request stays pending until that fade
            // ends.
            if (control.rampKinds[k] != 1) {
                mSlots[k].mTransition.store(SlotTransition::kFadingOut);
                StartFastFade(control, k);
            }
            return;
        }

        // An idle slot (state 0) swaps at once. A request on slot 0 also carries every other
        // pending request. For example, with requests on slots 0 and 2, both are applied in the
        // first pass, and the marking below takes slot 2 out of the requested state.
        if (control.slotStates[i] == 0) {
            applySwap(i);
            if (i == 0)
                for (std::uint32_t j = 1; j < kSlotCount; ++j)
                    if (mSlots[j].mSwap.load() == SlotSwap::kRequested)
                        applySwap(j);
        } else {
            // A slot already in a transition moves no engine to Alternate. Only Main and Prepared
            // are exchanged: for this slot alone, or when slot 0 asked, also for every slot with a
            // pending request.
            for (std::uint32_t j = 0; j < kSlotCount; ++j) {
                if (j != i && !(i == 0 && mSlots[j].mSwap.load() == SlotSwap::kRequested))
                    continue;
                exchange(j, Entry::Main, Entry::Prepared);
                mSlots[j].mCurrentKind = mSlots[j].mRequestedKind;
            }
        }

        // Mode 2 is chosen when at most two slots had a nonzero kind both before and after the
        // swap, and mode 1 otherwise. For example, previous kinds {1,1,0} and current kinds
        // {1,1,1} give counts 2 and 3, so the mode is 1.
        if (kind == 3) {
            std::uint32_t previous = 0;
            std::uint32_t current = 0;
            for (const SlotRecord& slot : mSlots) {
                previous += slot.mPreviousKind != 0 ? 1 : 0;
                current += slot.mCurrentKind != 0 ? 1 : 0;
            }
            control.mode = previous <= 2 && current <= 2 ? 2 : 1;
        }

        for (std::uint32_t j = 0; j < kSlotCount; ++j) {
            // A request on slot 0 marks all three slots as in progress and in transition, even
            // those that asked nothing. Any other slot marks only itself.
            if (j != i && i != 0)
                continue;
            mSlots[j].mSwap.store(SlotSwap::kInProgress);
            control.slotStates[j] = 1;
        }

        // In mode 2, the data manager's held-note bits and count for index 0 are copied into the
        // control for this block.
        if (control.mode == 2 && mProc.dataManager) {
            control.heldNotes = mProc.dataManager->GetHeldNoteBits(0);
            control.heldNoteCount = static_cast<std::int32_t>(mProc.dataManager->GetHeldNoteCount(0));
        }
    }
}

void BaseController::PausePendingSlots(SlotControl& control)
{
    PlugInsManager* manager = mProc.manager.get();
    const std::uint32_t count = manager ? std::min(manager->GetSlotCount(), kSlotCount) : 0;
    for (std::uint32_t i = 0; i < kSlotCount; ++i) {
        SlotRecord& slot = mSlots[i];
        // A pause request comes from WaitForSlotIdle.
        if (slot.mTransition.load() == SlotTransition::kPauseRequested) {
            // If a mode is set and the slot is in a transition (state 1), no fade is started.
            // Instead Prepared and Main are exchanged again and the slot goes back to running.
            // When slot 0 is the one asked, this happens for every slot.
            if (control.mode != 0 && control.slotStates[i] == 1) {
                slot.mTransition.store(SlotTransition::kRunning);
                for (std::uint32_t j = 0; j < kSlotCount; ++j) {
                    if (j != i && i != 0)
                        continue;
                    if (j < count)
                        PluginSlot::Swap(manager->GetEntry(Entry::Prepared, j), manager->GetEntry(Entry::Main, j));
                    mSlots[j].mTransition.store(SlotTransition::kRunning);
                }
            } else {
                // Otherwise the pause becomes a fade-out, which AdvanceFades carries down to
                // silence.
                slot.mTransition.store(SlotTransition::kFadingOut);
            }
        }
        const std::int32_t state = slot.mTransition.load();
        // A fade-out without a ramp starts fast from full gain, the same as StartFastFade does
        // from no ramp.
        if (state == SlotTransition::kFadingOut && control.rampKinds[i] == 0) {
            control.transitionRequest = 0;
            control.slotGains[i] = 1.0f;
            control.rampKinds[i] = 1;
        } else if (state == SlotTransition::kRunning) {
            // A running slot loses its ramp. Its gain is left as it was.
            control.rampKinds[i] = 0;
        }
    }
}

void BaseController::AdvanceFades(SlotControl& control, std::int32_t numSamples)
{
    // This flag is set again only when slot 0 finishes a fade while a mode is set.
    control.allPartsSwitched = 0;
    // A negative block length counts as zero frames, so a gain can never rise here.
    const auto frames = static_cast<float>(std::max(numSamples, 0));
    for (std::uint32_t i = 0; i < kSlotCount; ++i) {
        SlotRecord& slot = mSlots[i];
        // Any ramp kind other than 0 forces the slot into fading out, whatever state it had.
        if (control.rampKinds[i] != 0 && slot.mTransition.load() != SlotTransition::kFadingOut)
            slot.mTransition.store(SlotTransition::kFadingOut);
        if (slot.mTransition.load() != SlotTransition::kFadingOut)
            continue;
        const float step = control.rampKinds[i] == 1 ? control.fastFadeStep : control.slowFadeStep;
        // The gain falls linearly and is clamped at 0. For example, from 1.0 with a fast step of
        // 0.001 and blocks of 256 frames it goes to 0.744, then 0.488, then 0.232, and on the
        // fourth block to 0.
        control.slotGains[i] = std::max(control.slotGains[i] - frames * step, 0.0f);
        if (control.slotGains[i] > 0.0f)
            continue;
        // At zero gain the slot is paused. In mode 0 nothing more happens.
        slot.mTransition.store(SlotTransition::kPaused);
        if (control.mode == 0)
            continue;
        // When slot 0 finishes, every slot's state and ramp are reset. Every swap is marked
        // finished for collection, unless slot 0 already has a new request waiting.
        if (i == 0) {
            control.allPartsSwitched = 1;
            const bool requested = mSlots[0].mSwap.load() == SlotSwap::kRequested;
            for (std::uint32_t j = 0; j < kSlotCount; ++j) {
                control.slotStates[j] = 0;
                control.rampKinds[j] = 0;
                if (!requested)
                    mSlots[j].mSwap.store(SlotSwap::kFinished);
            }
        } else {
            // Any other slot resets only itself. It is finished unless it, or slot 0, has a new
            // request waiting.
            control.slotStates[i] = 0;
            control.rampKinds[i] = 0;
            if (slot.mSwap.load() != SlotSwap::kRequested && mSlots[0].mSwap.load() != SlotSwap::kRequested)
                slot.mSwap.store(SlotSwap::kFinished);
        }
    }
}

// ---- Message thread -------------------------------------------------------------------

void BaseController::SetSlotNewEngine(std::uint32_t slot, bool isNew, bool alternate)
{
    // When alternate is set the flag goes into the loading set; otherwise it goes into the current
    // set. A slot index that is out of range is ignored.
    if (slot < kSlotCount)
        (alternate ? mLoadingSlots : mSlots)[slot].mNewEngine = isNew;
}

void BaseController::RequestEngineSwaps(const std::array<std::int32_t, 3>& kinds, std::int32_t target)
{
    // Target 1 reads the new-engine flags from the loading set. Kinds and swap states are always
    // written to the current set.
    const SlotRecords& targetSet = target == 1 ? mLoadingSlots : mSlots;
    PlugInsManager* manager = mProc.manager.get();
    const std::uint32_t count = manager ? std::min(manager->GetSlotCount(), kSlotCount) : 0;

    // Before any block has run, no audio thread uses the entries. So, per flagged slot,
    // Main↔Alternate moves the running engine out, and Prepared↔Main installs the parked engine,
    // right away.
    if (!mProc.processCalled.load()) {
        // No block has run: exchange the engines at once.
        for (std::uint32_t s = 0; s < kSlotCount; ++s) {
            if (!targetSet[s].mNewEngine)
                continue;
            if (s < count) {
                PluginSlot::Swap(manager->GetEntry(Entry::Main, s), manager->GetEntry(Entry::Alternate, s));
                manager->MarkSlotProcessing(s);
                PluginSlot::Swap(manager->GetEntry(Entry::Prepared, s), manager->GetEntry(Entry::Main, s));
            }
            mSlots[s].mPreviousKind = mSlots[s].mCurrentKind;
            mSlots[s].mCurrentKind = kinds[s];
        }
        return;
    }

    bool any = false;
    for (std::uint32_t s = 0; s < kSlotCount; ++s) {
        if (!targetSet[s].mNewEngine)
            continue;
        // Otherwise the kind and the request are posted for PrepareSwaps to apply during the next
        // block.
        mSlots[s].mRequestedKind = kinds[s];
        mSlots[s].mSwap.store(SlotSwap::kRequested);
        any = true;
    }
    if (!any)
        return;
    // The timer is started before the wait, so swaps still pending after the wait are collected
    // later.
    if (mProc.collectorTimer)
        mProc.collectorTimer->Start(kCollectorIntervalMs);

    auto pending = [this] {
        for (const SlotRecord& slot : mSlots)
            if (slot.mSwap.load() == SlotSwap::kRequested)
                return true;
        return false;
    };
    // The wait ends when no slot is requested any more or 500 ms have passed. Collection runs
    // either way; slots that are not yet finished stay busy, so the timer is kept running.
    const auto deadline = Clock::now() + kSwapWait;
    while (pending() && Clock::now() < deadline)
        Platform::SleepMs(1);
    if (pending())
        ZLOG("internal", kLogError, "Timeout before end of engine swap");
    CollectSwappedEngines();
}

void BaseController::RequestEngineSwap(std::uint32_t slot, std::int32_t kind, std::int32_t target)
{
    if (slot >= kSlotCount)
        return;
    // Every slot keeps its current kind except the one being changed.
    std::array<std::int32_t, 3> kinds{};
    for (std::uint32_t s = 0; s < kSlotCount; ++s)
        kinds[s] = mSlots[s].mCurrentKind;
    kinds[slot] = kind;
    // Only this slot is concerned: the others' new-engine flags are set aside meanwhile.
    SlotRecords& targetSet = target == 1 ? mLoadingSlots : mSlots;
    // The flags are saved and restored around the request. For example, flags {true,true,false}
    // with slot 1 become {false,true,false} during the request and return to {true,true,false}
    // afterwards.
    std::array<bool, 3> saved{};
    for (std::uint32_t s = 0; s < kSlotCount; ++s) {
        saved[s] = targetSet[s].mNewEngine;
        if (s != slot)
            targetSet[s].mNewEngine = false;
    }
    RequestEngineSwaps(kinds, target);
    for (std::uint32_t s = 0; s < kSlotCount; ++s)
        targetSet[s].mNewEngine = saved[s];
}

void BaseController::CollectSwappedEngines()
{
    PlugInsManager* manager = mProc.manager.get();
    const std::uint32_t count = manager ? std::min(manager->GetSlotCount(), kSlotCount) : 0;
    bool busy = false;
    // Each finished slot hands its outgoing engine to the manager's cache, or has it destroyed,
    // while the Alternate entry is locked. Then the slot becomes idle.
    for (std::uint32_t s = 0; s < kSlotCount; ++s) {
        SlotRecord& slot = mSlots[s];
        if (slot.mSwap.load() == SlotSwap::kFinished) {
            if (s < count) {
                manager->LockAlternateSlot(true, s);
                // An empty entry is left untouched: host threads read the slot lists
                // meanwhile (deactivation marks every slot finished).
                PluginSlot& alternate = manager->GetEntry(Entry::Alternate, s);
                if (alternate.mHandler) {
                    PluginSlot outgoing(std::move(alternate));
                    manager->AddToCacheOrDestroy(std::move(outgoing));
                }
                manager->LockAlternateSlot(false, s);
            }
            slot.mSwap.store(SlotSwap::kIdle);
        }
        // A slot that is still requested or in progress keeps the timer running. The timer stops
        // only when all three slots are idle.
        busy = busy || slot.mSwap.load() != SlotSwap::kIdle;
    }
    if (!busy && mProc.collectorTimer)
        mProc.collectorTimer->Stop();
}

void BaseController::WaitForSlotIdle(std::uint32_t slot)
{
    // Nothing is waited for while a host state is being restored, or before any block has run,
    // because there is no audio thread to answer.
    if (slot >= kSlotCount || mRestoringHostState.load() || !mProc.processCalled.load())
        return;
    std::int32_t expected = SlotTransition::kRunning;
    // Only a running slot gets a pause request. A slot already pausing, fading or paused is left
    // in its state, and the wait below still watches it.
    mSlots[slot].mTransition.compare_exchange_strong(expected, SlotTransition::kPauseRequested);
    const auto deadline = Clock::now() + kIdleWait;
    while (Clock::now() < deadline) {
        const std::int32_t state = mSlots[slot].mTransition.load();
        // The wait ends once the slot is paused or running again (PausePendingSlots may restore it
        // to running), or after 100 ms.
        if (state != SlotTransition::kPauseRequested && state != SlotTransition::kFadingOut)
            break;
        Platform::SleepMs(1);
    }
}

void BaseController::SetSlotsLocked(bool locked, std::uint32_t slot)
{
    // Unlocking slot 0 refreshes the multi-core flag from slot 0's reserved "MultiCore" parameter:
    // a value above 0.5 turns it on.
    if (!locked && slot == 0)
        mProc.multiCore.store(GetParamFloat(GetReservedId(ReservedRow::kMultiCore, 0).value_or(kInvalidParamId)) >
                              0.5f);
    PlugInsManager* manager = mProc.manager.get();
    // Locks are passed on only when both a mixer and a manager exist.
    if (!mProc.mixer || manager == nullptr)
        return;
    manager->LockProcessorSlot(locked, slot);
    // Slot 0 locks or unlocks every slot the manager reports, a count that is not capped at
    // kSlotCount.
    if (slot == 0)
        for (std::uint32_t s = 1; s < manager->GetSlotCount(); ++s)
            manager->LockProcessorSlot(locked, s);
}

// ---- Slot contexts and engine values -----------------------------------------------------

SlotContext BaseController::GetSlotContext(std::uint32_t slot)
{
    SlotContext context;
    // A slot that is out of range gets a default-constructed context.
    if (slot >= kSlotCount)
        return context;
    context.mSlotIndex = slot;
    // With load target 1, the context points into the loading set and carries no parameter list.
    context.mAlternate = GetLoadTarget() == 1;
    context.mSlot = &(context.mAlternate ? mLoadingSlots : mSlots)[slot];
    context.mParameters = context.mAlternate ? nullptr : &parameters;
    return context;
}

SlotContext BaseController::GetSlotContextForParam(ParamId id)
{
    return GetSlotContext(GetSlotFromParamId(id));
}

const ParamDescriptor& BaseController::GetDescriptorForId(ParamId id) const
{
    // The static empty descriptor is returned for an out-of-range slot, and is also passed to the
    // lookup as its fallback.
    static const ParamDescriptor empty;
    const std::uint32_t slot = GetSlotFromParamId(id);
    if (slot >= kSlotCount)
        return empty;
    // The lookup uses the processor id of the slot in the current load-target set and the
    // parameter's local id.
    return InstrumentParamDescArray::GetInstance()->GetParamDescriptor(empty, GetSlotProcessorId(slot),
                                                                      GetLocalParamId(id));
}

void BaseController::DrainEngineValues()
{
    PlugInsManager* manager = mProc.manager.get();
    // Nothing is drained without a manager, while a preset is loading, or when
    // ExchangeSnapshotTables returns false.
    if (manager == nullptr || mProc.presetLoading.load() || !manager->ExchangeSnapshotTables())
        return;
    const std::uint32_t count = std::min(manager->GetSlotCount(), kSlotCount);
    for (std::uint32_t slot = 0; slot < count; ++slot) {
        // Slots whose instrument id is 0 in the current set are skipped.
        if (mSlots[slot].mInstrumentId == 0)
            continue;
        const SnapshotRecord& record = manager->GetMessageSnapshot(slot);
        auto apply = [&](const ParameterSnapshotEntry& e) {
            const ParamId local = GetLocalParamId(static_cast<ParamId>(e.mParamId));
            // A data entry carries its bytes. A negative size is treated as an empty value.
            if (e.mIsData)
                ApplyEngineValue(slot, local,
                                 ParamValue(e.mData.data(), static_cast<std::size_t>(std::max(e.mDataSize, 0))),
                                 e.mSteps);
            else
                ApplyEngineValue(slot, local, e.mValue, e.mSteps);
        };
        for (const ParameterSnapshotEntry& e : record.mListA)
            apply(e);
        // List A is always applied; list B is applied only while the slot's GUI is shown.
        if (IsSlotGUIVisible(slot))
            for (const ParameterSnapshotEntry& e : record.mListB)
                apply(e);
    }
}

void BaseController::ApplyEngineValue(std::uint32_t slot, ParamId localId, const ParamValue& value,
                                      std::int32_t extra)
{
    const ParamId id = MakeGlobalParamId(slot, localId);
    if (value.IsData()) {
        SetParamValueFromProcessor(id, value);
        return;
    }
    // A float is turned into a normalized value using the slot's descriptor and the step count
    // that the snapshot entry passed in.
    const auto normalized = static_cast<float>(
        PlugInHandler::ScaleIProcessorValueToParam(GetDescriptorForId(id), value.GetFloat(), extra));
    const std::optional<float> current = GetParamFloatValue(id);
    // A value is written only when it differs from the stored one or none is stored, so an
    // unchanged value causes no write.
    if (!current || *current != normalized)
        SetParamValueFromProcessor(id, ParamValue(normalized));
}

// ---- Reserved parameters and the parameters-modifier part -------------------------------

std::optional<ParamId> BaseController::GetReservedId(std::uint32_t index, std::uint32_t slot) const
{
    // With load target 1, the alternate tables are used; otherwise the current ones. The three
    // lookups below follow the same rule.
    return (GetLoadTarget() == 1 ? mProc.alternateTables : mProc.tables).Reserved(index, slot);
}

std::optional<ParamId> BaseController::GetReservedHostId(std::uint32_t index, std::uint32_t slot) const
{
    return (GetLoadTarget() == 1 ? mProc.alternateTables : mProc.tables).ReservedHost(index, slot);
}

std::optional<ParamId> BaseController::GetReservedInternalId(std::uint32_t index, std::uint32_t slot) const
{
    return (GetLoadTarget() == 1 ? mProc.alternateTables : mProc.tables).ReservedInternal(index, slot);
}

std::optional<ParamId> BaseController::GetMidiControllerId(std::uint32_t entry, std::uint32_t slot) const
{
    return (GetLoadTarget() == 1 ? mProc.alternateTables : mProc.tables).MidiController(entry, slot);
}

void BaseController::FillReservedIds(std::uint32_t processorId, std::uint32_t slot, bool alternate)
{
    // The reserved ids of this processor are written into the slot's row of the chosen table set.
    WrapperLib::FillReservedIds(processorId, alternate ? mProc.alternateTables : mProc.tables, slot);
}

bool BaseController::IsSlotGUIVisible(std::uint32_t slot) const
{
    // A slot that is out of range counts as not visible.
    return slot < kSlotCount && mProc.guiVisible[slot].load() != 0;
}

void BaseController::SetSlotGUIVisible(std::uint32_t slot, bool visible)
{
    if (slot < kSlotCount)
        mProc.guiVisible[slot].exchange(visible ? 1 : 0);
}

std::uint32_t BaseController::GetSlotProcessorId(std::uint32_t slot) const
{
    if (slot >= kSlotCount)
        return 0;
    // The processor id comes from the set of the current load target, and is 0 for a slot that is
    // out of range.
    return (GetLoadTarget() == 1 ? mLoadingSlots : mSlots)[slot].mInstrumentId;
}

void BaseController::SwapSlotSets(std::uint32_t slot, bool doIt)
{
    // With doIt false nothing happens. Otherwise the slot's rows are exchanged between the current
    // and the alternate tables.
    if (doIt)
        mProc.tables.SwapRows(mProc.alternateTables, slot);
}

} // namespace Zentara::WrapperLib
