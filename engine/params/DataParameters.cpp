// Slots 5 and 7: parameters as byte blocks. Texts (audition path, timbre name
// and description, wave paths) travel without a NUL; frames as their 448-byte
// record; a partial's sound file as a 32-byte handle that holds a reference
// while the caller keeps it; Numeric records as one 4-byte float. Caller's
// parameter thread, one call at a time per engine; no lock, no allocation,
// every copy bounded by the block's size.

#include <atomic>
#include <cstring>

#include "api/COrvanelWorker.h"
#include "catalogue/ParameterTable.h"
#include "model/ChangeBits.h"
#include "params/HarmonicEditing.h"
#include "params/MirrorRefresh.h"
#include "params/NumericParameters.h"
#include "render/FileHandOut.h"

namespace Orvanel {
namespace {

using Group = EngineParameterGroup;

// Size of the EnvelopeData block; a static_assert in GetParameterData ties it to
// displayFeeds.sliceRecords.
constexpr std::int32_t kEnvelopeDataBytes = 336;
// The frame record size as the signed type that the size arguments use.
constexpr std::int32_t kFrameDataBytes = static_cast<std::int32_t>(kFrameBytes);

// Sequentially consistent fence placed around each busy-byte store, so the worker never sees the
// busy byte cleared while text bytes are still being written.
void FullFence() { std::atomic_thread_fence(std::memory_order_seq_cst); }

// An index out of range and a table entry of kind None both give nullptr, so callers treat unused
// slots like unknown indices.
const EngineParameterDescriptor* Record(std::int32_t index)
{
    if (index < 0 || index >= kEngineParameterCount) return nullptr;
    const EngineParameterDescriptor& d = kEngineParameterTable[index];
    return d.kind == EngineParameterKind::None ? nullptr : &d;
}

// *size is always set to the needed byte count, even on failure. A null buffer or a smaller
// capacity returns false and copies nothing, so a caller can pass null first to learn the size.
// For example, capacity 10 and a 4-byte block copy 4 bytes, set *size to 4 and return true.
bool ReadBlock(const void* block, std::int32_t bytes, void* buffer, std::int32_t* size)
{
    const std::int32_t capacity = *size;
    *size = bytes;
    if (buffer == nullptr || capacity < bytes) return false;
    std::memcpy(buffer, block, static_cast<std::size_t>(bytes));
    return true;
}

// The block is the text without its NUL, bounded to capacity - 1 bytes. For example, "abc" stored
// in a kTextBytes field reads as a 3-byte block.
bool ReadText(const char* text, std::size_t capacity, void* buffer, std::int32_t* size)
{
    return ReadBlock(text, static_cast<std::int32_t>(strnlen(text, capacity - 1)), buffer, size);
}

// Stores a text block: size 0 or a leading NUL gives the empty text.
void StoreText(char* text, const void* data, std::int32_t size)
{
    // No bound is checked here: SetParameterData compares the size with the descriptor's
    // maxDataBytes before any text write reaches this.
    const auto* bytes = static_cast<const char*>(data);
    // A leading NUL empties the whole text, even when later bytes are not zero.
    if (size == 0 || bytes[0] == 0) {
        text[0] = 0;
        return;
    }
    // The terminator goes at text[size], so the field must hold size + 1 bytes.
    std::memcpy(text, bytes, static_cast<std::size_t>(size));
    text[size] = 0;
}

// The same for a text the worker thread reads while it may change (byte by
// byte, as relaxed atomics; the busy byte tells the reader to try again).
void StoreSharedText(char* text, const void* data, std::int32_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    // The empty case writes only the terminator at index 0.
    const std::int32_t length = (size == 0 || bytes[0] == 0) ? 0 : size;
    for (std::int32_t i = 0; i < length; ++i)
        std::atomic_ref<char>(text[i]).store(bytes[i], std::memory_order_relaxed);
    // The terminator is stored after every byte. The stores are relaxed, so ordering comes from
    // the callers' fences.
    std::atomic_ref<char>(text[length]).store(0, std::memory_order_relaxed);
}

bool TextEquals(const char* text, const void* data, std::int32_t size)
{
    // Equal only if the first size bytes match and the stored text ends exactly there. For
    // example, stored "abcd" against an incoming "abc" of size 3 differs, because text[3] is 'd'.
    return std::memcmp(text, data, static_cast<std::size_t>(size)) == 0 && text[size] == 0;
}

// The wave path store with the job's busy byte around it.
bool SetPartialWavePath(Partial& partial, const void* data, std::int32_t size, bool mark)
{
    // The busy byte is raised before the compare and the store, and it stays raised until both are
    // done.
    partial.wavePathBusy = 1;
    FullFence();
    // Unchanged text clears the busy byte and returns false, so callers skip the revision bump and
    // the change bits.
    if (TextEquals(partial.wavePath, data, size)) {
        FullFence();
        partial.wavePathBusy = 0;
        return false;
    }
    StoreSharedText(partial.wavePath, data, size);
    // Only the edit-target path marks the partial; WriteWavePathOfTargets tests this flag
    // afterwards.
    if (mark) partial.wavePathChanged.exchange(1);
    FullFence();
    partial.wavePathBusy = 0;
    return true;
}

bool IsEditedFrame(const EditorSelection& sel, int p, int f)
{
    // With a partial selected, only its selected frame counts. Otherwise only frame 0 of
    // firstEditPartial counts, and only while an edit set is active.
    if (sel.partialSelected) return p == sel.selectedPartial && f == sel.selectedFrame;
    return sel.editSetActive && p == sel.firstEditPartial && f == 0;
}

// ---- writes by group -----------------------------------------------------------

void WriteAuditionPath(COrvanelWorker& e, const void* data, std::int32_t size)
{
    // The text is stored and the audition requested on every call, even when the path is
    // unchanged.
    OverallSettings& o = *e.overallSettings;
    o.auditionPathBusy.store(1);
    FullFence();
    StoreSharedText(o.auditionPath, data, size);
    FullFence();
    // The busy byte is cleared and fenced before Request, so the audition starts only after the
    // complete text is in place.
    o.auditionPathBusy.store(0);
    FullFence();
    e.audition.Request();
}

void WriteWavePathOfTargets(COrvanelWorker& e, std::int32_t index, const void* data, std::int32_t size)
{
    ParameterState& s = e.params;
    WavePathMirror& m = s.wavePathMirror;
    // lastIndex is recorded even when the write changes nothing.
    m.lastIndex = index;
    if (TextEquals(m.value, data, size)) return;
    // The reported text takes the incoming value even when the write is then refused.
    StoreText(m.reported, data, size);
    const EditorSelection& sel = s.selection;
    if (!sel.partialSelected && !sel.editSetActive) {
        // Refused: the change list reports the unchanged mirror text back.
        e.dataChangeFlags[0].store(1);
        s.wavePathReportPending = 1;
        return;
    }
    // The mirror's value changes only once a target exists.
    StoreText(m.value, data, size);
    for (int p = 0; p < kPartialCount; ++p) {
        // Targets are the selected partial alone, or else every partial in the edit set.
        if (sel.partialSelected ? p != sel.selectedPartial : !sel.editSet[p]) continue;
        Partial& partial = e.timbre.partials[p];
        SetPartialWavePath(partial, data, size, true);
        // The changed flag, not SetPartialWavePath's result, decides the bump, the change bits and
        // the pending report.
        if (partial.wavePathChanged.load() != 0) {
            BumpPartialRevision(partial);
            PostChangeBits(e, ChangeBit::kSampleJob | ChangeBit::kModelChanged);
            s.wavePathReportPending = 1;
        }
    }
    // Change flags are folded once, after all targets are done.
    FoldChangeFlags(e);
}

void WriteWavePathOfPartial(COrvanelWorker& e, int p, const void* data, std::int32_t size)
{
    ParameterState& s = e.params;
    Partial& partial = e.timbre.partials[p];
    // Unmarked store: equal text returns here without bumping the revision.
    if (!SetPartialWavePath(partial, data, size, false)) return;
    const EditorSelection& sel = s.selection;
    // The mirror follows this partial only when it is the one the mirror shows: the selected
    // partial, or the first edit partial of an active edit set.
    if ((sel.partialSelected && p == sel.selectedPartial) || (sel.editSetActive && p == sel.firstEditPartial)) {
        std::memcpy(s.wavePathMirror.value, partial.wavePath, kTextBytes);
        s.wavePathReportPending = 1;
    }
    BumpPartialRevision(partial);
    PostChangeBits(e, ChangeBit::kSampleJob | ChangeBit::kModelChanged);
    FoldChangeFlags(e);
}

void WriteFrameData(COrvanelWorker& e, int p, int f, const void* data)
{
    ParameterState& s = e.params;
    Partial& partial = e.timbre.partials[p];
    Frame& frame = partial.frames[f];
    // A float view of the record, kFrameDataBytes / 4 values.
    float incoming[kFrameDataBytes / 4];
    std::memcpy(incoming, data, sizeof incoming);
    bool empty = true;
    // The block counts as empty only if every float is SameValue to 0.
    for (float v : incoming) empty = empty && SameValue(v, 0.0f);

    // Later frames are copied whole; an all-zero block resets the frame to the defaults for its
    // index.
    if (f > 0) {
        CopyFrameFromBytes(frame, data);
        if (empty) ResetFrame(frame, f);
    } else {
        // Frame 0 copies the slot values one by one, then compares each harmonic, so only
        // harmonics that differ set their bit h in the ChangedHarmonics mask.
        for (int k = 0; k < FrameIndex::SlotCount; ++k) frame.values[k] = incoming[k];
        if (empty) ResetFrame(frame, 0);
        // Exactly 1.0 in the Enable slot enables the first frame; any other value disables it.
        partial.firstFrameEnabled = frame.values[FrameIndex::Enable].Load() == 1.0f ? 1 : 0;
        for (int a = 0; a < HarmonicArrayCount; ++a) {
            // Harmonics follow the SlotCount slot values, one run of kHarmonicCount floats per
            // array. Array 2, for example, starts at SlotCount + 2 * kHarmonicCount.
            const float* block = incoming + FrameIndex::SlotCount + a * kHarmonicCount;
            for (int h = 0; h < kHarmonicCount; ++h) {
                if (SameValue(block[h], frame.harmonics[a][h])) continue;
                frame.harmonics[a][h] = block[h];
                partial.ChangedHarmonics(static_cast<HarmonicArray>(a)).fetch_or(std::uint64_t{1} << h);
            }
        }
    }
    // Every accepted frame write bumps the revision and posts the bits, even when no value
    // changed.
    BumpPartialRevision(partial);
    PostChangeBits(e, ChangeBit::kSampleJob | ChangeBit::kModelChanged);
    if (IsEditedFrame(s.selection, p, f)) {
        RefreshFrameMirror(e, true, true);
        RefreshHarmonicMirrors(e);
        UpdateWaveformIndicators(e);
    }
    // The re-report is requested whether or not the frame is the edited one.
    RequestFrameRereport(e, true, true);
    FoldChangeFlags(e);
}

}  // namespace

bool COrvanelWorker::GetParameterData(std::int32_t index, void* buffer, std::int32_t* size)
{
    // Without a size pointer nothing is reported, and the buffer is left untouched.
    if (size == nullptr) return false;
    const EngineParameterDescriptor* d = Record(index);
    if (d == nullptr) {
        *size = 0;
        return false;
    }
    ParameterState& s = params;
    const int k = d->indexInGroup;
    const int p = d->partial;
    // Numeric parameters read as the 4-byte float from GetParameterValue, the same form
    // SetParameterData accepts.
    if (d->kind == EngineParameterKind::Numeric) {
        const float value = GetParameterValue(index);
        return ReadBlock(&value, 4, buffer, size);
    }
    switch (d->group) {
    case Group::FileAudition:
        if (k == 0) return ReadText(overallSettings->auditionPath, kTextBytes, buffer, size);
        break;
    case Group::TimbreText: {
        if (k < 0 || k > 2) break;
        // The last read index is recorded per text before reading.
        s.timbreTextLastIndex[k] = index;
        if (k == 0) return ReadText(timbre.name, kNameBytes, buffer, size);
        if (k == 1) return ReadText(timbre.description, kTextBytes, buffer, size);
        return ReadText(timbre.nullString, kNameBytes, buffer, size);
    }
    case Group::PartialWavePath:
        if (k != 0) break;
        // Partial 0 is the selection's wave path mirror; partials 1..kPartialCount map to
        // timbre.partials[p - 1].
        if (p == 0) {
            s.wavePathMirror.lastIndex = index;
            return ReadText(s.wavePathMirror.value, kTextBytes, buffer, size);
        }
        if (p >= 1 && p <= kPartialCount) return ReadText(timbre.partials[p - 1].wavePath, kTextBytes, buffer, size);
        break;
    // Audio capture always reads as an empty block and reports success.
    case Group::AudioCapture:
        *size = 0;
        return true;
    case Group::EnvelopeData:
        // The renderer's slice-feedback records as they are now: no reference, no lock.
        static_assert(sizeof displayFeeds.sliceRecords == kEnvelopeDataBytes);
        return ReadBlock(displayFeeds.sliceRecords, kEnvelopeDataBytes, buffer, size);
    case Group::FrameData:
        if (p >= 1 && p <= kPartialCount && k >= 0 && k < kFrameCount) {
            std::uint8_t block[kFrameDataBytes];
            CopyFrameToBytes(timbre.partials[p - 1].frames[k], block);
            return ReadBlock(block, kFrameDataBytes, buffer, size);
        }
        break;
    case Group::PartialWaveData:
        if (p >= 1 && p <= kPartialCount) {
            std::uint8_t block[kPartialWaveDataBytes];
            // Computed from the caller's capacity before ReadBlock overwrites *size, and passed on
            // to ReadPartialWaveData.
            const bool delivered = buffer != nullptr && *size >= kPartialWaveDataBytes;
            ReadPartialWaveData(timbre.partials[p - 1], block, delivered);
            return ReadBlock(block, kPartialWaveDataBytes, buffer, size);
        }
        break;
    default: break;
    }
    *size = 0;
    return false;
}

bool COrvanelWorker::SetParameterData(std::int32_t index, const void* data, std::int32_t* size)
{
    if (size == nullptr) return false;
    // Index 0 is never writable; Record is not consulted for it.
    const EngineParameterDescriptor* d = index >= 1 ? Record(index) : nullptr;
    // The size is read once. *size changes only on refusal or on the null-string case.
    const std::int32_t bytes = *size;
    auto refuse = [size] {
        *size = 0;
        return false;
    };
    // A negative size, or non-zero bytes with null data, is refused. Zero bytes with null data
    // pass, and the text stores then write the empty text.
    if (d == nullptr || bytes < 0 || (bytes > 0 && data == nullptr)) return refuse();
    const int k = d->indexInGroup;
    const int p = d->partial;
    if (d->kind == EngineParameterKind::Numeric) {
        // Numeric writes need exactly 4 bytes.
        if (bytes != 4) return refuse();
        float value;
        std::memcpy(&value, data, 4);
        SetParameterValue(index, value);
        return true;
    }
    const bool text = d->group == Group::FileAudition || d->group == Group::TimbreText ||
                      d->group == Group::PartialWavePath;
    // An oversized text is refused before any group handling, which keeps StoreText within bounds.
    if (text && bytes > d->maxDataBytes) return refuse();
    switch (d->group) {
    case Group::FileAudition:
        if (k != 0) break;
        WriteAuditionPath(*this, data, bytes);
        return true;
    case Group::TimbreText:
        if (k == 2) {
            *size = 0;   // the null string is never written
            return true;
        }
        if (k != 0 && k != 1) break;
        // The last written index is recorded per text.
        params.timbreTextLastIndex[k] = index;
        StoreText(k == 0 ? timbre.name : timbre.description, data, bytes);
        return true;
    case Group::PartialWavePath:
        if (k != 0) break;
        if (p == 0) {
            WriteWavePathOfTargets(*this, index, data, bytes);
            return true;
        }
        if (p < 1 || p > kPartialCount) break;
        WriteWavePathOfPartial(*this, p - 1, data, bytes);
        return true;
    // Audio capture and envelope data accept writes and ignore them; *size is left unchanged.
    case Group::AudioCapture:
    case Group::EnvelopeData:
        return true;
    case Group::FrameData:
        // Needs a partial in 1..kPartialCount, a frame in range and exactly one frame record.
        if (p < 1 || p > kPartialCount || k < 0 || k >= kFrameCount || bytes != kFrameDataBytes) break;
        WriteFrameData(*this, p - 1, k, data);
        return true;
    case Group::PartialWaveData: {
        if (p < 1 || p > kPartialCount || bytes != kPartialWaveDataBytes) break;
        // Only the leading pointer of the handle is read; memcpy avoids any alignment demand on
        // data.
        const void* firstFrame = nullptr;
        std::memcpy(&firstFrame, data, sizeof firstFrame);
        GiveBackCallerReference(*this, timbre.partials[p - 1], firstFrame);
        return true;
    }
    default: break;
    }
    // Every case that breaks out of the switch is refused with *size set to 0.
    return refuse();
}

}  // namespace Orvanel
