/*
 * Turns a partial's file-play settings into 32.32 fixed-point loop positions, builds a
 * one-millisecond crossfade junction for user-set loops, and moves and reads sample cursors
 * through loops, junctions and play ends. When a file waits to become a partial's carrier,
 * PrepareWaitingCarrier computes its settings into the engine's pending fields and starts a
 * secondary cursor on each matching voice at its main cursor's position. InstallJunction copies
 * the pending junction into the partial, and StartSampleCursors starts main cursors from the
 * partial's settings. LoopSettings bundles either the voice's installed values or the pending
 * ones, so AdvanceCursor, PlainRead and FoldRead serve both cursor kinds.
 */
#include "render/SampleCursor.h"

#include <algorithm>

#include "api/COrvanelWorker.h"
#include "model/Partial.h"
#include "waves/WaveRecord.h"
#include "waves/WaveSet.h"

namespace Orvanel {

namespace {

constexpr int kJunctionTail = 5;   // continuation frames after the crossfade, for the 4-tap look-ahead

// Indices into the four-entry pending and partial loop arrays, in the order the render state
// documents.
enum LoopFlag : int { kLoopOn = 0, kLoopSpare = 1, kLoopCrossfade = 2, kLoopDecay = 3 };
enum LoopPosition : int { kPlayEnd = 0, kStart = 1, kLoopEnd = 2, kLoopLength = 3 };

// Rounds a non-negative frame count to the nearest whole frame and moves it into the 32.32 integer
// part; for example, 1000.6 becomes 1001 << 32.
inline std::uint64_t Frames(double x) noexcept
{
    // round = trunc(x + 0.5), then to 32.32
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(x + 0.5)) << 32;
}

// The equal-slope crossfade curve: 2x² below one half, 1 − 2(1 − x)² above.
inline float SCurve(float x) noexcept { return x >= 0.5f ? 1.0f - 2.0f * (1.0f - x) * (1.0f - x) : 2.0f * x * x; }

// A waiting file carrier is frame 0 of the new wave set, and only when the set is flagged as
// carrier and that record is a file with data.
const WaveRecord* WaitingCarrierFile(const SamplePlayback& playback) noexcept
{
    if (playback.newWaveSetIsCarrier == 0)
        return nullptr;
    const WaveSet* set = playback.newWaveSet.load();
    if (set == nullptr || set->frames[0] == nullptr)
        return nullptr;
    const WaveRecord* file = set->frames[0];
    return file->isFile != 0 && file->data != nullptr ? file : nullptr;
}

// Fills junctionWork with L + 1 crossfade frames, where frame j replaces file frame loopStart + j.
// It fades out the audio after the loop end and fades in the audio after the loop start, then
// appends the continuation frames.
void BuildJunction(RenderState& rs, const WaveRecord& file, std::uint64_t loopEnd, std::uint64_t loopLength,
                   bool fromFileStart, std::int32_t L) noexcept
{
    const int c = file.isStereo != 0 ? 2 : 1;
    const float* d = file.data;
    float* buffer = rs.junctionWork;
    const auto le = static_cast<std::int64_t>(loopEnd >> 32);
    // The loop start is the loop end minus the loop length; both use only their integer frame
    // parts.
    const auto ls = static_cast<std::int64_t>((loopEnd - loopLength) >> 32);
    // Frames left between the loop end and the file's end. With 10,010 frames and le = 10,000,
    // fade-out frames 10 onward are zero instead of reading past the data.
    const std::int64_t pastEnd = file.frameCount - le;   // round(C) − le
    const float step = 1.0f / static_cast<float>(L);
    float out = 1.0f;
    // The fade-out weight runs from SCurve(1) = 1 toward 0 in steps of 1/L; at 48 frames per
    // millisecond each step is 1/48.
    for (std::int64_t j = 0; j <= L; ++j, out -= step) {
        const float w = SCurve(out);
        for (int ch = 0; ch < c; ++ch)
            buffer[j * c + ch] = j >= pastEnd ? 0.0f : w * d[(le + j) * c + ch];
    }
    // A loop starting at the file's first frame fades in at full weight, because SCurve(1) = 1 for
    // every frame. Any other loop start rises from 0 in the same steps as the fade-out.
    float in = fromFileStart ? 1.0f : 0.0f;
    for (std::int64_t j = 0; j <= L; ++j) {
        const float w = SCurve(in);
        for (int ch = 0; ch < c; ++ch)
            buffer[j * c + ch] += w * d[(ls + j) * c + ch];
        if (!fromFileStart)
            in += step;
    }
    // Frames L + 1 to L + 5 copy the loop start's audio unweighted, so a four-tap read near the
    // junction's end still finds samples.
    for (std::int64_t j = L + 1; j <= L + kJunctionTail; ++j)
        for (int ch = 0; ch < c; ++ch)
            buffer[j * c + ch] = d[(ls + j) * c + ch];
    rs.pendingJunctionFrames = L;
    rs.pendingJunctionChannels = c;
}

// The pending settings of a waiting carrier file from the partial's applied file-play values.
void ComputeLoopSettings(COrvanelWorker& e, const Partial& partial, const WaveRecord& file) noexcept
{
    RenderState& rs = e.render;
    const float* play = partial.playback.appliedFilePlay;
    const float start = play[0], end = play[1], loopStart = play[2], loopEnd = play[3];
    const bool loopMode = play[4] != 0.0f;
    const double C = static_cast<double>(file.frameCount);
    const double E = static_cast<double>(file.loopEnd);
    const double G = static_cast<double>(file.loopLength);
    // L is one millisecond in frames; it sets the junction length and the minimum loop, which is
    // three times L.
    const std::int32_t L = e.rates.samplesPerMs;

    double s = start * C, en = end * C, ls = loopStart * C, le = loopEnd * C;
    bool intrinsic = false;
    // An intrinsic loop uses the file's own loop end E when loopStart × E lies within one frame of
    // the file's loop length. For example, with E = 10,000, G = 6,000 and loopStart = 0.4, the
    // span is 6,000, so the loop runs from frame 4,000 to frame 10,000 without a junction.
    if (loopMode && loopEnd == 1.0f && E != 0.0 && G != 0.0) {
        const double span = E - loopStart * E;
        if (span >= G - 1.0 && span <= G + 1.0) {
            ls = loopStart * E;
            le = E;
            intrinsic = true;
        }
    }
    // The end is kept at or after the start, and both loop points are clamped into [s, en]. When
    // the loop start passes the loop end, d is 0, so the loop branch cannot be taken.
    en = std::max(en, s);
    ls = std::clamp(ls, s, en);
    le = std::clamp(le, s, en);
    const double d = le - std::min(ls, le);

    std::uint8_t* flags = rs.pendingLoopFlags;
    std::uint64_t* positions = rs.pendingLoopPositions;
    // Every branch below writes all four positions, so only the flags and the junction length need
    // clearing here.
    std::fill(flags, flags + 4, std::uint8_t{0});
    rs.pendingJunctionFrames = 0;
    const auto endPosition = static_cast<std::uint64_t>(file.endPosition);
    // A loop shorter than 3L frames, such as 144 frames at 48 per millisecond, falls through to
    // the later branches as if loop mode were off, unless the file's own loop applies.
    if (loopMode && d >= 3.0 * L) {
        flags[kLoopOn] = 1;
        flags[kLoopDecay] = play[5] == 1.0f ? 1 : 0;
        positions[kStart] = Frames(s);
        positions[kLoopEnd] = Frames(le);
        positions[kLoopLength] = Frames(d);
        positions[kPlayEnd] = Frames(en);
        const bool wholeFile = loopStart == 0.0f && loopEnd == 1.0f;
        const int channels = file.isStereo != 0 ? 2 : 1;
        // A rate whose millisecond does not fit the partial's junction plays the loop without it.
        const bool fits = (L + 1 + kJunctionTail) * channels <= kJunctionSamples && L > 0;
        // Intrinsic and whole-file loops get no junction. The others get one only when L + 6
        // frames fit, for example 108 floats for stereo at L = 48.
        if (!intrinsic && !wholeFile && fits) {
            flags[kLoopCrossfade] = 1;
            BuildJunction(rs, file, positions[kLoopEnd], positions[kLoopLength], loopStart == 0.0f, L);
        }
    } else if (start != 0.0f || end != 1.0f) {
        positions[kStart] = Frames(s);
        positions[kLoopEnd] = Frames(en);
        positions[kLoopLength] = 0;
        positions[kPlayEnd] = positions[kLoopEnd];
    } else if (loopMode && file.loopEnd != 0) {
        flags[kLoopOn] = file.loopLength != 0 ? 1 : 0;
        flags[kLoopDecay] = 1;
        positions[kStart] = 0;
        positions[kLoopEnd] = static_cast<std::uint64_t>(file.loopEnd) << 32;
        positions[kLoopLength] = static_cast<std::uint64_t>(file.loopLength) << 32;
        positions[kPlayEnd] = endPosition;
    } else {
        positions[kStart] = 0;
        positions[kLoopEnd] = endPosition;
        positions[kLoopLength] = 0;
        positions[kPlayEnd] = endPosition;
    }
}

void ClearPendingLoopSettings(RenderState& rs) noexcept
{
    std::fill(rs.pendingLoopFlags, rs.pendingLoopFlags + 4, std::uint8_t{0});
    std::fill(rs.pendingLoopPositions, rs.pendingLoopPositions + 4, std::uint64_t{0});
    rs.pendingJunctionFrames = 0;
}

}  // namespace

// The main cursor's settings come from the values StartSampleCursors copied into the voice.
// Crossfade is disabled when the partial holds no junction.
LoopSettings MainLoopSettings(const PartialVoice& v, const WaveRecord& file) noexcept
{
    const SamplePlayback& p = v.partial->playback;
    LoopSettings s;
    s.loopOn = v.loopOn != 0;
    s.crossfade = v.loopCrossfade != 0 && p.junctionBuffer != nullptr;
    s.loopEnd = v.loopEnd;
    s.loopLength = v.loopLength;
    s.playEnd = p.loopPositions[kPlayEnd];
    s.junctionLength = static_cast<std::uint64_t>(p.junctionFrames) << 32;
    s.fileData = file.data;
    s.junction = p.junctionBuffer;
    return s;
}

// playOut turns the loop and crossfade off and moves the cursor's end to the play end, so a
// released note without decay runs to the end of the file.
LoopSettings PendingLoopSettings(const COrvanelWorker& e, const WaveRecord& file, bool playOut) noexcept
{
    const RenderState& rs = e.render;
    LoopSettings s;
    s.loopOn = !playOut && rs.pendingLoopFlags[kLoopOn] != 0;
    s.crossfade = !playOut && rs.pendingLoopFlags[kLoopCrossfade] != 0 && rs.pendingJunctionFrames > 0;
    s.loopEnd = playOut ? rs.pendingLoopPositions[kPlayEnd] : rs.pendingLoopPositions[kLoopEnd];
    s.loopLength = playOut ? 0 : rs.pendingLoopPositions[kLoopLength];
    s.playEnd = rs.pendingLoopPositions[kPlayEnd];
    s.junctionLength = static_cast<std::uint64_t>(rs.pendingJunctionFrames) << 32;
    s.fileData = file.data;
    s.junction = rs.junctionWork;
    return s;
}

// Repeats until the position is before the current end, since one large step can cross both the
// junction's end and the loop end.
void AdvanceCursor(CursorRef c, const LoopSettings& s) noexcept
{
    while (c.position >= c.end) {
        if (c.inCrossfade != 0) {
            c.inCrossfade = 0;
            c.data = s.fileData;
            c.looping = s.loopOn ? 1 : 0;
            c.end = s.loopOn ? s.loopEnd : s.playEnd;
            // Without a loop, leaving the junction returns with the end at the play end. A
            // position already past it stays there, and the next read fails.
            if (!s.loopOn)
                return;
            continue;
        }
        if (c.looping == 0 || s.loopLength == 0) {
            c.looping = 0;
            return;
        }
        // Wrapping keeps the fraction. With loopEnd 10,000 and length 6,000, position 10,000.5
        // becomes 4,000.5 and, with a 48-frame junction, reads junction frame 0.5 until 4,048.
        c.position -= s.loopLength;
        if (s.crossfade) {
            c.inCrossfade = 1;
            c.data = s.junction;
            c.end = s.junctionLength + s.LoopStart();
        }
    }
}

// Reads at the cursor's position without moving it. Junction reads are offset from the loop start,
// because junction frame 0 stands for the loop start.
bool PlainRead(const CursorRef& c, const LoopSettings& s, const float*& data, std::uint64_t& read) noexcept
{
    if (c.position >= c.end || c.data == nullptr)
        return false;
    if (c.inCrossfade != 0) {
        data = s.junction;
        read = c.position - s.LoopStart();
    } else {
        data = c.data;
        read = c.position;
    }
    return true;
}

// Reads an interpolation tap at position plus offset without moving the cursor. Past the loop end,
// the tap is folded into the loop and may land in the junction.
bool FoldRead(CursorRef c, const LoopSettings& s, std::int64_t offset, const float*& data, std::uint64_t& read) noexcept
{
    // Positions stay below 2^63 (the top bit is cleared after each run), so the
    // signed sum tells a read before the file's start; it reads silence and is
    // never folded through the loop.
    const std::int64_t signedRead = static_cast<std::int64_t>(c.position) + offset;
    if (signedRead < 0 || c.data == nullptr)
        return false;
    std::uint64_t p = static_cast<std::uint64_t>(signedRead);
    bool inJunction = c.inCrossfade != 0;
    std::uint64_t limit = c.end;
    // A tap past the junction's end continues in the file up to the loop end, or up to the play
    // end when not looping.
    if (p >= limit && inJunction) {
        inJunction = false;
        if (!s.loopOn)
            limit = s.playEnd;
        else
            limit = s.loopEnd;
        if (!s.loopOn && p >= limit)
            return false;
    }
    if (p >= limit) {
        if (c.looping == 0 || s.loopLength == 0) {
            c.looping = 0;
            return false;
        }
        // Fold in one step whatever the offset: the loop start plus the excess modulo the length.
        p = s.LoopStart() + (p - s.loopEnd) % s.loopLength;
        // For example, with loop start 4,000, loopEnd 10,000 and length 6,000, p = 10,002 folds to
        // 4,002. That lands in the junction if the junction is longer than 2 frames.
        inJunction = s.crossfade && p < s.LoopStart() + s.junctionLength;
    }
    if (inJunction && p < s.LoopStart())
        inJunction = false;   // a read behind the loop start comes from the file itself
    if (inJunction) {
        data = s.junction;
        read = p - s.LoopStart();
    } else {
        data = s.fileData;
        read = p;
    }
    return data != nullptr;
}

// Moves a file carrier's main cursor over any loop or end boundary it has reached. It does nothing
// for wave carriers or cursors without data.
void CatchUpMainCursor(PartialVoice& v, OscillatorState& o) noexcept
{
    const SamplePlayback& p = v.partial->playback;
    if (p.carrierIsFile == 0 || p.carrierWaveSet == nullptr || o.sampleData == nullptr)
        return;
    const WaveRecord* file = p.carrierWaveSet->frames[0];
    if (file == nullptr || file->data == nullptr)
        return;
    AdvanceCursor(MainCursor(o), MainLoopSettings(v, *file));
}

// Without a waiting file, the pending settings are zeroed. Otherwise each voice of this partial in
// an active note gets a secondary cursor, one per oscillator, at its main cursor's current
// position in the new file's data.
void PrepareWaitingCarrier(COrvanelWorker& e, int partialIndex) noexcept
{
    Partial& partial = e.timbre.partials[partialIndex];
    RenderState& rs = e.render;
    const WaveRecord* file = WaitingCarrierFile(partial.playback);
    if (file == nullptr) {
        ClearPendingLoopSettings(rs);
        return;
    }
    ComputeLoopSettings(e, partial, *file);
    const bool decay = rs.pendingLoopFlags[kLoopDecay] != 0;
    for (ListNode* node = e.activeNotes.next; node != &e.activeNotes; node = node->next) {
        NoteVoice& note = *node->OwnerAs<NoteVoice>();
        for (ListNode* vn = note.voices.next; vn != &note.voices; vn = vn->next) {
            PartialVoice& v = *vn->OwnerAs<PartialVoice>();
            if (v.partialIndex != partialIndex)
                continue;
            // A released note whose new file does not decay plays that file out to its play end
            // without looping.
            const bool playOut = note.state == kNoteReleased && !decay;
            for (int i = 0; i < v.oscillatorCount; ++i) {
                OscillatorState& o = *v.oscillators[i];
                o.samplePosition2 = o.samplePosition;
                o.sampleData2 = file->data;
                o.inLoopCrossfade2 = 0;
                o.sampleEnd2 = playOut ? rs.pendingLoopPositions[kPlayEnd] : rs.pendingLoopPositions[kLoopEnd];
                o.looping2 = playOut ? 0 : rs.pendingLoopFlags[kLoopOn];
            }
        }
    }
}

// Switches a voice's secondary cursors to play out when a ready waiting file's loop does not
// decay. Cursors inside the junction keep their junction end and looping state.
void ReleaseSecondaryCursors(COrvanelWorker& e, PartialVoice& v) noexcept
{
    const SamplePlayback& p = v.partial->playback;
    const RenderState& rs = e.render;
    if (p.newWaveSetReady.load() == 0 || WaitingCarrierFile(p) == nullptr || rs.pendingLoopFlags[kLoopDecay] != 0)
        return;
    for (int i = 0; i < v.oscillatorCount; ++i) {
        OscillatorState& o = *v.oscillators[i];
        if (o.inLoopCrossfade2 != 0)
            continue;
        o.looping2 = 0;
        o.sampleEnd2 = rs.pendingLoopPositions[kPlayEnd];
    }
}

// Clears the partial's junction first, so a partial without crossfade has a null buffer. It then
// copies (L + 6) × channels floats, for example 108 for stereo at L = 48. The test uses the
// partial's own crossfade flag, not the pending one.
void InstallJunction(COrvanelWorker& e, Partial& partial) noexcept
{
    SamplePlayback& p = partial.playback;
    const RenderState& rs = e.render;
    p.junctionFrames = 0;
    p.junctionBuffer = nullptr;
    if (p.loopFlags[kLoopCrossfade] == 0 || rs.pendingJunctionFrames <= 0)
        return;
    const int count = (rs.pendingJunctionFrames + 1 + kJunctionTail) * rs.pendingJunctionChannels;
    std::copy_n(rs.junctionWork, count, p.junctionSamples);
    p.junctionFrames = rs.pendingJunctionFrames;
    p.junctionBuffer = p.junctionSamples;
}

// Copies the partial's loop flags and positions into the voice, then starts each oscillator's main
// cursor at the play start.
void StartSampleCursors(PartialVoice& v) noexcept
{
    const SamplePlayback& p = v.partial->playback;
    v.loopOn = p.loopFlags[kLoopOn];
    v.loopFlag2 = p.loopFlags[kLoopSpare];
    v.loopCrossfade = p.loopFlags[kLoopCrossfade];
    v.loopEnd = p.loopPositions[kLoopEnd];
    v.loopLength = p.loopPositions[kLoopLength];
    const WaveSet* carriers = p.carrierWaveSet;
    const WaveRecord* file = p.carrierIsFile != 0 && carriers != nullptr ? carriers->frames[0] : nullptr;
    for (int i = 0; i < v.oscillatorCount; ++i) {
        OscillatorState& o = *v.oscillators[i];
        o.samplePosition = p.loopPositions[kStart];
        // The first end is the loop end. Without a loop, the trimmed and whole-file branches set
        // this to the play end.
        o.sampleEnd = v.loopEnd;
        o.sampleData = file != nullptr ? file->data : nullptr;
        o.looping = v.loopOn;
        o.inLoopCrossfade = 0;
    }
}

}  // namespace Orvanel
