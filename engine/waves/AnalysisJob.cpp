// The sample analysis job: measures a partial's sound file (pitch, harmonic
// spectrum) and queues the results for the change reporting, which writes them
// into the partial's frames or tuning.

#include "waves/AnalysisJob.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "api/COrvanelWorker.h"
#include "model/ChangeBits.h"
#include "model/DisplayConversions.h"
#include "model/ValueCurves.h"
#include "params/CommandWrites.h"
#include "params/HarmonicEditing.h"
#include "params/MirrorRefresh.h"
#include "params/NumericParameters.h"
#include "voices/Pitch.h"
#include "waves/AnalysisKernels.h"
#include "waves/AnalysisResult.h"
#include "waves/WaveSet.h"
#include "worker/EngineJobs.h"

namespace Orvanel {

namespace {

// Sequentially consistent fence. It is placed between writing data and raising the flag that
// another thread reads, so the data is visible before the flag is.
void FullFence() { std::atomic_thread_fence(std::memory_order_seq_cst); }

// Sound files with fewer sample frames than this are not analysed.
constexpr int kMinimumFrames = 1000;

// Switch values count as on only at exactly 1.0.
bool IsOn(float v) { return v == 1.0f; }

// Seconds of a frame time value.
float FrameTime(float x) { return CurveValue(x, kTimeCurve.data(), 1250.0f, 0.0f); }
// Converts a measured level or time into its position on the level or time curve. Results are
// stored in the frame values in that form.
float LevelPosition(float v) { return CurveIndex(v, kLevelCurve.data(), static_cast<int>(kLevelCurve.size()), true); }
float TimePosition(float v) { return CurveIndex(v, kTimeCurve.data(), static_cast<int>(kTimeCurve.size()), true); }

// One partial's inputs and its file, as the run reads them.
struct PartialRun {
    COrvanelWorker& engine;
    const AnalysisRequest& request;
    int partial;
    AudioView view;
    // Mono mix of the file. The pitch and harmonic measurements read it, and it is released when
    // the partial's run ends.
    std::unique_ptr<float[]> mono;
    // 1 / peak level from the mono mix, or 100 when the peak is below 0.01.
    float gain = 1.0f;
    // Start and length of the file selection as shares of the whole file.
    float fileStart = 0.0f, span = 1.0f;
    // In seconds: the start of the selection, its length and the whole file's length.
    double startTime = 0.0, selectedDuration = 0.0, totalDuration = 0.0;
    bool sync = false;
    float secondsPerBeat = 1.0f;

    AnalysisResultLists& Lists() { return engine.analysisLists; }
    const Partial& P() const { return engine.timbre.partials[partial]; }

    // Delay plus splice time of frame j, in seconds (beats when synced).
    double FrameAdvance(int j) const
    {
        const Frame& f = P().frames[j];
        double t = static_cast<double>(FrameTime(f.values[FrameIndex::Delay])) +
                   static_cast<double>(FrameTime(f.values[FrameIndex::SpliceTime]));
        // Synced frame times are in beats, so they are scaled by secondsPerBeat.
        return sync ? t * secondsPerBeat : t;
    }

    void Finish(AnalysisResult& r) const
    {
        // Only carrier levels are normalised by the run's gain, capped at 1. Every level and
        // amplitude is then converted to a level-curve position.
        if (!r.isModulator) r.level = std::min(r.level * gain, 1.0f);
        r.level = LevelPosition(r.level);
        r.valid = 1;
        for (float& a : r.amplitudes) a = LevelPosition(a);
    }

    // Pitch near f0 at a position, then the spectrum with the better of the two.
    void AnalyseSlice(AnalysisResult& r, float position, float f0)
    {
        // Pitch is re-detected within ±20% of f0 at this position. When the reported aperiodicity
        // is above 0.1, the local estimate is distrusted and the spectrum uses the file's f0
        // instead.
        float aperiodicity = 1.0f;
        const float local = DetectPitch(view, 0.8f * f0, 1.2f * f0, 0.7f * f0, aperiodicity, position, mono.get());
        AnalyseHarmonics(view, position, aperiodicity > 0.1f ? f0 : local, kHarmonicCount, r.amplitudes, mono.get(),
                         r.level);
    }
};

void Tune(PartialRun& run, float f0)
{
    Partial& p = run.engine.timbre.partials[run.partial];
    // With no detected pitch (f0 of 0 or less), the pitch falls back to 4864.
    const float J = f0 > 0.0f ? FrequencyToPitch(f0) : 4864.0f;
    const int key = PitchToKey(J);
    const float K = UntunedKeyPitch(key);
    // Tenths of a cent (1,024 pitch units per 1,200 cents), halves away from zero.
    const double c = std::round(static_cast<double>(K - J) * 1.171875 * 10.0);
    p.analysedFileTune = static_cast<float>(c * 0.1 * 0.004 + 0.5);
    p.analysedFileKey = static_cast<float>(key) / 127.0f;
    FullFence();
    // Set after the fence so that a reader seeing the pending flag also sees the tune and key.
    p.analysedTuningPending = 1;
}

void AnalyseOneFrame(PartialRun& run, float position, float f0, AnalysisResult* r)
{
    // No result record was available from the pool, so nothing is queued.
    if (r == nullptr) return;
    r->timbreSlot = run.request.timbreSlot;
    r->partial = run.partial;
    r->frame = run.request.frame;
    r->isModulator = run.request.kind == kAnalyzeModulator ? 1 : 0;
    AnalyseHarmonics(run.view, position, f0, kHarmonicCount, r->amplitudes, run.mono.get(), r->level);
    run.Finish(*r);
    run.Lists().Push(r);
    FullFence();
    // Raised after the fence so the pushed result is visible first.
    run.engine.analysisBusy.store(1);
}

// Walks the enabled frames, accumulating each frame's advance from the selection start. Frame 0
// sits at startTime, and each position is a share of the whole file. An empty pool stops the walk,
// but results already pushed stay queued.
void ReplaceFrames(PartialRun& run, float f0)
{
    double t = run.startTime;
    bool any = false;
    for (int j = 0; j < kFrameCount; ++j) {
        if (!IsOn(run.P().frames[j].values[FrameIndex::Enable])) continue;
        // A disabled frame is skipped entirely, so its delay and splice time are not added either.
        if (j > 0) t += run.FrameAdvance(j);
        AnalysisResult* r = run.Lists().Take();
        if (r == nullptr) break;
        r->timbreSlot = run.request.timbreSlot;
        r->partial = run.partial;
        r->frame = j;
        r->isModulator = run.request.kind == kReplacePartialModulators ? 1 : 0;
        const float position = run.totalDuration > 0.0 ? static_cast<float>(t / run.totalDuration) : 0.0f;
        run.AnalyseSlice(*r, position, f0);
        run.Finish(*r);
        run.Lists().Push(r);
        any = true;
    }
    if (any) {
        FullFence();
        run.engine.analysisBusy.store(1);
    }
}

// Sum of absolute amplitude differences over all harmonics. 0 means identical spectra.
float SliceDifference(const AnalysisResult& a, const AnalysisResult& b)
{
    float d = 0.0f;
    for (int h = 0; h < kHarmonicCount; ++h) d += std::fabs(a.amplitudes[h] - b.amplitudes[h]);
    return d;
}

// Slices of the selected part of the file, merged down to the wanted number of frames.
void AnalysePartial(PartialRun& run, float f0, int framesWanted)
{
    // Slices per second are f0/3, capped at 100. Example: f0 = 110 Hz over a 2 s selection gives n
    // = 73, so 74 slices, evenly spaced from the start to the end of the selection.
    const double rate = std::min(static_cast<double>(f0) / 3.0, 100.0);
    const auto n = static_cast<std::int64_t>(run.selectedDuration * rate);
    if (n < 2) return;
    std::vector<AnalysisResult*> slices;
    slices.reserve(static_cast<std::size_t>(n + 1));
    auto giveBack = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) run.Lists().Recycle(slices[i]);
    };
    for (std::int64_t j = 0; j <= n; ++j) {
        AnalysisResult* r = run.Lists().Take();
        // When the pool runs dry, every slice taken so far is returned and nothing is queued.
        if (r == nullptr) {
            giveBack(0, slices.size());
            return;
        }
        slices.push_back(r);
        const double s = static_cast<double>(j) / static_cast<double>(n);
        r->timbreSlot = run.request.timbreSlot;
        r->partial = run.partial;
        r->frame = 0;
        r->isModulator = run.request.kind == kAnalyzePartialModulators ? 1 : 0;
        r->time = static_cast<float>(s * run.selectedDuration + run.startTime);
        run.AnalyseSlice(*r, static_cast<float>(s * run.span + run.fileStart), f0);
    }
    float M = 0.0f;
    for (const AnalysisResult* r : slices) M = std::max(M, r->level);
    // An all-silent selection queues nothing.
    if (M == 0.0f) {
        giveBack(0, slices.size());
        return;
    }
    std::size_t first = 0;
    while (slices[first]->level == 0.0f) ++first;
    std::size_t last = first;
    // The kept range ends at the last slice whose level reaches 1% of the peak. Quieter trailing
    // slices go back to the pool.
    for (std::size_t j = slices.size() - 1; j > first; --j) {
        if (slices[j]->level >= 0.01f * M) {
            last = j;
            break;
        }
    }
    giveBack(last + 1, slices.size());
    slices.resize(last + 1);

    // At least three frames are kept, whatever the setting.
    const std::size_t target = static_cast<std::size_t>(std::max(framesWanted, 3));
    auto drop = [&](std::size_t i) {
        run.Lists().Recycle(slices[i]);
        slices.erase(slices.begin() + static_cast<std::ptrdiff_t>(i));
        --last;
    };
    // Merges repeatedly until the range fits the target. Each pass recomputes the neighbour
    // differences and their minimum Q. When the minimum pair touches an end, the inner member of
    // that pair is dropped, so the end slices always survive. Otherwise, of the pair (m, m+1), the
    // member closer to its outer neighbour is dropped.
    while (last - first + 1 > target) {
        float Q = 0.0f;
        for (std::size_t m = first; m < last; ++m) {
            const float d = SliceDifference(*slices[m], *slices[m + 1]);
            slices[m]->differenceToNext = d;
            slices[m + 1]->differenceToPrevious = d;
            if (m == first || d < Q) Q = d;
        }
        if (slices[last]->differenceToPrevious <= Q) {
            drop(last - 1);
        } else if (slices[first]->differenceToNext <= Q) {
            drop(first + 1);
        } else {
            std::size_t m = first;
            while (m < last && !(slices[m]->differenceToNext <= Q)) ++m;
            if (m == last) {   // no pair to merge (not a number): nothing is queued
                giveBack(0, slices.size());
                return;
            }
            drop(slices[m]->differenceToPrevious > slices[m + 1]->differenceToNext ? m + 1 : m);
        }
    }
    // Slices before the first kept one go back. The kept ones are renumbered from frame 0, and the
    // last is marked. timeStep is the time since the previous kept slice as a time-curve position,
    // and 0 for the first.
    giveBack(0, first);
    for (std::size_t j = first; j <= last; ++j) {
        AnalysisResult& r = *slices[j];
        r.frame = static_cast<std::int32_t>(j - first);
        r.numbered = 1;
        r.isLast = j == last ? 1 : 0;
        r.timeStep = j == first ? 0.0f : TimePosition(r.time - slices[j - 1]->time);
        run.Finish(r);
        run.Lists().Push(&r);
    }
    FullFence();
    run.engine.analysisBusy.store(1);
}

void AnalysePartialFile(COrvanelWorker& e, const AnalysisRequest& request, int p)
{
    Partial& partial = e.timbre.partials[p];
    const WaveSet* set = partial.playback.carrierWaveSet;
    // Only the carrier wave set's sound file is analysed; it must be a file of at least
    // kMinimumFrames frames.
    if (set == nullptr) return;
    const WaveRecord* file = set->soundFile;
    if (file == nullptr || file->isFile == 0 || file->firstFrame == nullptr || file->frameCount < kMinimumFrames)
        return;

    const OverallSettings& o = *e.overallSettings;
    // The key range is scaled from 0..1 to keys 0..127 and swapped if given reversed. The wanted
    // frame count is scaled to 0..99.
    int low = static_cast<int>(o.values[OverallIndex::FileTuneLowKey] * 127.0f + 0.5f);
    int high = static_cast<int>(o.values[OverallIndex::FileTuneHiKey] * 127.0f + 0.5f);
    if (low > high) std::swap(low, high);
    const int framesWanted = static_cast<int>(o.values[OverallIndex::AnalyzeHowManyFrames] * 99.0f + 0.5f);

    PartialRun run{e, request, p, {}, nullptr};
    run.view.samples = file->firstFrame;
    run.view.frames = file->frameCount;
    run.view.rate = static_cast<std::int32_t>(file->sampleRate);
    run.view.channels = file->isStereo ? 2 : 1;
    const std::int64_t frames = run.view.frames;
    const std::int32_t rate = run.view.rate;
    if (rate <= 0) return;

    float fLow = PitchToFrequency(UntunedKeyPitch(low));
    float fHigh = PitchToFrequency(UntunedKeyPitch(high));
    float fWindow = 0.8f * fLow;
    // For a short file, a frequency is raised until its period fits the file. For example, at
    // 44100 Hz with 22050 frames, an fLow of 5 Hz gives 8820 > 22050/4 = 5512, so fLow becomes
    // 44100/5512 = 8 Hz. The divisor is 4 for fLow, 5 for fHigh and 3 for fWindow.
    if (frames < rate) {
        // Files shorter than a second: the window and the lags must fit the file.
        auto fits = [&](float& f, std::int64_t parts) {
            const auto whole = static_cast<std::int32_t>(f);
            if (whole > 0 && rate / whole > frames / parts) f = static_cast<float>(rate / (frames / parts));
        };
        fits(fLow, 4);
        fits(fHigh, 5);
        fits(fWindow, 3);
    }

    run.fileStart = partial.values[PartialIndex::FileStart];
    run.span = partial.values[PartialIndex::FileEnd] - run.fileStart;
    run.startTime = static_cast<double>(frames) * run.fileStart / rate;
    run.selectedDuration = static_cast<double>(frames) * run.span / rate;
    run.totalDuration = static_cast<double>(frames) / rate;
    run.sync = IsOn(partial.values[PartialIndex::FrameSync]);
    run.secondsPerBeat = e.secondsPerBeat.load();

    float position;
    AnalysisResult* single = nullptr;
    if (request.kind == kAnalyzeCarrier || request.kind == kAnalyzeModulator) {
        double t = run.startTime;
        // The requested frame index is clamped. Its time is the selection start plus the advances
        // of frames 1 to that index, and the result is expressed as a share of the whole file.
        for (int j = 1; j <= std::min(request.frame, kFrameCount - 1); ++j) t += run.FrameAdvance(j);
        position = static_cast<float>(t * rate / static_cast<double>(frames));
        single = run.Lists().Take();
    } else {
        // Tuning and whole-partial analyses measure the pitch at the FileTunePosition share of the
        // selection.
        position = o.values[OverallIndex::FileTunePosition] * run.span + run.fileStart;
    }

    float level = 0.0f;
    run.mono = MixToMono(run.view, level);
    if (run.mono == nullptr) {
        if (single != nullptr) run.Lists().Recycle(single);
        return;
    }
    run.gain = level >= 0.01f ? 1.0f / level : 100.0f;
    float aperiodicity = 1.0f;
    const float f0 = DetectPitch(run.view, fLow, fHigh, fWindow, aperiodicity, position, run.mono.get());

    switch (request.kind) {
    case kTuneRequest: Tune(run, f0); break;
    case kAnalyzeCarrier:
    case kAnalyzeModulator: AnalyseOneFrame(run, position, f0, single); break;
    case kAnalyzePartialCarriers:
    case kAnalyzePartialModulators: AnalysePartial(run, f0, framesWanted); break;
    case kReplacePartialCarriers:
    case kReplacePartialModulators: ReplaceFrames(run, f0); break;
    default: break;
    }
    // Flags are raised in order, each after a fence: the partial's flag, then the parameter-level
    // flag, then the change flag. A reader that sees a later flag therefore finds the earlier ones
    // set.
    run.mono.reset();
    FullFence();
    partial.valuesReportPending = 1;
    FullFence();
    e.params.partialValuesReportPending = 1;
    FullFence();
    e.valueChangeFlags[0].store(1);
}

// A marked store into frame F of a partial: equal values change nothing.
struct FrameWriter {
    Partial& partial;
    int frame;

    // Equal values are skipped, so an unchanged frame raises no flags. A change marks the frame
    // and the partial. For frame 0 only, it also sets the harmonic's bit in the given mask.
    void Store(RelaxedValue<float>& slot, float value, std::atomic<std::uint64_t>* mask, int bit)
    {
        if (SameValue(slot, value)) return;
        slot = value;
        partial.frameChanged[frame].exchange(1);
        partial.anyFrameChanged.exchange(1);
        if (frame == 0 && mask != nullptr) mask->fetch_or(1ULL << bit);
    }
    void StoreFrame(int target, const Frame& source)
    {
        // Copies every value slot and every harmonic of the source frame into frame target through
        // marked stores.
        FrameWriter w{partial, target};
        Frame& f = partial.frames[target];
        for (int k = 0; k < FrameIndex::SlotCount; ++k) w.Store(f.values[k], source.values[k], nullptr, 0);
        for (int a = 0; a < HarmonicArrayCount; ++a)
            for (int h = 0; h < kHarmonicCount; ++h)
                w.Store(f.harmonics[a][h], source.harmonics[a][h], &partial.ChangedHarmonics(static_cast<HarmonicArray>(a)), h);
    }
};

void ApplyResult(Partial& partial, const AnalysisResult& r)
{
    const int F = std::clamp(r.frame, 0, kFrameCount - 1);
    FrameWriter w{partial, F};
    Frame& frame = partial.frames[F];
    const HarmonicArray analysed = r.isModulator ? ModulatorCoefficients : CarrierCoefficients;
    const int levelSlot = r.isModulator ? FrameIndex::Modulation : FrameIndex::Volume;
    // A single-frame result writes only the level slot and the analysed harmonic array; the
    // frame's other values stay as they were.
    if (!r.numbered && !r.isLast) {
        if (r.valid) w.Store(frame.values[levelSlot], r.level, nullptr, 0);
        for (int h = 0; h < kHarmonicCount; ++h)
            w.Store(frame.harmonics[analysed][h], r.amplitudes[h], &partial.ChangedHarmonics(analysed), h);
        return;
    }
    // A numbered result rebuilds its frame from a cleared frame, enabled and with the result's
    // timeStep as its splice time. The last result also clears every later frame.
    Frame c;
    ClearFrame(c);
    if (r.isLast)
        for (int g = F + 1; g < kFrameCount; ++g) w.StoreFrame(g, c);
    c.values[FrameIndex::Enable] = 1.0f;
    c.values[FrameIndex::SpliceTime] = r.timeStep;
    for (int k = 0; k < FrameIndex::SlotCount; ++k) w.Store(frame.values[k], c.values[k], nullptr, 0);
    w.Store(frame.values[levelSlot], r.level, nullptr, 0);
    for (int a = 0; a < HarmonicArrayCount; ++a) {
        for (int h = 0; h < kHarmonicCount; ++h) {
            const float v = a == analysed ? r.amplitudes[h] : c.harmonics[a][h].Load();
            w.Store(frame.harmonics[a][h], v, &partial.ChangedHarmonics(static_cast<HarmonicArray>(a)), h);
        }
    }
}

}  // namespace

// Takes at most one request and analyses each included partial in turn. It returns true whether or
// not a request was waiting.
bool RunAnalysisJob(COrvanelWorker& e)
{
    AnalysisRequest request;
    if (!TakeAnalysisRequest(e, request)) return true;
    FullFence();
    try {
        for (int p = 0; p < kPartialCount; ++p)
            if (request.include[p] != 0) AnalysePartialFile(e, request, p);
    } catch (const std::bad_alloc&) {
        // Out of memory: the request is dropped; results queued so far stand.
    }
    // When the two analysis indices are equal, the request's entry in the request mirror is set
    // back to 0, and the mirror is marked dirty for reporting.
    if (e.analysisReadIndex.load() == e.analysisWriteIndex.load()) {
        GroupMirror<kRequestCount>& mirror = e.params.requestMirror;
        if (request.kind >= 0 && request.kind < kRequestCount) mirror.values[request.kind] = 0.0f;
        FullFence();
        mirror.dirty = 1;
        FullFence();
        e.valueChangeFlags[0].store(1);
    }
    return true;
}

// Applies one queued result per call and returns true while it did. When the queue is empty, it
// clears analysisBusy, posts the change bits, refreshes the mirrors and indicators, and returns
// false.
bool ApplyNextAnalysisResult(COrvanelWorker& e)
{
    if (e.analysisBusy.load() == 0) return false;
    AnalysisResultLists& lists = e.analysisLists;
    ParameterState& s = e.params;
    if (!lists.results.IsEmpty()) {
        AnalysisResult* r = lists.results.next->OwnerAs<AnalysisResult>();
        // The partial index is clamped, so an out-of-range index cannot reach outside the partial
        // array.
        Partial& partial = e.timbre.partials[std::clamp(r->partial, 0, kPartialCount - 1)];
        ApplyResult(partial, *r);
        BumpPartialRevision(partial);
        // The frame reports are requested only when a store actually changed a frame.
        if (partial.anyFrameChanged.load() != 0) {
            FullFence();
            partial.framesReportPending = 1;
            FullFence();
            s.frameDataReportPending = 1;
        }
        if ((partial.changedCarrierCoefficients.load() | partial.changedCarrierPhases.load() |
             partial.changedModulatorCoefficients.load() | partial.changedModulatorPhases.load()) != 0) {
            FullFence();
            partial.valuesReportPending = 1;
        }
        lists.Recycle(r);
        s.partialValuesReportPending = 1;
        e.valueChangeFlags[0].store(1);
        return true;
    }
    FullFence();
    e.analysisBusy.store(0);
    FullFence();
    PostChangeBits(e, ChangeBit::kSampleJob | ChangeBit::kModelChanged);
    RefreshPartialMirror(e);
    RefreshFrameMirror(e, true, true);
    if (s.selection.partialSelected) RequestFrameRereport(e, true, true);
    RefreshHarmonicMirrors(e);
    RefreshModulatorMirrors(e);
    UpdateWaveformIndicators(e);
    FullFence();
    e.valueChangeFlags[0].store(1);
    e.dataChangeFlags[0].store(1);
    return false;
}

}  // namespace Orvanel
