/*
 * Measures the frequency and the amplitude of tones in rendered samples using FFTW's
 * single-precision real FFT. PeakFrequency applies a Hann window, pads the input to eight times
 * its length, takes the strongest bin inside a band and refines it by a parabola through the log
 * magnitudes. ToneAmplitude applies a five-term flat-top window without padding, searches four
 * bins either side of the expected frequency and scales the peak by the window sum. Both go
 * through Magnitudes for the spectrum and LargestBin for the search.
 */
#include "support/Spectrum.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace Orvanel::TestSupport {

namespace {

constexpr double kPi = 3.14159265358979323846;

// |X[k]| of the real FFT of `input` (length n, already windowed and padded).
std::vector<double> Magnitudes(std::vector<float>& input)
{
    const int n = static_cast<int>(input.size());
    std::vector<fftwf_complex> output(static_cast<std::size_t>(n / 2 + 1));
    // The plan is made and destroyed on every call; FFTW_ESTIMATE plans without trial runs, and
    // the planner needs a non-const input pointer, which is why the vector is taken by reference.
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, input.data(), output.data(), FFTW_ESTIMATE);
    fftwf_execute(plan);
    fftwf_destroy_plan(plan);
    // A real transform of n samples yields n/2+1 complex bins, from 0 up to the Nyquist bin.
    std::vector<double> magnitudes(output.size());
    for (std::size_t k = 0; k < output.size(); ++k)
        magnitudes[k] = std::hypot(static_cast<double>(output[k][0]), static_cast<double>(output[k][1]));
    return magnitudes;
}

std::size_t LargestBin(const std::vector<double>& m, std::size_t first, std::size_t last)
{
    // Clamps the upper bound to the last bin; on ties the lowest bin wins, since only a strictly
    // larger value replaces it.
    last = std::min(last, m.size() - 1);
    std::size_t best = first;
    for (std::size_t k = first; k <= last; ++k)
        if (m[k] > m[best])
            best = k;
    return best;
}

}  // namespace

double PeakFrequency(const float* samples, std::size_t count, double rate, double low, double high)
{
    // Eight-fold zero padding narrows the bin spacing: 4096 samples at 48000 Hz become 32768
    // points, so a bin is about 1.46 Hz instead of 11.7 Hz.
    const std::size_t padded = count * 8;
    std::vector<float> input(padded, 0.0f);
    for (std::size_t i = 0; i < count; ++i)
        input[i] = samples[i] * static_cast<float>(0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) /
                                                                         static_cast<double>(count)));
    const std::vector<double> m = Magnitudes(input);
    const double binHz = rate / static_cast<double>(padded);
    const std::size_t k = LargestBin(m, static_cast<std::size_t>(low / binHz), static_cast<std::size_t>(high / binHz));
    // A peak at bin 0 or at the last bin lacks a neighbour on one side, so its bin frequency is
    // returned without interpolation.
    if (k == 0 || k + 1 >= m.size())
        return static_cast<double>(k) * binHz;
    const double a = std::log(m[k - 1]), b = std::log(m[k]), c = std::log(m[k + 1]);
    // The vertex of the parabola through the three log magnitudes; when the two neighbours are
    // equal the offset is 0, and with the centre bin largest it stays within half a bin.
    const double offset = 0.5 * (a - c) / (a - 2.0 * b + c);
    return (static_cast<double>(k) + offset) * binHz;
}

double ToneAmplitude(const float* samples, std::size_t count, double rate, double frequency)
{
    // Cosine coefficients of the flat-top window, with alternating signs on the odd terms.
    static const double kFlatTop[] = {0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368};
    std::vector<float> input(count);
    double windowSum = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double x = 2.0 * kPi * static_cast<double>(i) / static_cast<double>(count);
        const double w = kFlatTop[0] - kFlatTop[1] * std::cos(x) + kFlatTop[2] * std::cos(2 * x) -
                         kFlatTop[3] * std::cos(3 * x) + kFlatTop[4] * std::cos(4 * x);
        windowSum += w;
        input[i] = static_cast<float>(samples[i] * w);
    }
    const std::vector<double> m = Magnitudes(input);
    const double binHz = rate / static_cast<double>(count);
    // Rounds to the nearest bin: 48000 samples at 48000 Hz give 1 Hz bins, so 440 Hz searches bins
    // 436 to 444.
    const auto centre = static_cast<std::size_t>(frequency / binHz + 0.5);
    const std::size_t k = LargestBin(m, centre > 4 ? centre - 4 : 0, centre + 4);
    // A sinusoid of peak A gives a bin magnitude of about A times the window sum over two, so
    // doubling and dividing by the sum recovers A.
    return 2.0 * m[k] / windowSum;
}

}  // namespace Orvanel::TestSupport
