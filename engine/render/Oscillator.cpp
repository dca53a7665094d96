#include "render/Oscillator.h"

#include <array>
#include <cstdint>
#include <utility>

#include "model/Partial.h"
#include "render/Reciprocals.h"
#include "render/SampleCursor.h"
#include "waves/WaveRecord.h"
#include "waves/WaveSet.h"

namespace Orvanel {

namespace {

constexpr std::uint64_t kPositionMask = 0x7FFFFFFFFFFFFFFFull;  // the cursor's top bit is cleared after a run

// A value that moves linearly over the run: `value` before frame 1, += `step` per frame.
struct Ramp {
    float value;
    float step;
    Ramp(float start, float end, float reciprocal) noexcept : value(start), step((end - start) * reciprocal) {}
    float Next() noexcept { return value += step; }
};

// Integer part rounded towards minus infinity, so that a phase pulled below 0 by
// a negative modulation still interpolates between its two neighbours.
inline std::int64_t FloorToInt(double x) noexcept
{
    const auto i = static_cast<std::int64_t>(x);
    return static_cast<double>(i) > x ? i - 1 : i;
}

template <bool Linear>
inline float ReadTable(const float* table, std::int64_t mask, double x) noexcept
{
    if constexpr (Linear) {
        const std::int64_t whole = FloorToInt(x);
        const std::int64_t i = whole & mask;
        // Tables hold size + 1 entries: the last repeats the first.
        const float a = table[i];
        return a + (table[i + 1] - a) * static_cast<float>(x - static_cast<double>(whole));
    } else {
        // The 0.5 added to the phase before the run makes the truncation round.
        return table[static_cast<std::int64_t>(x) & mask];
    }
}

inline double WrapPhase(double phase, float length, float inverse) noexcept
{
    return phase - static_cast<double>(static_cast<std::int64_t>(phase * inverse)) * length;
}

struct Tables {
    const float* carrier = nullptr;      // current frame
    const float* carrierNext = nullptr;  // next frame (carrier crossfade)
    const float* modulator = nullptr;
    const float* modulatorNext = nullptr;
    std::int64_t carrierMask = 0, carrierNextMask = 0, modulatorMask = 0, modulatorNextMask = 0;
};

// The run's gains, already multiplied where the frame weights apply.
struct RunGains {
    float left0, left1, right0, right1;              // GL, GR (no carrier crossfade)
    float leftC0, leftC1, rightC0, rightC1;          // GL·wc, GR·wc
    float leftN0, leftN1, rightN0, rightN1;          // GL·wn, GR·wn
    float mod0, mod1;                                // GM·S
    float modC0, modC1, modN0, modN1;                // GM·S·wc, GM·S·wn
};

// The gain products of a run; with the loop's switches known, only those it uses.
template <bool Fm, bool CarrierXfade, bool ModXfade>
inline RunGains MakeRunGains(const OscillatorRun& run, float S) noexcept
{
    RunGains g{};
    if constexpr (CarrierXfade) {
        g.leftC0 = run.left0 * run.current0;
        g.leftC1 = run.left1 * run.current1;
        g.rightC0 = run.right0 * run.current0;
        g.rightC1 = run.right1 * run.current1;
        g.leftN0 = run.left0 * run.next0;
        g.leftN1 = run.left1 * run.next1;
        g.rightN0 = run.right0 * run.next0;
        g.rightN1 = run.right1 * run.next1;
    } else {
        g.left0 = run.left0;
        g.left1 = run.left1;
        g.right0 = run.right0;
        g.right1 = run.right1;
    }
    if constexpr (Fm) {
        g.mod0 = run.modulation0 * S;
        g.mod1 = run.modulation1 * S;
        if constexpr (ModXfade) {
            g.modC0 = g.mod0 * run.current0;
            g.modC1 = g.mod1 * run.current1;
            g.modN0 = g.mod0 * run.next0;
            g.modN1 = g.mod1 * run.next1;
        }
    }
    return g;
}

// All oscillators of a voice over a run of table frames, in one pass over the
// frames: the oscillators share the tables and the gain ramps, so each ramp
// steps once per frame and each ring frame is loaded and stored once. Every
// oscillator's term is added to the frame in oscillator order, which gives the
// same sums as rendering the oscillators one after the other. Phases are
// accumulated in double inside the run, so the result does not depend on how a
// block is cut into runs.
template <int Count, bool Fm, bool CarrierXfade, bool ModXfade, bool Linear>
void TableRun(OscillatorState* const* oscillators, const Tables& t, const OscillatorRun& run, float S, float* left,
              float* right) noexcept
{
    const std::int32_t n = run.frames;
    const float r = Reciprocal(n);
    constexpr double offset = Linear ? 0.0 : 0.5;
    double cp[Count], mp[Count], ci[Count], mi[Count];
    for (int i = 0; i < Count; ++i) {
        const OscillatorState& o = *oscillators[i];
        cp[i] = static_cast<double>(o.carrierPhase) + offset;
        mp[i] = static_cast<double>(o.modulatorPhase) + offset;
        ci[i] = o.carrierIncrement;
        mi[i] = o.modulatorIncrement;
    }
    const float* const carrier = t.carrier;
    const float* const carrierNext = t.carrierNext;
    const float* const modulator = t.modulator;
    const float* const modulatorNext = t.modulatorNext;
    const std::int64_t carrierMask = t.carrierMask, carrierNextMask = t.carrierNextMask;
    const std::int64_t modulatorMask = t.modulatorMask, modulatorNextMask = t.modulatorNextMask;

    // Only the gain products this loop uses are formed (RunGains lists them all).
    const RunGains g = MakeRunGains<Fm, CarrierXfade, ModXfade>(run, S);
    Ramp gl(g.left0, g.left1, r), gr(g.right0, g.right1, r);
    Ramp glc(g.leftC0, g.leftC1, r), grc(g.rightC0, g.rightC1, r);
    Ramp gln(g.leftN0, g.leftN1, r), grn(g.rightN0, g.rightN1, r);
    Ramp gm(g.mod0, g.mod1, r), gmc(g.modC0, g.modC1, r), gmn(g.modN0, g.modN1, r);

#pragma GCC unroll 2
    for (std::int32_t k = 0; k < n; ++k) {
        // The frame's gains, shared by all oscillators (only those this loop uses step).
        float gmk = 0.0f, gmck = 0.0f, gmnk = 0.0f;
        if constexpr (Fm) {
            if constexpr (ModXfade) {
                gmck = gmc.Next();
                gmnk = gmn.Next();
            } else {
                gmk = gm.Next();
            }
        }
        float glk = 0.0f, grk = 0.0f, glck = 0.0f, grck = 0.0f, glnk = 0.0f, grnk = 0.0f;
        if constexpr (CarrierXfade) {
            glck = glc.Next();
            glnk = gln.Next();
            grck = grc.Next();
            grnk = grn.Next();
        } else {
            glk = gl.Next();
            grk = gr.Next();
        }
        float sumLeft = 0.0f, sumRight = 0.0f;
        if constexpr (Count > 1) {
            sumLeft = left[k];
            sumRight = right[k];
        }
        for (int i = 0; i < Count; ++i) {
            double m = 0.0;
            if constexpr (Fm) {
                mp[i] += mi[i];
                if constexpr (ModXfade) {
                    m = static_cast<double>(gmck * ReadTable<Linear>(modulator, modulatorMask, mp[i]) +
                                            gmnk * ReadTable<Linear>(modulatorNext, modulatorNextMask, mp[i]));
                } else {
                    m = static_cast<double>(gmk * ReadTable<Linear>(modulator, modulatorMask, mp[i]));
                }
            }
            cp[i] += ci[i];
            const double x = Fm ? cp[i] + m : cp[i];
            const float xc = ReadTable<Linear>(carrier, carrierMask, x);
            float addLeft, addRight;
            if constexpr (CarrierXfade) {
                const float xn = ReadTable<Linear>(carrierNext, carrierNextMask, x);
                addLeft = glck * xc + glnk * xn;
                addRight = grck * xc + grnk * xn;
            } else {
                addLeft = glk * xc;
                addRight = grk * xc;
            }
            if constexpr (Count == 1) {
                left[k] += addLeft;
                right[k] += addRight;
            } else {
                sumLeft += addLeft;
                sumRight += addRight;
            }
        }
        if constexpr (Count > 1) {
            left[k] = sumLeft;
            right[k] = sumRight;
        }
    }
    for (int i = 0; i < Count; ++i) {
        OscillatorState& o = *oscillators[i];
        if constexpr (!Fm)
            mp[i] += mi[i] * n;
        o.carrierPhase = static_cast<float>(WrapPhase(cp[i] - offset, o.carrierLengthF, o.carrierLengthInverse));
        o.modulatorPhase = static_cast<float>(WrapPhase(mp[i] - offset, o.modulatorLengthF, o.modulatorLengthInverse));
        o.samplePosition =
            (o.samplePosition + static_cast<std::uint64_t>(n) * o.samplePositionIncrement) & kPositionMask;
    }
}

using TableRunFunction = void (*)(OscillatorState* const*, const Tables&, const OscillatorRun&, float, float*, float*);

// The loops by key: bit 0 FM, bit 1 carrier crossfade, bit 2 modulator
// crossfade (only with FM), bit 3 linear reads, bits 4..5 oscillator count - 1.
template <int Key>
constexpr TableRunFunction TableRunOf() noexcept
{
    constexpr bool fm = (Key & 1) != 0;
    return &TableRun<((Key >> 4) & 3) + 1, fm, (Key & 2) != 0, fm && (Key & 4) != 0, (Key & 8) != 0>;
}

template <int... Keys>
constexpr std::array<TableRunFunction, sizeof...(Keys)> MakeTableRuns(std::integer_sequence<int, Keys...>) noexcept
{
    return {TableRunOf<Keys>()...};
}

constexpr std::array<TableRunFunction, 64> kTableRuns = MakeTableRuns(std::make_integer_sequence<int, 64>{});

// count: 1..4 oscillators.
inline TableRunFunction PickTableRun(bool fm, bool carrierXfade, bool modXfade, bool linear, int count) noexcept
{
    const unsigned key = (fm ? 1u : 0u) | (carrierXfade ? 2u : 0u) | (modXfade ? 4u : 0u) | (linear ? 8u : 0u) |
                         (static_cast<unsigned>(count - 1) << 4);
    return kTableRuns[key];
}

// 4-tap kernel reads (the public ReadMono/ReadStereo* forward here, so the
// file loops get them inlined).
inline float KernelMono(const InterpolationKernel& kernel, const float* data, std::uint64_t cursor) noexcept
{
    const std::uint64_t n = cursor >> 32;
    const auto& w = kernel[(cursor >> 23) & 511u];
    return w[0] * data[n] + w[1] * data[n + 1] + w[2] * data[n + 2] + w[3] * data[n + 3];
}

// Channel 0 (left) or 1 (right) of interleaved stereo data.
inline float KernelStereo(const InterpolationKernel& kernel, const float* data, std::uint64_t cursor,
                          std::uint64_t channel) noexcept
{
    const std::uint64_t n = 2 * (cursor >> 32) + channel;
    const auto& w = kernel[(cursor >> 23) & 511u];
    return w[0] * data[n] + w[1] * data[n + 2] + w[2] * data[n + 4] + w[3] * data[n + 6];
}

// What a file loop needs besides the oscillator and the ring.
struct FileRunContext {
    const PartialVoice& voice;
    const WaveRecord& file;
    const Tables& tables;
    const RunGains& gains;
    std::int32_t frames;
    float reciprocal;
};

// The modulation of one frame (GM·S times the modulator read), in frame order.
template <bool ModXfade, bool Linear>
inline double Modulation(const Tables& t, double mp, Ramp& gm, Ramp& gmc, Ramp& gmn) noexcept
{
    if constexpr (ModXfade)
        return gmc.Next() * ReadTable<Linear>(t.modulator, t.modulatorMask, mp) +
               gmn.Next() * ReadTable<Linear>(t.modulatorNext, t.modulatorNextMask, mp);
    else
        return gm.Next() * ReadTable<Linear>(t.modulator, t.modulatorMask, mp);
}

template <bool Stereo>
inline void AddFileFrame(const InterpolationKernel& kernel, const float* data, std::uint64_t read, float l, float r,
                         float* left, float* right) noexcept
{
    if constexpr (Stereo) {
        *left += l * KernelStereo(kernel, data, read, 0);
        *right += r * KernelStereo(kernel, data, read, 1);
    } else {
        const float x = KernelMono(kernel, data, read);
        *left += l * x;
        *right += r * x;
    }
}

// One oscillator over a run of sound-file frames (a carrier set that holds a
// file plays it in every frame, so there is no carrier crossfade here). When
// the cursor cannot reach its end (loop point or stop) within the run and is
// not in a loop junction, the per-frame loop tests are left out: the cursor
// then reads the file itself, and only a modulated read that leaves the file's
// span goes through FoldRead.
template <bool Fm, bool ModXfade, bool Linear, bool Stereo>
void FileRun(const FileRunContext& c, OscillatorState& o, float* left, float* right) noexcept
{
    const PartialVoice& v = c.voice;
    const WaveRecord& file = c.file;
    const Tables& t = c.tables;
    const RunGains& g = c.gains;
    const std::int32_t n = c.frames;
    const float r = c.reciprocal;
    if (o.sampleData != file.data && (o.sampleData == nullptr || o.sampleData != v.partial->playback.junctionBuffer)) {
        // A cursor that never met this file takes it with the voice's loop.
        o.sampleData = file.data;
        o.sampleEnd = v.loopEnd != 0 ? v.loopEnd : static_cast<std::uint64_t>(file.endPosition);
        o.looping = v.loopOn;
        o.inLoopCrossfade = 0;
    }
    const LoopSettings loop = MainLoopSettings(v, file);
    const CursorRef cursor = MainCursor(o);
    const InterpolationKernel& kernel = o.interpolationTable != nullptr
                                            ? *static_cast<const InterpolationKernel*>(o.interpolationTable)
                                            : InterpolationKernelAt(0);
    constexpr double offset = Linear ? 0.0 : 0.5;
    const float fileGain = v.sampleGain;
    const double fmScale = v.sampleFmScale;
    double mp = static_cast<double>(o.modulatorPhase) + offset;
    const double mi = o.modulatorIncrement;
    const std::uint64_t increment = o.samplePositionIncrement;

    Ramp gl(g.left0 * fileGain, g.left1 * fileGain, r), gr(g.right0 * fileGain, g.right1 * fileGain, r);
    Ramp gm(g.mod0, g.mod1, r), gmc(g.modC0, g.modC1, r), gmn(g.modN0, g.modN1, r);

    // The cursor's last position in the run, unless the sum overflows.
    std::uint64_t last = 0;
    const bool endInReach = __builtin_mul_overflow(static_cast<std::uint64_t>(n - 1), increment, &last) ||
                            __builtin_add_overflow(last, o.samplePosition, &last) || last >= o.sampleEnd;
    if (!endInReach && o.inLoopCrossfade == 0 && o.sampleData != nullptr) {
        std::uint64_t position = o.samplePosition;
        const std::uint64_t end = o.sampleEnd;
        const float* const data = Fm ? loop.fileData : o.sampleData;
        for (std::int32_t k = 0; k < n; ++k) {
            if constexpr (Fm) {
                mp += mi;
                const double m = Modulation<ModXfade, Linear>(t, mp, gm, gmc, gmn);
                const auto shift = static_cast<std::int64_t>(m * fmScale);
                const std::int64_t signedRead = static_cast<std::int64_t>(position) + shift;
                const float l = gl.Next(), rg = gr.Next();
                if (signedRead >= 0 && static_cast<std::uint64_t>(signedRead) < end) {
                    if (data != nullptr)
                        AddFileFrame<Stereo>(kernel, data, static_cast<std::uint64_t>(signedRead), l, rg, left + k,
                                             right + k);
                } else {
                    // Out of the file's span: silence before its start, the loop fold or the stop after its end.
                    o.samplePosition = position;
                    const float* foldData = nullptr;
                    std::uint64_t read = 0;
                    if (FoldRead(cursor, loop, shift, foldData, read))
                        AddFileFrame<Stereo>(kernel, foldData, read, l, rg, left + k, right + k);
                }
            } else {
                const float l = gl.Next(), rg = gr.Next();
                AddFileFrame<Stereo>(kernel, data, position, l, rg, left + k, right + k);
            }
            position += increment;
        }
        o.samplePosition = position;
    } else {
        for (std::int32_t k = 0; k < n; ++k) {
            if (o.samplePosition >= o.sampleEnd)
                AdvanceCursor(cursor, loop);
            const float* data = nullptr;
            std::uint64_t read = 0;
            bool audible;
            if constexpr (Fm) {
                mp += mi;
                const double m = Modulation<ModXfade, Linear>(t, mp, gm, gmc, gmn);
                audible = FoldRead(cursor, loop, static_cast<std::int64_t>(m * fmScale), data, read);
            } else {
                audible = PlainRead(cursor, loop, data, read);
            }
            const float l = gl.Next(), rg = gr.Next();
            if (audible)
                AddFileFrame<Stereo>(kernel, data, read, l, rg, left + k, right + k);
            o.samplePosition += increment;
        }
    }
    if constexpr (!Fm)
        mp += mi * n;
    o.samplePosition &= kPositionMask;
    o.carrierPhase = static_cast<float>(
        WrapPhase(static_cast<double>(o.carrierPhase) + static_cast<double>(o.carrierIncrement) * n, o.carrierLengthF,
                  o.carrierLengthInverse));
    o.modulatorPhase = static_cast<float>(WrapPhase(mp - offset, o.modulatorLengthF, o.modulatorLengthInverse));
}

using FileRunFunction = void (*)(const FileRunContext&, OscillatorState&, float*, float*);

// The file loops by key: bit 0 FM, bit 1 modulator crossfade (only with FM),
// bit 2 linear modulator reads, bit 3 stereo.
template <int Key>
constexpr FileRunFunction FileRunOf() noexcept
{
    constexpr bool fm = (Key & 1) != 0;
    return &FileRun<fm, fm && (Key & 2) != 0, (Key & 4) != 0, (Key & 8) != 0>;
}

template <int... Keys>
constexpr std::array<FileRunFunction, sizeof...(Keys)> MakeFileRuns(std::integer_sequence<int, Keys...>) noexcept
{
    return {FileRunOf<Keys>()...};
}

constexpr std::array<FileRunFunction, 16> kFileRuns = MakeFileRuns(std::make_integer_sequence<int, 16>{});

inline FileRunFunction PickFileRun(bool fm, bool modXfade, bool linear, bool stereo) noexcept
{
    return kFileRuns[(fm ? 1u : 0u) | (modXfade ? 2u : 0u) | (linear ? 4u : 0u) | (stereo ? 8u : 0u)];
}

}  // namespace

float ReadMono(const InterpolationKernel& kernel, const float* data, std::uint64_t cursor) noexcept
{
    return KernelMono(kernel, data, cursor);
}

float ReadStereoLeft(const InterpolationKernel& kernel, const float* data, std::uint64_t cursor) noexcept
{
    return KernelStereo(kernel, data, cursor, 0);
}

float ReadStereoRight(const InterpolationKernel& kernel, const float* data, std::uint64_t cursor) noexcept
{
    return KernelStereo(kernel, data, cursor, 1);
}

void RenderOscillators(PartialVoice& v, const OscillatorRun& run, float* left, float* right) noexcept
{
    const std::int32_t n = run.frames;
    if (n <= 0)
        return;
    const SamplePlayback& playback = v.partial->playback;
    const WaveSet* carriers = playback.carrierWaveSet;
    const WaveSet* modulators = playback.modulatorWaveSet;
    if (carriers == nullptr || modulators == nullptr)
        return;
    const FrameState& f = v.frames;
    const WaveRecord* carrier = carriers->frames[v.frameIndex];
    const WaveRecord* carrierNext = carriers->frames[v.nextFrameIndex];
    const WaveRecord* modulator = modulators->frames[v.frameIndex];
    const WaveRecord* modulatorNext = modulators->frames[v.nextFrameIndex];
    if (carrier == nullptr || carrier->data == nullptr)
        return;
    const bool carrierIsFile = carrier->isFile != 0;
    const bool carrierXfade = !carrierIsFile && f.carrierSampleChange != 0 && carrierNext != nullptr &&
                              carrierNext->data != nullptr && carrierNext->isFile == 0;
    const bool fmGain = run.modulation0 != 0.0f || run.modulation1 - run.modulation0 != 0.0f;
    const bool fm = fmGain && modulator != nullptr && modulator->data != nullptr;
    const bool modXfade = fm && f.modulatorSampleChange != 0 && modulatorNext != nullptr && modulatorNext->data != nullptr;
    const bool linear = playback.tableLinear != 0;

    Tables t;
    t.carrier = carrier->data;
    t.carrierMask = carrier->sizeMask;
    if (carrierXfade) {
        t.carrierNext = carrierNext->data;
        t.carrierNextMask = carrierNext->sizeMask;
    }
    if (fm) {
        t.modulator = modulator->data;
        t.modulatorMask = modulator->sizeMask;
        if (modXfade) {
            t.modulatorNext = modulatorNext->data;
            t.modulatorNextMask = modulatorNext->sizeMask;
        }
    }

    const float S = playback.carrierTableIncrement;
    if (carrierIsFile) {
        // File runs take every product: the modulator crossfade is decided per frame there.
        RunGains g = MakeRunGains<true, true, true>(run, S);
        g.left0 = run.left0;
        g.left1 = run.left1;
        g.right0 = run.right0;
        g.right1 = run.right1;
        const FileRunContext context{v, *carrier, t, g, n, Reciprocal(n)};
        const FileRunFunction loop = PickFileRun(fm, modXfade, linear, carrier->isStereo != 0);
        for (int i = 0; i < v.oscillatorCount; ++i)
            loop(context, *v.oscillators[i], left, right);
        return;
    }
    const int count = v.oscillatorCount;
    if (count <= 0 || count > 4)
        return;
    PickTableRun(fm, carrierXfade, modXfade, linear, count)(v.oscillators, t, run, S, left, right);
}

}  // namespace Orvanel
