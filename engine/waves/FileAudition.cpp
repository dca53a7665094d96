#include "waves/FileAudition.h"

#include <atomic>
#include <cstring>

#include "api/COrvanelWorker.h"
#include "render/Audition.h"
#include "voices/Pitch.h"
#include "waves/SoundFileReader.h"
#include "worker/EngineJobs.h"

namespace Orvanel {

namespace {

void FullFence() { std::atomic_thread_fence(std::memory_order_seq_cst); }

// The audition path read byte by byte (the caller's thread may be writing it;
// the busy byte and the second comparison catch that).
void ReadAuditionPath(const OverallSettings& o, char (&copy)[kTextBytes])
{
    auto& source = const_cast<char(&)[kTextBytes]>(o.auditionPath);
    std::size_t i = 0;
    for (; i + 1 < kTextBytes; ++i) {
        const char c = std::atomic_ref<char>(source[i]).load(std::memory_order_relaxed);
        copy[i] = c;
        if (c == 0) break;
    }
    copy[i] = 0;
}

}  // namespace

std::uint64_t AuditionIncrement(float fileRate, float engineRate) noexcept
{
    if (fileRate == 0.0f || engineRate == 0.0f) return std::uint64_t{1} << 32;
    return static_cast<std::uint64_t>(fileRate * 4294967296.0f / engineRate + 0.5f);
}

bool RunAuditionJob(COrvanelWorker& e)
{
    AuditionState& a = e.auditionBlock;
    FullFence();
    e.audition.handled.store(e.audition.requested.load());
    if (a.active.load() != 0) {
        // Fade the playing file out first; the job runs again at the next poll.
        e.audition.handled.fetch_sub(1);
        a.mute.store(1);
        return true;
    }
    if (WaveRecord* finished = a.finishedRecord.exchange(nullptr); finished != nullptr)
        ReleaseWaveRecord(finished);
    a.mute.store(0);

    const OverallSettings& o = *e.overallSettings;
    char path[kTextBytes];
    if (o.auditionPathBusy.load() != 0) {
        e.audition.handled.fetch_sub(1);
        return true;
    }
    ReadAuditionPath(o, path);
    FullFence();
    if (o.auditionPathBusy.load() != 0) {
        e.audition.handled.fetch_sub(1);
        return true;
    }
    FullFence();
    char again[kTextBytes];
    ReadAuditionPath(o, again);
    if (std::strcmp(path, again) != 0) {
        e.audition.handled.fetch_sub(1);
        return true;
    }
    if (path[0] == 0) return true;

    WaveRecord* record = LoadSoundFile(e.waveRecordList, SoundFileFunctions(), path);
    if (record == nullptr) return true;
    if (e.audition.requested.load() != e.audition.handled.load() || a.mute.load() != 0) {
        // A newer path arrived meanwhile: this one is released by the next run.
        a.finishedRecord.store(record);
        return true;
    }
    a.record = record;
    a.position = 0;
    a.increment = AuditionIncrement(record->sampleRate, e.workerSampleRate.load());
    a.interpolation = &KernelForIncrement(a.increment, false);
    const float gain = PanLeft(0.5f) * o.auditionGain * e.timbre.volumeGain;
    a.fadeIncrement = 0.0f;
    a.fadeTarget = gain;
    a.fadeGain = gain;   // full level at once: a file starts without a fade-in
    FullFence();
    a.active.store(1);
    FullFence();
    e.renderAttention.store(1);
    FullFence();
    return true;
}

void ReleaseAuditionRecords(COrvanelWorker& e)
{
    AuditionState& a = e.auditionBlock;
    a.active.store(0);
    if (WaveRecord* r = a.finishedRecord.exchange(nullptr); r != nullptr) ReleaseWaveRecord(r);
    if (a.record != nullptr) {
        ReleaseWaveRecord(a.record);
        a.record = nullptr;
    }
}

}  // namespace Orvanel
