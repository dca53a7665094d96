#pragma once
// Spectral measurements of rendered sound for the engine's tests (FFTW3,
// single precision).

#include <cstddef>

namespace Orvanel::TestSupport {

// Frequency in Hz of the strongest component between `low` and `high` Hz:
// Hann window, zero-padded eight times, parabolic interpolation of the log
// magnitudes around the peak bin.
double PeakFrequency(const float* samples, std::size_t count, double rate, double low, double high);

// Amplitude (peak) of the sinusoid nearest `frequency` Hz: flat-top window, so
// the largest bin within four bins of it reads the amplitude within 0.1 %.
double ToneAmplitude(const float* samples, std::size_t count, double rate, double frequency);

}  // namespace Orvanel::TestSupport
