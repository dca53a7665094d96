#pragma once
// A real engine for renderer tests: made and deleted through the library's
// factory, driven through its interface, with helpers to render scores and to
// wait until the worker thread has delivered what the engine asked of it.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <thread>
#include <vector>

#include "api/COrvanelWorker.h"
#include "api/EngineLibrary.h"
#include "model/ChangeBits.h"

namespace Orvanel {

class RenderTestEngine {
public:
    RenderTestEngine() : engine_(static_cast<COrvanelWorker*>(CreateEngine(50))) {}
    ~RenderTestEngine() { DeleteEngine(engine_); }
    RenderTestEngine(const RenderTestEngine&) = delete;
    RenderTestEngine& operator=(const RenderTestEngine&) = delete;

    COrvanelWorker& operator*() const { return *engine_; }
    COrvanelWorker* operator->() const { return engine_; }
    bool Valid() const { return engine_ != nullptr; }

    void Set(const char* name, float value) { engine_->SetParameterValue(engine_->GetParameterIndex(name), value); }
    void Midi(std::initializer_list<std::uint8_t> bytes)
    {
        const std::vector<std::uint8_t> b(bytes);
        engine_->ProcessMidiEvent(static_cast<std::int32_t>(b.size()), b.data());
    }

    // Renders `frames` frames in blocks of `block`, appending to left and right.
    void Render(std::int32_t frames, std::int32_t block, std::vector<float>& left, std::vector<float>& right)
    {
        std::vector<float> l(static_cast<std::size_t>(block)), r(static_cast<std::size_t>(block));
        for (std::int32_t done = 0; done < frames; done += block) {
            const std::int32_t n = std::min(block, frames - done);
            engine_->Render(l.data(), r.data(), n);
            left.insert(left.end(), l.begin(), l.begin() + n);
            right.insert(right.end(), r.begin(), r.begin() + n);
        }
    }

    // Renders 32-frame blocks until the worker has delivered every wave set and
    // render configuration the engine asked for; false after five seconds.
    bool Settle()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        float l[32], r[32];
        int quiet = 0;
        while (std::chrono::steady_clock::now() < until) {
            engine_->Render(l, r, 32);
            ++settleBlocks_;
            quiet = Idle() ? quiet + 1 : 0;
            // The wave-table job may be building its next set between two checks.
            if (quiet >= 25)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    // 32-frame blocks rendered while settling: free-running clocks advance with them,
    // so engines compared sample by sample must have rendered alike before a note.
    std::int64_t SettleBlocks() const { return settleBlocks_; }

private:
    std::int64_t settleBlocks_ = 0;

    bool Idle() const
    {
        const COrvanelWorker& e = *engine_;
        if (e.waveJob.Wanted() || e.renderConfig.Wanted() || e.renderConfigWaiting.load() != 0 ||
            e.configReady.load() != 0 || e.partialWaveRequest.load() != 0 ||
            (e.pendingChangeBits.load() & ~ChangeBit::kReset) != 0)
            return false;
        for (const Partial& p : e.timbre.partials) {
            if (p.playback.newWaveSetReady.load() != 0)
                return false;
            if (p.audible != 0 && (p.playback.carrierWaveSet == nullptr || p.playback.modulatorWaveSet == nullptr))
                return false;
        }
        return true;
    }

    COrvanelWorker* engine_;
};

inline float PeakOf(const std::vector<float>& samples)
{
    float peak = 0.0f;
    for (float s : samples)
        peak = std::max(peak, std::abs(s));
    return peak;
}

}  // namespace Orvanel
