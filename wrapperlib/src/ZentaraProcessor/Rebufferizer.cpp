/*
 * Splits each host block into fixed processor blocks (pieces) of mInfo.mBlockSize frames. Input is
 * staged until a piece is full, and then the supplied routine runs on mPiece. Process walks the
 * host block in chunks. For each chunk it copies input into staging, schedules one value per
 * parameter run through ChooseValues, retimes MIDI into the piece and hands staged output back
 * through Deliver. Outside direct mode, the processor's MIDI and output values move to mDelayed
 * and reach the host in later chunks, shifted by the chunk length. Carried values, stamped with
 * mStep and pruned against mHorizon, keep each parameter's last known value between calls.
 * Configure must run before Process so the staging tables and pointers exist.
 */
#include "Rebufferizer.h"

#include "AudioThreadLog.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Zentara::WrapperLib {

namespace {

// Staging holds one piece at most; Process rejects block sizes at or above this length.
constexpr std::uint32_t kStagingFrames = kMaxBlockFrames;
// 1/60 as the float the beat arithmetic uses (beats per second per BPM).
constexpr float kOneSixtieth = 0.016666668f;
// Threshold for deciding that the host's song position differs from the position extrapolated from
// the latched one.
constexpr float kPositionTolerance = 0.00001f;   // quarter notes

// Gives each of count channels a zeroed staging vector of kStagingFrames and a pointer into it; a
// negative count yields no channels. The pointers are taken after assign, so they refer to the new
// buffers.
void SizeChannels(std::vector<std::vector<float>>& channels, std::vector<float*>& pointers, std::int32_t count)
{
    const auto n = static_cast<std::size_t>(std::max(count, 0));
    channels.assign(n, std::vector<float>(kStagingFrames, 0.0f));
    pointers.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        pointers[i] = channels[i].data();
}

// A direction with no channels is published as nullptr rather than the data() of an empty vector.
float** TableOrNull(std::vector<float*>& pointers) { return pointers.empty() ? nullptr : pointers.data(); }

std::int32_t AsSigned(std::uint32_t v) { return static_cast<std::int32_t>(v); }

} // namespace

// The carried table is allocated once at full capacity with every slot marked free by
// kNoParameterId, so Process never allocates for it.
Rebufferizer::Rebufferizer() : mCarried(kMaxCarriedValues, CarriedValue{kNoParameterId, 0, 0.0f, 0}) {}

void Rebufferizer::Configure(const ProcessorInfo& info, std::uint32_t baseId)
{
    mInfo = info;
    SizeChannels(mInputs, mInputPointers, info.mInputChannels);
    SizeChannels(mAuxInputs, mAuxPointers, info.mAuxInputChannels);
    SizeChannels(mOutputs, mOutputPointers, info.mOutputChannels);
    SizeChannels(mFeedback, mFeedbackPointers, info.mFeedbackChannels);

    // mPiece reads its input from and writes its output to the staging tables.
    ZentaraProcessData& piece = mPiece.mData;
    piece.mInputs = TableOrNull(mInputPointers);
    piece.mAuxInputs = TableOrNull(mAuxPointers);
    piece.mOutputs = TableOrNull(mOutputPointers);
    piece.mFeedbackStreams = TableOrNull(mFeedbackPointers);
    // mDelayed gets no inputs but shares mPiece's output and feedback tables, so Deliver on either
    // record copies the same staged audio.
    ZentaraProcessData& delayed = mDelayed.mData;
    delayed.mInputs = nullptr;
    delayed.mAuxInputs = nullptr;
    delayed.mOutputs = piece.mOutputs;
    delayed.mFeedbackStreams = piece.mFeedbackStreams;
    // The slot MIDI output counts are set only when the info asks for slots; otherwise both
    // records keep their current counts.
    if (info.mMidiOutputSlots != 0) {
        piece.mNumSlotMidiOutputs = static_cast<std::uint32_t>(info.mMidiOutputSlots);
        delayed.mNumSlotMidiOutputs = static_cast<std::uint32_t>(info.mMidiOutputSlots);
    }
    mBaseId = baseId;
    Reset();
}

// Only output and feedback staging are silenced. Staged input is overwritten from the fill
// position before the next piece runs, wherever the host supplies that channel. Carried values,
// mStep and mHorizon are untouched.
void Rebufferizer::Reset()
{
    for (auto& c : mOutputs)
        std::fill(c.begin(), c.end(), 0.0f);
    for (auto& c : mFeedback)
        std::fill(c.begin(), c.end(), 0.0f);
    mFill = 0;
    mLatchedTempo = 0.0f;
    mLatchedPosition = 0.0f;
    mLatchedPlaying = false;
}

// Unlike Reset, this leaves staged output intact. Staging is not resized, so Process refuses sizes
// at or above kStagingFrames.
void Rebufferizer::SetBlockSize(std::int32_t blockSize)
{
    mInfo.mBlockSize = blockSize;
    mFill = 0;
    mLatchedTempo = 0.0f;
    mLatchedPosition = 0.0f;
    mLatchedPlaying = false;
}

// Setting a size restarts the fill so that pieces line up with host frame 0. Clearing it keeps the
// current fill.
void Rebufferizer::SetFixedHostBlockSize(std::optional<std::uint32_t> size)
{
    mFixedHostBlockSize = size;
    if (size)
        mFill = 0;
}

// Returns false without touching host buffers in these cases: input or output counts exceed the
// configured ones, the feedback count differs from the configured one, or the block size is out of
// range. Otherwise it returns true after consuming all N host frames.
bool Rebufferizer::Process(ZentaraProcessData& host, ValueQuery query, PieceRoutine routine)
{
    if (host.mNumInputs > mInfo.mInputChannels) {
        AudioThreadLog::Post(nullptr, 0, "Data input (", host.mNumInputs, ") bigger than rebufferizer init (",
                             mInfo.mInputChannels, ")");
        return false;
    }
    if (host.mNumOutputs > mInfo.mOutputChannels) {
        AudioThreadLog::Post(nullptr, 0, "Data output (", host.mNumOutputs, ") bigger than rebufferizer init (",
                             mInfo.mOutputChannels, ")");
        return false;
    }
    if (AsSigned(host.mNumFeedbackStreams) != mInfo.mFeedbackChannels) {
        AudioThreadLog::Post(nullptr, 0, "Data feedback (", host.mNumFeedbackStreams,
                             ") not equal to rebufferizer init (", mInfo.mFeedbackChannels, ")");
        return false;
    }
    const std::int32_t blockSize = mInfo.mBlockSize;
    // The strict >= keeps B below the staging length.
    if (blockSize <= 0 || static_cast<std::uint32_t>(blockSize) >= kStagingFrames)
        return false;
    const auto B = static_cast<std::uint32_t>(blockSize);
    const std::uint32_t N = host.mNumFrames;
    const std::int32_t version = mInfo.mInterfaceVersion;
    // Direct mode needs a fixed host size equal to N and a whole number of pieces per block. For
    // example, N 512 with B 128 gives four pieces and no leftover, so with fill 0 each piece
    // starts on a host frame and its output can go back at once.
    const bool direct = mFixedHostBlockSize && *mFixedHostBlockSize == N && N % B == 0;
    // Short blocks are host blocks shorter than a piece. Several calls fill one piece, and mStep
    // then advances per chunk instead of per piece.
    const bool shortBlocks = N < B;

    // Both records get the host's per-block settings. mNumFrames is always B because a piece is a
    // full processor block. Version-gated fields are copied only when the interface version has
    // them.
    for (ProcessDataWithBuffers* record : {&mPiece, &mDelayed}) {
        ZentaraProcessData& r = record->mData;
        r.mOffline = host.mOffline;
        r.mSampleRate = host.mSampleRate;
        r.mTempo = host.mTempo;
        r.mPlaying = host.mPlaying;
        r.mNumInputs = host.mNumInputs;
        r.mNumOutputs = host.mNumOutputs;
        r.mNumFeedbackStreams = host.mNumFeedbackStreams;
        r.mNumFrames = B;
        if (version >= 3)
            r.mTransport = host.mTransport;
        if (version >= 4)
            r.mNumAuxInputs = std::min(static_cast<std::uint32_t>(std::max(mInfo.mAuxInputChannels, 0)),
                                       host.mNumAuxInputs);
        // Versions below 6 get no slot MIDI outputs; otherwise the host count is capped at what
        // the records store.
        r.mNumSlotMidiOutputs = version >= 6 ? std::min(host.mNumSlotMidiOutputs, kMaxSlotMidiOutputs) : 0;
    }

    // Version 3 and later use the host transport and derive beats per frame as tempo / 60 /
    // sampleRate. For example, 120 BPM at 48000 Hz gives about 0.0000417 quarter notes per frame.
    // Older versions have no position, so start and rate are 0.
    float tempo, start, beatsPerFrame;
    bool playing;
    if (version >= 3) {
        tempo = host.mTransport.mTempo;
        playing = host.mTransport.mPlaying != 0;
        start = host.mTransport.mSongPosition;
        beatsPerFrame = host.mTransport.mSampleRate > 0.0f ? kOneSixtieth / host.mTransport.mSampleRate * tempo : 0.0f;
    } else {
        tempo = host.mTempo;
        playing = host.mPlaying != 0;
        start = 0.0f;
        beatsPerFrame = 0.0f;
    }

    // G is the host frame where the current chunk starts. lastLength stays B unless the block ends
    // partway through a piece.
    mPiecesRun = 0;
    std::uint32_t G = 0;
    std::uint32_t remaining = N;
    std::uint32_t lastLength = B;
    ZentaraProcessData& piece = mPiece.mData;
    while (remaining > 0) {
        // The transport is latched only at a piece's first frame, with the position extrapolated
        // to host frame G. For example, start 8.0, G 256 at 120 BPM and 48000 Hz gives about
        // 8.0107. A piece begun in an earlier call keeps its earlier latch.
        if (mFill == 0) {
            mLatchedTempo = tempo;
            mLatchedPosition = playing ? static_cast<float>(G) * beatsPerFrame + start : 0.0f;
            mLatchedPlaying = playing;
        }

        // This branch runs when the horizon lags mStep - 1 and the first carried value has offset
        // -1, which the end-of-chunk pass sets when the fill was 0. Carried values newer than the
        // horizon are then replayed into the piece at offset 0 or later, unless the host sends its
        // own change for that id. The horizon then catches up to mStep - 1.
        if (AsSigned(mHorizon) != AsSigned(mStep - 1) && mCarriedCount > 0 && mCarried[0].offset == -1) {
            for (std::uint32_t i = 0; i < mCarriedCount; ++i) {
                const CarriedValue& e = mCarried[i];
                if (static_cast<std::int64_t>(e.stamp) > AsSigned(mHorizon) && !HostHasChange(host, e.id))
                    mPiece.AppendValue(ParameterPacket{e.id, std::max(e.offset, 0), e.value});
            }
            mHorizon = mStep - 1;
        } else if (mPiecesRun == 0) {
            const std::int64_t L = shortBlocks ? B / std::max<std::uint32_t>(N, 1) + 1 : 2;
            const std::int64_t h = AsSigned(mHorizon);
            const std::int64_t step = mStep;
            if (h < step && step > L && h < step - L)
                mHorizon = static_cast<std::uint32_t>(step - L);
        }
        if (shortBlocks)
            ++mStep;

        // take is what fits into the piece from this chunk. Input is copied at the fill position,
        // and null host channels are skipped.
        const std::uint32_t room = B - mFill;
        const std::uint32_t take = std::min(room, remaining);
        for (std::int32_t c = 0; c < host.mNumInputs; ++c)
            if (host.mInputs && host.mInputs[c])
                std::memcpy(mInputs[c].data() + mFill, host.mInputs[c] + G, take * sizeof(float));
        // The aux count comes from the piece record, which for version 4 and later is capped at
        // both the configured and the host count.
        for (std::uint32_t c = 0; c < piece.mNumAuxInputs; ++c)
            if (host.mAuxInputs && host.mAuxInputs[c])
                std::memcpy(mAuxInputs[c].data() + mFill, host.mAuxInputs[c] + G, take * sizeof(float));

        // This chunk completes a piece. Values are scheduled on the piece's first chunk (on every
        // chunk for short blocks) and this chunk's MIDI is retimed. Outside direct mode, the
        // pending staged output and delayed events for these frames go to the host before the
        // routine overwrites staging.
        if (remaining >= room) {
            if (mFill == 0 || shortBlocks)
                Schedule(host, G, room, AsSigned(mFill), shortBlocks, query);
            RetimeMidi(host, G, room, N);
            if (!direct)
                Deliver(mDelayed, host, room, G, true);

            if (version >= 3) {
                piece.mTransport.mTempo = mLatchedTempo;
                piece.mTransport.mSongPosition = mLatchedPosition;
                piece.mTransport.mPlaying = mLatchedPlaying ? 1 : 0;
            }
            piece.mTempo = mLatchedTempo;
            piece.mPlaying = mLatchedPlaying ? 1 : 0;
            // By default the position change is the latched position at offset 0.
            mPiece.mPositionChangeOffset = 0;
            mPiece.mPositionChangeValue = mLatchedPosition;
            // This check applies only on a call's first chunk when that chunk finishes a piece
            // begun earlier. For example, latched 4.0 with fill 128 at 2/48000 beats per frame
            // expects 4.0053, so a host start of 6.0 records a change to 6.0 at offset 128.
            if (playing && mFill != 0 && remaining == N) {
                const float expected = static_cast<float>(mFill) * beatsPerFrame + mLatchedPosition;
                if (std::fabs(expected - start) >= kPositionTolerance) {
                    mPiece.mPositionChangeOffset = AsSigned(mFill);
                    mPiece.mPositionChangeValue = start;
                }
            }

            routine(piece);
            ++mPiecesRun;
            if (!shortBlocks)
                ++mStep;
            // The value and MIDI lists are emptied once consumed, so the next piece gets only its
            // own entries.
            piece.mNumValueChanges = 0;
            piece.mNumMidiPackets = 0;

            if (direct) {
                // The piece's output belongs to host frames G .. G + B - 1 (fill is 0 here).
                const std::uint32_t fill = mFill;
                // Deliver reads staging from mFill, so the fill is forced to 0 for the call and
                // then restored before the reset below.
                mFill = 0;
                Deliver(mPiece, host, room, G, false);
                mFill = fill;
            } else {
                // The piece's MIDI and output values move to mDelayed, and later Deliver calls
                // pass them on as host frames reach them.
                MoveToDelayed();
            }
            G += room;
            remaining -= room;
            mFill = 0;
        } else {
            if (piece.mNumValueChanges == 0 || shortBlocks)
                Schedule(host, G, room, AsSigned(mFill), shortBlocks, query);
            RetimeMidi(host, G, remaining, N);
            Deliver(mDelayed, host, remaining, G, true);
            mFill += remaining;
            G += remaining;
            lastLength = remaining;
            remaining = 0;
        }

        if (mCarriedCount > 0) {
            // Carried offsets are shifted before Record looks at the chunk's last frame G - 1. For
            // example, B 128 and G 128 give a shift of 1. Afterwards every carried offset becomes
            // fill - 1, which is -1 when the piece just completed.
            const std::int32_t shift = AsSigned(G) - AsSigned(lastLength) + 1;
            for (std::uint32_t i = 0; i < mCarriedCount; ++i)
                mCarried[i].offset += shift;
            Record(host, static_cast<std::int64_t>(G) - 1, static_cast<std::int64_t>(lastLength) - 1,
                   AsSigned(mFill) - 1, shortBlocks, query);
            for (std::uint32_t i = 0; i < mCarriedCount; ++i)
                mCarried[i].offset = AsSigned(mFill) - 1;
        }
    }

    // Values stamped at or below the horizon are dropped while the order of the rest is kept, and
    // freed slots are marked free.
    std::uint32_t kept = 0;
    for (std::uint32_t i = 0; i < mCarriedCount; ++i)
        if (static_cast<std::int64_t>(mCarried[i].stamp) > AsSigned(mHorizon))
            mCarried[kept++] = mCarried[i];
    for (std::uint32_t i = kept; i < mCarriedCount; ++i)
        mCarried[i].id = kNoParameterId;
    mCarriedCount = kept;
    // A horizon that is negative when read as signed is rebased to 0 by raising every carried
    // offset and mStep by -h.
    if (AsSigned(mHorizon) < 0) {
        const std::int32_t h = AsSigned(mHorizon);
        for (std::uint32_t i = 0; i < mCarriedCount; ++i)
            mCarried[i].offset -= h;
        mStep -= static_cast<std::uint32_t>(h);
        mHorizon = 0;
    }
    // The final Record captures the values at the block's last host frame for the next call.
    Record(host, static_cast<std::int64_t>(G) - 1, static_cast<std::int64_t>(lastLength) - 1, AsSigned(mFill) - 1,
           shortBlocks, query);
    return true;
}

// Linear scan over all host changes; a change at any offset counts.
bool Rebufferizer::HostHasChange(const ZentaraProcessData& host, std::uint32_t id) const
{
    for (std::uint32_t i = 0; i < host.mNumValueChanges; ++i)
        if (host.mValueChanges[i].mId == id)
            return true;
    return false;
}

// Searches only the first limit entries, so Record can skip entries it added during the same pass.
Rebufferizer::CarriedValue* Rebufferizer::FindCarried(std::uint32_t id, std::uint32_t limit)
{
    for (std::uint32_t i = 0; i < limit && i < mCarriedCount; ++i)
        if (mCarried[i].id == id)
            return &mCarried[i];
    return nullptr;
}

// When the table is full the value is not stored.
void Rebufferizer::AddCarried(const CarriedValue& value)
{
    if (mCarriedCount < kMaxCarriedValues)
        mCarried[mCarriedCount++] = value;
}

// Picks the value or values one run gives at host frame a. A multi-change run whose first and last
// changes are both at offset 0 (with a < b) emits every value in order. Otherwise the anchor is
// the last change at or before a. If there is none, a carried value is used. When d is set and
// scheduling, the piece's value for the id is used next. Failing all of these, the processor's
// current value is used and also carried with stamp mStep.
template <class Emit>
void Rebufferizer::ChooseValues(const ZentaraProcessData& host, const Run& run, std::int64_t a, std::int64_t b,
                                std::int32_t c, bool d, bool recording, ValueQuery& query, Emit&& emit)
{
    const ParameterPacket* changes = host.mValueChanges;
    const ParameterPacket& f = changes[run.first];
    const ParameterPacket& l = changes[run.last];
    const std::uint32_t id = f.mId;
    if (run.last > run.first && a < b && f.mSampleOffset == 0 && l.mSampleOffset == 0) {
        for (std::uint32_t i = run.first; i <= run.last; ++i)
            emit(changes[i].mValue);
        return;
    }

    Anchor anchor;
    for (std::uint32_t i = run.first; i <= run.last; ++i) {
        if (changes[i].mSampleOffset <= a) {
            anchor.found = true;
            anchor.offset = changes[i].mSampleOffset;
            anchor.value = changes[i].mValue;
            anchor.change = i;
        }
    }
    if (!anchor.found) {
        if (const CarriedValue* e = FindCarried(id, mCarriedCount)) {
            anchor = Anchor{true, e->offset, e->value, -1};
        } else if (d && !recording) {
            const ZentaraProcessData& piece = mPiece.mData;
            for (std::uint32_t i = 0; i < piece.mNumValueChanges; ++i) {
                if (piece.mValueChanges[i].mId == id) {
                    anchor = Anchor{true, piece.mValueChanges[i].mSampleOffset, piece.mValueChanges[i].mValue, -1};
                    break;
                }
            }
        }
        if (!anchor.found) {
            const float v = query(id);
            anchor = Anchor{true, 0, v, -1};
            AddCarried(CarriedValue{id, 0, v, mStep});
        }
    }

    // A change or anchor exactly at a is emitted as is. If later changes remain, the value is
    // interpolated toward the next change. Otherwise the last change is emitted only if it lies
    // within the b frames before a, and nothing is emitted if it lies earlier.
    if (a == l.mSampleOffset) {
        emit(l.mValue);
    } else if (a == anchor.offset) {
        emit(anchor.value);
    } else if (l.mSampleOffset > a) {
        // next is the change after the anchor, or the run's first change when the anchor came from
        // the carried table, the piece or the query.
        const ParameterPacket& next = anchor.change >= 0 ? changes[anchor.change + 1] : f;
        if (next.mSampleOffset == anchor.offset) {
            emit(next.mValue);
        } else {
            std::int64_t o = anchor.offset;
            // With d set, an anchor at or after a is moved back by c.
            if (o >= a && d)
                o -= c;
            // For example, anchor 0.2 at offset 0 and next 0.6 at offset 100 with a 25 give 0.2 +
            // 0.4 / 100 * 25 = 0.3.
            const std::int64_t span = next.mSampleOffset - o;
            if (span == 0)
                emit(next.mValue);
            else
                emit(anchor.value + (next.mValue - anchor.value) / static_cast<float>(span) *
                                        static_cast<float>(a - o));
        }
    } else if (l.mSampleOffset > a - b) {
        emit(l.mValue);
    }
}

// Only adjacent changes with the same id form one run; the same id later in the list starts a new
// run.
template <class Visit>
void Rebufferizer::ForEachRun(const ZentaraProcessData& host, Visit&& visit)
{
    const std::uint32_t n = host.mNumValueChanges;
    for (std::uint32_t i = 0; i < n;) {
        Run run{i, i};
        while (run.last + 1 < n && host.mValueChanges[run.last + 1].mId == host.mValueChanges[i].mId)
            ++run.last;
        visit(run, host.mValueChanges[i].mId);
        i = run.last + 1;
    }
}

// Appends each chosen value to the piece at offset c, which callers pass as the fill position.
void Rebufferizer::Schedule(const ZentaraProcessData& host, std::int64_t a, std::int64_t b, std::int32_t c, bool d,
                            ValueQuery& query)
{
    ForEachRun(host, [&](const Run& run, std::uint32_t id) {
        ChooseValues(host, run, a, b, c, d, false, query,
                     [&](float value) { mPiece.AppendValue(ParameterPacket{id, c, value}); });
    });
}

// Stores each chosen value at offset c. It updates an existing carried entry or adds one stamped
// mStep - 1.
void Rebufferizer::Record(const ZentaraProcessData& host, std::int64_t a, std::int64_t b, std::int32_t c, bool d,
                          ValueQuery& query)
{
    // Values carried before this call are updated; those it adds are not looked at again.
    const std::uint32_t limit = mCarriedCount;
    ForEachRun(host, [&](const Run& run, std::uint32_t id) {
        ChooseValues(host, run, a, b, c, d, true, query, [&](float value) {
            if (CarriedValue* e = FindCarried(id, limit)) {
                e->value = value;
                e->offset = c;
            } else {
                AddCarried(CarriedValue{id, c, value, mStep - 1});
            }
        });
    });
}

// Copies host events inside [g, g + length) into the piece at offset - g + mFill; for example, g
// 256, mFill 64 and an event at 300 give 108. When the chunk reaches the block end, events at or
// past n go on its last frame. Only as many host events as the piece has room for are examined.
void Rebufferizer::RetimeMidi(const ZentaraProcessData& host, std::uint32_t g, std::uint32_t length, std::uint32_t n)
{
    ZentaraProcessData& piece = mPiece.mData;
    const std::uint32_t room = kMaxMidiEvents - std::min(piece.mNumMidiPackets, kMaxMidiEvents);
    const std::uint32_t examined = std::min(host.mNumMidiPackets, room);
    const bool reachesEnd = g + length == n;
    for (std::uint32_t i = 0; i < examined && piece.mNumMidiPackets < kMaxMidiEvents; ++i) {
        ZentaraMIDIPacket packet = host.mMidiPackets[i];
        const std::int64_t offset = packet.mSampleOffset;
        if (offset >= g && offset < static_cast<std::int64_t>(g) + length) {
            packet.mSampleOffset = static_cast<std::int32_t>(offset - g + mFill);
            mPiece.AppendMidi(packet);
        } else if (offset >= n && reachesEnd) {
            packet.mSampleOffset = static_cast<std::int32_t>(n - g - 1 + mFill);
            mPiece.AppendMidi(packet);
        }
    }
}

// Copies k staged output and feedback frames starting at mFill into host frames g onward. It then
// passes the record's MIDI, slot MIDI and output values with offsets below k to the host, shifted
// by g.
void Rebufferizer::Deliver(ProcessDataWithBuffers& record, ZentaraProcessData& host, std::uint32_t k, std::uint32_t g,
                           bool keep)
{
    const std::uint32_t position = mFill;
    for (std::int32_t c = 0; c < host.mNumOutputs && c < static_cast<std::int32_t>(mOutputs.size()); ++c)
        if (host.mOutputs && host.mOutputs[c])
            std::memcpy(host.mOutputs[c] + g, mOutputs[c].data() + position, k * sizeof(float));
    for (std::uint32_t c = 0; c < host.mNumFeedbackStreams && c < mFeedback.size(); ++c)
        if (host.mFeedbackStreams && host.mFeedbackStreams[c])
            std::memcpy(host.mFeedbackStreams[c] + g, mFeedback[c].data() + position, k * sizeof(float));

    ZentaraProcessData& r = record.mData;
    const auto sk = static_cast<std::int32_t>(k);
    const auto sg = static_cast<std::int32_t>(g);
    if (host.mMidiOut) {
        for (std::uint32_t i = 0; i < r.mNumMidiOut; ++i) {
            ZentaraMIDIPacket packet = r.mMidiOut[i];
            if (packet.mSampleOffset < sk && host.mNumMidiOut < kMaxMidiOutEvents) {
                packet.mSampleOffset += sg;
                host.mMidiOut[host.mNumMidiOut++] = packet;
            }
        }
        const std::uint32_t hostSlots = std::min(host.mNumSlotMidiOutputs, kMaxSlotMidiOutputs);
        for (std::uint32_t s = 0; s < hostSlots && host.mSlotMidiOutputs; ++s) {
            // Slots the host has but the record lacks are logged and skipped.
            if (s >= r.mNumSlotMidiOutputs) {
                AudioThreadLog::Post("midi", kLogError, "Trying to access a midi output buffer for an unknown slot");
                continue;
            }
            SlotMidiOutputList* from = r.mSlotMidiOutputs[s];
            SlotMidiOutputList* to = host.mSlotMidiOutputs[s];
            if (!from || !to)
                continue;
            for (std::uint64_t i = 0; i < from->mCount; ++i) {
                ZentaraMIDIPacket packet = from->mPackets[i];
                if (packet.mSampleOffset < sk && to->mCount < kMaxMidiOutEvents) {
                    packet.mSampleOffset += sg;
                    to->mPackets[to->mCount++] = packet;
                }
            }
        }
    }
    if (host.mOutputValues) {
        for (std::uint32_t i = 0; i < r.mNumOutputValues; ++i) {
            OutputParameterChange change = r.mOutputValues[i];
            if (change.mReserved < sk && host.mNumOutputValues < kMaxOutputValues) {
                change.mReserved += sg;
                host.mOutputValues[host.mNumOutputValues++] = change;
            }
        }
    }
    // Without keep the record's lists are left unchanged.
    if (!keep)
        return;

    // With keep, items at or after k stay in the record with k subtracted. For example, with k 100
    // an event at 130 stays at 30, and one at 40 leaves the record.
    auto keepLater = [sk](auto* items, auto& count, auto offsetOf) {
        std::uint32_t kept = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (offsetOf(items[i]) >= sk) {
                items[kept] = items[i];
                offsetOf(items[kept]) -= sk;
                ++kept;
            }
        }
        count = kept;
    };
    auto midiOffset = [](ZentaraMIDIPacket& p) -> std::int32_t& { return p.mSampleOffset; };
    keepLater(r.mMidiOut, r.mNumMidiOut, midiOffset);
    for (std::uint32_t s = 0; s < std::min(r.mNumSlotMidiOutputs, kMaxSlotMidiOutputs); ++s) {
        SlotMidiOutputList* list = r.mSlotMidiOutputs[s];
        std::uint32_t count = static_cast<std::uint32_t>(list->mCount);
        keepLater(list->mPackets, count, midiOffset);
        list->mCount = count;
    }
    keepLater(r.mOutputValues, r.mNumOutputValues,
              [](OutputParameterChange& c) -> std::int32_t& { return c.mReserved; });
}

// Appends the piece's MIDI and slot MIDI output to the delayed record up to its capacity and
// empties the piece lists. Output values instead replace the delayed list, and the piece's count
// is left as is.
void Rebufferizer::MoveToDelayed()
{
    ZentaraProcessData& piece = mPiece.mData;
    ZentaraProcessData& delayed = mDelayed.mData;
    for (std::uint32_t i = 0; i < piece.mNumMidiOut && delayed.mNumMidiOut < kMaxMidiOutEvents; ++i)
        delayed.mMidiOut[delayed.mNumMidiOut++] = piece.mMidiOut[i];
    piece.mNumMidiOut = 0;
    const std::uint32_t slots = std::min(piece.mNumSlotMidiOutputs, kMaxSlotMidiOutputs);
    for (std::uint32_t s = 0; s < slots; ++s) {
        SlotMidiOutputList* from = piece.mSlotMidiOutputs[s];
        SlotMidiOutputList* to = delayed.mSlotMidiOutputs[s];
        for (std::uint64_t i = 0; i < from->mCount && to->mCount < kMaxMidiOutEvents; ++i)
            to->mPackets[to->mCount++] = from->mPackets[i];
        from->mCount = 0;
    }
    delayed.mNumOutputValues = piece.mNumOutputValues;
    if (piece.mNumOutputValues > 0)
        std::memcpy(delayed.mOutputValues, piece.mOutputValues, piece.mNumOutputValues * sizeof(OutputParameterChange));
}

} // namespace Zentara::WrapperLib
