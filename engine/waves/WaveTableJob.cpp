/*
 * Runs the worker's wave-table job one partial at a time. It copies a partial's inputs between two
 * reads of the revision counters. It then compares what the playing carrier and modulator sets
 * hold with what those inputs ask for, and builds at most one replacement set per run. A new set
 * starts from a recycled or fresh WaveSet, shares the current set's unchanged records and fills
 * marked frames from the record cache or the sound-file reader. It is handed over through
 * newWaveSet and a chain of fenced flags; a run that cannot finish stops and is taken up again
 * later.
 */
#include "waves/WaveTableJob.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>

#include "api/COrvanelWorker.h"
#include "model/ChangeBits.h"
#include "render/FileHandOut.h"
#include "waves/SoundFileReader.h"
#include "waves/WaveSet.h"
#include "waves/WaveTable.h"
#include "worker/EngineJobs.h"

namespace Orvanel {

namespace {

// Bit depths and oversampling octaves chosen by the timbre (entry 0 defers to the
// preferences) and by the preferences.
constexpr std::int32_t kTimbreBitDepths[12] = {0, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24};
constexpr std::int32_t kDefaultBitDepths[11] = {4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24};
constexpr std::int32_t kTimbreOctaves[8] = {0, 0, 1, 2, 3, 4, 5, 6};
constexpr std::int32_t kDefaultOctaves[7] = {0, 1, 2, 3, 4, 5, 6};
constexpr std::int32_t kLargestSizeExponent = 16;

constexpr int kFilePlayValues[6] = {PartialIndex::FileStart,    PartialIndex::FileEnd,
                                    PartialIndex::FileLoopStart, PartialIndex::FileLoopEnd,
                                    PartialIndex::FileLoopMode,  PartialIndex::FileLoopDecay};

// Rounds normalised * scale to an index and clamps it to the table: 0.5 with scale 11 gives index
// 6, a 14-bit depth in kTimbreBitDepths.
std::int32_t TableEntry(const std::int32_t* table, int count, float normalised, int scale) {
    const int index = static_cast<int>(normalised * static_cast<float>(scale) + 0.5f);
    return table[std::clamp(index, 0, count - 1)];
}

void FullFence() { std::atomic_thread_fence(std::memory_order_seq_cst); }

// What one partial step works from: a copy of the model's inputs taken between two
// reads of the revision counters, so that a copy torn by a concurrent parameter
// write is never built from.
struct PartialInputs {
    std::uint32_t revision = 0;
    float carrierMode = 0.0f;
    float filePlay[6] = {};
    float frameEnable[kFrameCount] = {};
    float harmonics[kFrameCount][HarmonicArrayCount][kHarmonicCount] = {};
    WaveGeometry geometry;
};

std::uint32_t RevisionSum(const COrvanelWorker& engine, const Partial& partial) {
    return engine.overallSettings->revision.load() + engine.timbre.revision.load() + partial.revision.load();
}

// False when a revision moved while copying: the run is repeated at the next poll.
bool CopyInputs(const COrvanelWorker& engine, const Partial& partial, PartialInputs& in) {
    const OverallSettings& settings = *engine.overallSettings;
    // The fences keep the first revision read before the copies and the second after them; a sum
    // that moved means some copied value may be torn.
    const std::uint32_t before = RevisionSum(engine, partial);
    FullFence();
    in.revision = before;
    in.carrierMode = partial.values[PartialIndex::CarrierMode];
    for (int i = 0; i < 6; ++i) in.filePlay[i] = partial.values[kFilePlayValues[i]];
    for (int f = 0; f < kFrameCount; ++f) {
        const Frame& frame = partial.frames[f];
        in.frameEnable[f] = frame.values[FrameIndex::Enable];
        for (int a = 0; a < HarmonicArrayCount; ++a) {
            for (int h = 0; h < kHarmonicCount; ++h) in.harmonics[f][a][h] = frame.harmonics[a][h];
        }
    }
    // The geometry is chosen inside the window too, so a bit-depth or oversampling change is
    // caught the same way.
    in.geometry = ChooseWaveGeometry(engine.timbre.values[TimbreIndex::BitDepth],
                                     engine.timbre.values[TimbreIndex::Oversample],
                                     settings.values[OverallIndex::DefaultBitDepth],
                                     settings.values[OverallIndex::DefaultOversample]);
    FullFence();
    return RevisionSum(engine, partial) == before;
}

enum class Kind { Carrier, Modulator };

struct KindTraits {
    HarmonicArray coefficients;
    HarmonicArray phases;
    float offset;
    float peak;
};
KindTraits TraitsOf(Kind kind) {
    return kind == Kind::Carrier
               ? KindTraits{CarrierCoefficients, CarrierPhases, WaveTableKey::kCarrierOffset, WaveTableKey::kCarrierPeak}
               : KindTraits{ModulatorCoefficients, ModulatorPhases, WaveTableKey::kModulatorOffset,
                            WaveTableKey::kModulatorPeak};
}

WaveTableKey FrameKey(const PartialInputs& in, int frame, Kind kind) {
    const KindTraits t = TraitsOf(kind);
    return MakeWaveTableKey(in.harmonics[frame][t.coefficients], in.harmonics[frame][t.phases],
                            in.geometry.bitDepth, in.geometry.sizeExponent, t.offset, t.peak);
}

// A path read from the model byte by byte (the data writer may be changing it;
// its busy byte and the double check below catch that).
struct PathCopy {
    char text[kTextBytes] = {};
};
void ReadPath(const Partial& partial, PathCopy& copy) {
    auto& source = const_cast<char(&)[kTextBytes]>(partial.wavePath);
    std::size_t i = 0;
    // At most kTextBytes - 1 bytes are copied, so the copy is always terminated and a longer text
    // is cut.
    for (; i + 1 < kTextBytes; ++i) {
        const char c = std::atomic_ref<char>(source[i]).load(std::memory_order_relaxed);
        copy.text[i] = c;
        if (c == 0) break;
    }
    copy.text[i] = 0;
}
bool PathStillEquals(const Partial& partial, const PathCopy& copy) {
    PathCopy again;
    ReadPath(partial, again);
    return std::strcmp(again.text, copy.text) == 0;
}

struct Work {
    bool marks[kFrameCount] = {};
    bool askCarrier = false;
    bool askModulator = false;
    bool reloadFile = false;
};

enum class StepResult { Next, Stop };

class PartialStep {
public:
    PartialStep(COrvanelWorker& engine, int index, PartialInputs& inputs)
        : engine_(engine), index_(index), partial_(engine.timbre.partials[index]),
          playback_(partial_.playback), in_(inputs) {}

    StepResult Run();

private:
    void Compare(Work& work);
    bool BuildAndPublish(Kind kind, const Work& work);
    bool FrameActive(int f) const { return in_.frameEnable[f] == 1.0f; }
    void Mismatch(Work& work, int f, Kind kind) {
        // Because the run stops after building, lowering the stored revision makes the next run
        // compare this partial again even when no input changed.
        engine_.appliedWaveRevision[index_] -= 1;  // compare again at a later run
        work.marks[f] = true;
        (kind == Kind::Carrier ? work.askCarrier : work.askModulator) = true;
    }
    bool FileMatches(const WaveRecord* record) const {
        return record != nullptr && record->isFile != 0 && record->path == path_.text;
    }

    COrvanelWorker& engine_;
    int index_;
    Partial& partial_;
    SamplePlayback& playback_;
    PartialInputs& in_;
    PathCopy path_;
    bool usesFile_ = false;
    bool fileIsFrame0_ = false;
};

StepResult PartialStep::Run() {
    // A set given back through retiredWaveSet is released and recycled before anything else, even
    // on a run that then stops.
    if (WaveSet* retired = playback_.retiredWaveSet.exchange(nullptr); retired != nullptr) {
        ReleaseWaveSet(*retired);
        engine_.freeWaveSets.InsertFront(&retired->freeLink);
    }

    if (!CopyInputs(engine_, partial_, in_)) return StepResult::Stop;

    // A nonzero carrierMode uses the sound file, and 0.5 puts that file in carrier frame 0.
    usesFile_ = in_.carrierMode != 0.0f;
    if (usesFile_) {
        // The path is read between two busy checks and then read a second time. A busy flag on
        // either check, or a second read that differs, means a concurrent write, and the run
        // stops.
        if (partial_.wavePathBusy != 0) return StepResult::Stop;
        ReadPath(partial_, path_);
        FullFence();
        if (partial_.wavePathBusy != 0) return StepResult::Stop;
        FullFence();
        if (!PathStillEquals(partial_, path_)) return StepResult::Stop;
    }
    fileIsFrame0_ = in_.carrierMode == 0.5f;

    Work work;
    WaveSet* carrier = playback_.carrierWaveSet;
    WaveSet* modulator = playback_.modulatorWaveSet;
    // A missing set is built with frame 0 and every enabled frame marked, the carrier first.
    // reloadFile stays false, so a used file is loaded once a later Compare finds soundFile null.
    if (carrier == nullptr || modulator == nullptr) {
        work.marks[0] = true;
        for (int f = 1; f < kFrameCount; ++f) work.marks[f] = FrameActive(f);
        BuildAndPublish(carrier == nullptr ? Kind::Carrier : Kind::Modulator, work);
        return StepResult::Stop;
    }
    // Inputs unchanged since the last compare: this partial needs nothing, so the step goes on to
    // the next partial.
    if (in_.revision == static_cast<std::uint32_t>(engine_.appliedWaveRevision[index_])) return StepResult::Next;
    engine_.appliedWaveRevision[index_] = static_cast<std::int32_t>(in_.revision);
    Compare(work);
    if (work.askCarrier) {
        BuildAndPublish(Kind::Carrier, work);
        return StepResult::Stop;
    }
    if (work.askModulator) {
        BuildAndPublish(Kind::Modulator, work);
        return StepResult::Stop;
    }
    return StepResult::Next;
}

void PartialStep::Compare(Work& work) {
    const WaveSet& carrier = *playback_.carrierWaveSet;
    const WaveSet& modulator = *playback_.modulatorWaveSet;

    // A used file with no record yet, or a record of another path, asks for a carrier set that
    // reloads it.
    if (usesFile_) {
        if (carrier.soundFile == nullptr) {
            work.askCarrier = work.reloadFile = true;
        } else if (!FileMatches(carrier.soundFile)) {
            engine_.appliedWaveRevision[index_] -= 1;
            work.askCarrier = work.reloadFile = true;
        }
    } else if (carrier.soundFile != nullptr) {
        work.askCarrier = true;
    }

    for (int f = 0; f < kFrameCount; ++f) {
        // Carrier test; it keeps marking frames once a carrier set is asked for.
        if (!(work.askModulator && !work.askCarrier)) {
            const bool active = f == 0 || (f == 1 && fileIsFrame0_) || FrameActive(f);
            const WaveRecord* entry = carrier.frames[f];
            if (!active) {
                // An inactive frame should repeat the previous frame's entry, and anything else
                // needs a new set. f - 1 is valid because frame 0 is always active.
                if (entry != nullptr && entry != carrier.frames[f - 1]) {
                    work.askCarrier = true;
                    continue;
                }
            } else if (entry == nullptr) {
                work.askCarrier = true;
                work.marks[f] = true;
                continue;
            } else if (f == 0 && fileIsFrame0_) {
                // The file frame must hold a record of this path, and the six playback values must
                // equal those last applied.
                if (!FileMatches(entry) ||
                    !std::equal(std::begin(in_.filePlay), std::end(in_.filePlay), playback_.appliedFilePlay)) {
                    Mismatch(work, f, Kind::Carrier);
                    continue;
                }
            } else if (fileIsFrame0_) {
                // In file mode each later active frame shares frame 0's record and follows frame 0
                // when that is being rebuilt.
                if (entry != carrier.frames[0] || (work.askCarrier && work.marks[0])) {
                    Mismatch(work, f, Kind::Carrier);
                    continue;
                }
            } else if (!KeyMatchesRecord(FrameKey(in_, f, Kind::Carrier), *entry)) {
                Mismatch(work, f, Kind::Carrier);
                continue;
            }
        }

        // Modulator test, only while no carrier set is asked for.
        if (work.askCarrier) continue;
        const bool active = f == 0 || FrameActive(f);
        const WaveRecord* entry = modulator.frames[f];
        if (!active) {
            if (entry != nullptr && entry != modulator.frames[f - 1]) work.askModulator = true;
        } else if (entry == nullptr) {
            work.askModulator = true;
            work.marks[f] = true;
        } else if (!KeyMatchesRecord(FrameKey(in_, f, Kind::Modulator), *entry)) {
            Mismatch(work, f, Kind::Modulator);
        }
    }
}

bool PartialStep::BuildAndPublish(Kind kind, const Work& work) {
    const KindTraits traits = TraitsOf(kind);
    const bool isCarrier = kind == Kind::Carrier;

    WaveSet* set = nullptr;
    // A set from the free list is reused, and a new one is made only when the list is empty; when
    // memory is short, nothing is published.
    if (!engine_.freeWaveSets.IsEmpty()) {
        set = engine_.freeWaveSets.next->OwnerAs<WaveSet>();
        set->freeLink.Unlink();
    } else {
        set = new (std::nothrow) WaveSet();
        if (set == nullptr) return false;
    }
    set->SetGeometry(in_.geometry.bitDepth, in_.geometry.sizeExponent, traits.offset, traits.peak);

    // Each stored pointer takes its own users reference, so ReleaseWaveSet can give back every
    // non-null slot once.
    auto take = [](WaveRecord* record) {
        ++record->users;
        return record;
    };
    const SndFileFunctions& files = SoundFileFunctions();

    // Unmarked entries of the playing set that are still active are shared with the new set;
    // inactive slots stay null here and are filled below.
    if (const WaveSet* current = isCarrier ? playback_.carrierWaveSet : playback_.modulatorWaveSet) {
        if (isCarrier && usesFile_ && !work.reloadFile && current->soundFile != nullptr) {
            set->soundFile = take(current->soundFile);
        }
        for (int f = 0; f < kFrameCount; ++f) {
            if (work.marks[f] || current->frames[f] == nullptr) continue;
            if (f == 0 || (f == 1 && isCarrier && fileIsFrame0_) || FrameActive(f)) {
                set->frames[f] = take(current->frames[f]);
            }
        }
    }
    // LoadSoundFile returns a new reference, to the silent default record when the file cannot be
    // read.
    if (work.reloadFile) set->soundFile = LoadSoundFile(engine_.waveRecordList, files, path_.text);

    const float sampleRate = engine_.workerSampleRate.load();
    for (int f = 0; f < kFrameCount; ++f) {
        WaveRecord*& entry = set->frames[f];
        if (!work.marks[f]) {
            // Inactive frames play the table of the last frame before them.
            if (entry == nullptr && f > 0 && set->frames[f - 1] != nullptr) entry = take(set->frames[f - 1]);
        } else if (isCarrier && fileIsFrame0_) {
            if (f == 0) {
                entry = LoadSoundFile(engine_.waveRecordList, files, path_.text);
            } else if (set->frames[0] != nullptr) {
                entry = take(set->frames[0]);
            }
        } else {
            // Null when memory is short; Compare then finds the empty active slot and asks for
            // another set.
            entry = FindOrMakeWaveTable(engine_.waveRecordList, FrameKey(in_, f, kind), sampleRate);
        }
    }
    // The set's rate and trough come from frame 0's record and are left unchanged when frame 0 is
    // empty.
    if (const WaveRecord* first = set->frames[0]) {
        set->sampleRate = first->sampleRate;
        set->troughIndex = first->troughIndex;
    }

    // The kind flags come first, then the set, then ready, request and attention, each store
    // fenced from the next. A thread that sees ready also sees the set and its flags.
    playback_.newWaveSetIsCarrier = isCarrier ? 1 : 0;
    playback_.newWaveSetIsModulator = isCarrier ? 0 : 1;
    playback_.newWaveSet.store(set);
    FullFence();
    playback_.newWaveSetReady.store(1);
    FullFence();
    engine_.partialWaveRequest.store(1);
    FullFence();
    engine_.renderAttention.store(1);
    FullFence();
    return true;
}

}  // namespace

// With no timbre choice the defaults apply: bit depth 0.4 gives index 4 (12 bits) and oversample
// 0.5 gives 3 octaves, so the exponent is 15. The sum is capped at 16, e.g. for 24 bits + 6
// octaves.
WaveGeometry ChooseWaveGeometry(float timbreBitDepth, float timbreOversample, float defaultBitDepth,
                                float defaultOversample) {
    WaveGeometry g;
    g.bitDepth = timbreBitDepth > 0.0f ? TableEntry(kTimbreBitDepths, 12, timbreBitDepth, 11)
                                       : TableEntry(kDefaultBitDepths, 11, defaultBitDepth, 10);
    const std::int32_t octaves = timbreOversample > 0.0f ? TableEntry(kTimbreOctaves, 8, timbreOversample, 7)
                                                         : TableEntry(kDefaultOctaves, 7, defaultOversample, 6);
    g.sizeExponent = std::min(g.bitDepth + octaves, kLargestSizeExponent);
    return g;
}

bool RunWaveTableJob(COrvanelWorker& engine) {
    FullFence();
    // handled takes the request count at the start, so a request made during the run leaves the
    // two counts apart.
    engine.waveJob.handled.store(engine.waveJob.requested.load());

    bool stop = false;
    // A set still waiting for the audio thread in any partial stops the whole run, so only one new
    // set is in flight.
    for (const Partial& partial : engine.timbre.partials) {
        if (partial.playback.newWaveSetReady.load() != 0) stop = true;
    }
    if (!stop) {
        // About 40 KB: kept off the stack of the worker thread.
        std::unique_ptr<PartialInputs> inputs(new (std::nothrow) PartialInputs());
        stop = inputs == nullptr;
        for (int p = 0; p < kPartialCount && !stop; ++p) {
            stop = PartialStep(engine, p, *inputs).Run() == StepResult::Stop;
        }
    }
    // A stopped run leaves handled one below the count it copied, so the job is not counted as
    // handled.
    if (stop) engine.waveJob.handled.fetch_sub(1);
    return true;
}

// Every set slot of each partial is released onto the free list before the list is freed. All
// records are freed last, since releasing a set still touches the records it holds.
void ReleaseWaveResources(COrvanelWorker& engine) {
    for (Partial& partial : engine.timbre.partials) {
        SamplePlayback& playback = partial.playback;
        ReleaseHandedOutFile(partial, static_cast<std::int32_t>(engine.workerSampleRate.load()));
        WaveSet* sets[4] = {playback.newWaveSet.exchange(nullptr), playback.retiredWaveSet.exchange(nullptr),
                            playback.carrierWaveSet, playback.modulatorWaveSet};
        playback.carrierWaveSet = nullptr;
        playback.modulatorWaveSet = nullptr;
        for (WaveSet* set : sets) {
            if (set == nullptr) continue;
            ReleaseWaveSet(*set);
            engine.freeWaveSets.InsertFront(&set->freeLink);
        }
    }
    FreeWaveSetList(engine.freeWaveSets);
    engine.waveRecordList.FreeAll();
}

}  // namespace Orvanel
