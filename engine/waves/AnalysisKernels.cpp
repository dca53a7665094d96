/*
 * Implements the analysis kernels over an interleaved float view. MixToMono builds one float per
 * frame, and DetectPitch and AnalyseHarmonics read that signal through MonoSource, either from a
 * mono buffer the caller passes or from one mixed and owned for the call. DetectPitch picks a
 * window start from a fraction of the file, builds a level-normalised squared-difference curve
 * over lags and searches it with a rising threshold. AnalyseHarmonics takes a frequency, resamples
 * one period to a whole number of points and correlates it with the harmonic sinusoids. Both
 * allocate their working buffers on each call.
 */
#include "waves/AnalysisKernels.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <vector>

namespace Orvanel {

namespace {

// The caller's mono signal, or one made here and freed with this object.
class MonoSource {
public:
    // With a caller buffer nothing is allocated and the caller keeps ownership; otherwise the
    // mix-down's level is discarded, and Data() is null if that allocation failed.
    MonoSource(const AudioView& view, const float* mono)
    {
        if (mono != nullptr) {
            data_ = mono;
            return;
        }
        float level = 0.0f;
        owned_ = MixToMono(view, level);
        data_ = owned_.get();
    }
    const float* Data() const { return data_; }

private:
    // Set only when this object made the mix-down, and freed with it, so a pointer from Data()
    // must not outlive the source.
    std::unique_ptr<float[]> owned_;
    const float* data_ = nullptr;
};

}  // namespace

std::unique_ptr<float[]> MixToMono(const AudioView& view, float& level)
{
    level = 0.0f;
    const std::int64_t frames = std::max<std::int64_t>(view.frames, 0);
    // One float beyond the frames is allocated, so even a view of 0 frames yields a non-null
    // buffer.
    std::unique_ptr<float[]> mono(new (std::nothrow) float[static_cast<std::size_t>(frames) + 1]);
    if (mono == nullptr) return nullptr;
    // A channel count of 0 or below takes no branch and stores 0 for every frame.
    const int c = view.channels;
    // Level stays 0 unless the frames span a non-zero range; e.g. samples from -0.2 to 0.6 give
    // level 0.4, while a constant signal or zero frames give 0.
    float largest = -1.0f, smallest = 1.0f;
    for (std::int64_t f = 0; f < frames; ++f) {
        float v = 0.0f;
        if (c == 1) {
            v = view.samples[f];
        } else if (c == 2) {
            v = (view.samples[2 * f] + view.samples[2 * f + 1]) * 0.5f;
        } else if (c > 2) {
            float sum = 0.0f;
            for (int k = 0; k < c; ++k) sum += view.samples[f * c + k];
            v = sum * (1.0f / static_cast<float>(c));
        }
        mono[static_cast<std::size_t>(f)] = v;
        largest = std::max(largest, v);
        smallest = std::min(smallest, v);
    }
    if (largest > smallest) level = (largest - smallest) * 0.5f;
    return mono;
}

float DetectPitch(const AudioView& view, float lowestHz, float highestHz, float windowHz, float& aperiodicity,
                  float& position, const float* monoIn)
{
    aperiodicity = 1.0f;
    if (view.samples == nullptr || view.channels <= 0 || view.rate <= 0) return kNoPitchFrequency;
    const std::int32_t window = static_cast<std::int32_t>(windowHz);
    const std::int32_t lowest = static_cast<std::int32_t>(lowestHz);
    const std::int32_t highest = static_cast<std::int32_t>(highestHz);
    // A search bound below 1 Hz would divide by zero: no pitch.
    if (window <= 0 || lowest <= 0 || highest <= 0) return kNoPitchFrequency;
    // Lags in frames: at rate 48000 with windowHz 50, lowestHz 40 and highestHz 1000, this gives W
    // 960, maxLag 1200, minLag 48, L 1201 and needed 2164 frames.
    const std::int64_t W = view.rate / window;
    const std::int64_t maxLag = view.rate / lowest;
    const std::int64_t minLag = view.rate / highest;
    const std::int64_t L = maxLag + 1;
    const std::int64_t needed = W + 2 + L + 1;
    const std::int64_t frames = view.frames;
    if (frames < needed) return kNoPitchFrequency;
    // The window is pulled back to end inside the file and kept at frame 2 or later, and the
    // adjusted fraction is written back for the caller.
    std::int64_t start = static_cast<std::int64_t>(static_cast<double>(frames) * position);
    if (start + needed > frames) {
        start = frames - needed;
        position = static_cast<float>(static_cast<double>(start) / static_cast<double>(frames));
    }
    if (start < 2) {
        start = 2;
        position = static_cast<float>(2.0 / static_cast<double>(frames));
    }

    MonoSource mono(view, monoIn);
    if (mono.Data() == nullptr) return kNoPitchFrequency;
    const float* x = mono.Data() + start;
    // C maps the span of the window plus the largest lag onto 2, so the differences do not depend
    // on the signal's level.
    const auto [low, high] = std::minmax_element(x, x + W + L + 1);
    if (*low == *high) return kNoPitchFrequency;
    const float C = 2.0f / (*high - *low);

    std::vector<float> d(static_cast<std::size_t>(L + 1)), e(static_cast<std::size_t>(L + 1));
    // Lags 0..2 get a normalised value of exactly 1, above every threshold tried, so they are
    // never picked; this also gives the refinement a lag-1 neighbour.
    d[0] = d[1] = d[2] = 1.0f;
    for (std::int64_t tau = 3; tau <= L; ++tau) {
        float sum = 0.0f;
        for (std::int64_t j = 0; j <= W; ++j) {
            const float diff = (x[j + tau] - x[j]) * C;
            sum += diff * diff;
        }
        d[static_cast<std::size_t>(tau)] = sum;
    }
    float running = 0.0f;
    // e[k] is d[k] divided by the mean of d[0..k], so a lag whose difference is small next to the
    // shorter lags scores near 0.
    for (std::int64_t k = 0; k <= L; ++k) {
        running += d[static_cast<std::size_t>(k)];
        e[static_cast<std::size_t>(k)] = running != 0.0f ? static_cast<float>(k + 1) * d[static_cast<std::size_t>(k)] / running : 0.0f;
    }
    // A total of 3 means every lag from 3 on gave a zero difference, and only the fixed first
    // three contributed.
    if (running == 3.0f) return kNoPitchFrequency;

    auto D = [&](std::int64_t k) { return d[static_cast<std::size_t>(k)]; };
    auto E = [&](std::int64_t k) { return e[static_cast<std::size_t>(k)]; };
    // Thresholds 0.01 to 0.20 are tried in turn. The first lag below the current threshold,
    // between minLag and maxLag-2, is taken.
    float threshold = 0.01f;
    for (int step = 0; step < 20; ++step, threshold += 0.01f) {
        std::int64_t tau = std::max<std::int64_t>(minLag, 0);
        while (tau < maxLag - 1 && !(E(tau) < threshold)) ++tau;
        if (!(tau < maxLag - 1)) continue;
        if (tau == minLag) return kNoPitchFrequency;
        while (tau + 1 <= maxLag && E(tau) > E(tau + 1)) ++tau;
        const float dm = D(tau - 1), d0 = D(tau), dp = D(tau + 1);
        // This is a parabola through (tau-1, dm), (tau, d0), (tau+1, dp), where h is half the
        // slope and a the curvature. For example, dm 0.3, d0 0.1 and dp 0.2 give h -0.05, a 0.15
        // and a vertex at tau + 0.1667.
        const float h = (dp - dm) / 2.0f;
        const float a = dm + h - d0;
        // Equal neighbours, or three on a line (no parabola): the lag itself.
        if ((dm == d0 && d0 == dp) || a == 0.0f) {
            aperiodicity = d0;
            return static_cast<float>(view.rate) / static_cast<float>(tau);
        }
        const float refined = static_cast<float>(tau) - h / (2.0f * a);
        const float offset = refined - static_cast<float>(tau);
        // v is the parabola's value at its vertex. Scaled by E/d0, it becomes the normalised value
        // there, which is clamped at 0 and reported as the aperiodicity.
        const float v = (offset * a + h) * offset + d0;
        float ap = d0 != 0.0f ? E(tau) / d0 * v : v;
        aperiodicity = ap < 0.0f ? 0.0f : ap;
        return static_cast<float>(view.rate) / refined;
    }
    return kNoPitchFrequency;
}

void AnalyseHarmonics(const AudioView& view, float position, float frequency, int count, float* amplitudes,
                      const float* monoIn, float& level)
{
    for (int h = 0; h < count; ++h) amplitudes[h] = 0.0f;
    level = 0.0f;
    if (view.samples == nullptr || view.channels <= 0 || view.rate <= 0 || !(frequency > 0.0f)) return;
    // P is the period in frames and n is P rounded up: 48000 Hz at 440 Hz gives P 109.09 and n
    // 110.
    const double P = static_cast<double>(view.rate) / static_cast<double>(frequency);
    const auto n = static_cast<std::int64_t>(std::ceil(P));
    if (n < 1) return;
    const std::int64_t start =
        std::max<std::int64_t>(static_cast<std::int64_t>(static_cast<double>(view.frames) * position), 2);
    // The resampling reads up to frame start + n + 8.
    if (view.frames <= start + n + 8) return;

    MonoSource monoSource(view, monoIn);
    const float* mono = monoSource.Data();
    if (mono == nullptr) return;
    // s[1..n] holds one period resampled to n points; s[0] and s[n+1..n+6] are its neighbours
    // outside the period.
    std::vector<double> s(static_cast<std::size_t>(n + 7));
    for (std::int64_t i = 0; i <= n + 6; ++i) {
        // Point i lies (i-1)*P/n frames on; Catmull-Rom interpolates between p[1] and p[2], so the
        // value sits at frame start + 1 + u.
        const double u = static_cast<double>(i - 1) * P / static_cast<double>(n);
        const double w = std::floor(u);
        const double t = u - w;
        const float* p = mono + start + static_cast<std::int64_t>(w);
        const double t2 = t * t, t3 = t2 * t;
        s[static_cast<std::size_t>(i)] = p[0] * (-0.5 * t + t2 - 0.5 * t3) + p[1] * (1.0 - 2.5 * t2 + 1.5 * t3) +
                                         p[2] * (0.5 * t + 2.0 * t2 - 1.5 * t3) + p[3] * (-0.5 * t2 + 0.5 * t3);
    }
    const auto [low, high] = std::minmax_element(s.begin(), s.end());
    level = static_cast<float>((*high - *low) * 0.5);

    // g is half the step between the first point and the point one period later. The added half
    // cosine (+g at s[1], -g at s[n+1]) moves both ends to their mean, so the period wraps without
    // a jump.
    const double g = (s[static_cast<std::size_t>(n + 1)] - s[1]) * 0.5;
    for (std::int64_t k = 0; k <= n + 2; ++k)
        s[static_cast<std::size_t>(k)] += g * std::cos(static_cast<double>(k - 1) * std::numbers::pi / static_cast<double>(n));

    double peak = 0.0;
    std::vector<double> amp(static_cast<std::size_t>(count));
    // Each harmonic h is one DFT bin over s[1..n]; the magnitudes are then divided by the largest.
    for (int h = 1; h <= count; ++h) {
        double re = 0.0, im = 0.0;
        for (std::int64_t m = 1; m <= n; ++m) {
            const double angle = 2.0 * std::numbers::pi * h * static_cast<double>(m - 1) / static_cast<double>(n);
            re += s[static_cast<std::size_t>(m)] * std::cos(angle);
            im += s[static_cast<std::size_t>(m)] * std::sin(angle);
        }
        amp[static_cast<std::size_t>(h - 1)] = std::sqrt(re * re + im * im);
        peak = std::max(peak, amp[static_cast<std::size_t>(h - 1)]);
    }
    for (int h = 0; h < count; ++h) {
        double a = amp[static_cast<std::size_t>(h)];
        if (peak > 0.0) a /= peak;
        // The fundamental's entry is kept even when tiny.
        if (h >= 1 && a < 0.000125) a = 0.0;
        amplitudes[h] = static_cast<float>(a);
    }
}

}  // namespace Orvanel
