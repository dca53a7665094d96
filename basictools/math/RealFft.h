#pragma once
// A prepared real-to-complex FFT of a power-of-two size (FFTW, single precision).
// The holder owns its plans and aligned buffers and frees them itself. The forward
// transform is unscaled; the inverse is divided by the number of points, so forward
// then inverse gives the input back.
//
// Threads: SetSize plans under a process-wide lock (FFTW's planner is not thread-safe);
// one holder is used by one thread at a time. Forward and Inverse neither allocate nor lock.

#include <complex>
#include <cstddef>
#include <cstdint>

namespace Zentara {

class RealFft {
public:
    RealFft() = default;
    ~RealFft();
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;
    RealFft(RealFft&& other) noexcept;
    RealFft& operator=(RealFft&& other) noexcept;

    // Prepares the transform for the largest power of two not above `points` (2 at least).
    // The same size twice prepares once. Below 2 releases everything (size 0). False,
    // with size 0, when the buffers or the plans cannot be made.
    bool SetSize(std::size_t points);

    std::size_t GetSize() const { return mSize; }
    // log2 of the size; 0 when not prepared.
    std::uint32_t GetOrder() const { return mOrder; }
    std::size_t GetBinCount() const { return mSize == 0 ? 0 : mSize / 2 + 1; }

    // `input`: size real samples; `output`: size / 2 + 1 bins from DC to Nyquist.
    // False when not prepared.
    bool Forward(const float* input, std::complex<float>* output);
    // `input`: size / 2 + 1 bins (imaginary parts of DC and Nyquist ignored);
    // `output`: size real samples, divided by the size.
    bool Inverse(const std::complex<float>* input, float* output);

private:
    void Release() noexcept;

    std::size_t mSize = 0;
    std::uint32_t mOrder = 0;
    void* mForwardPlan = nullptr;   // fftwf_plan
    void* mInversePlan = nullptr;   // fftwf_plan
    float* mReal = nullptr;         // size floats, fftwf_malloc
    void* mComplex = nullptr;       // size / 2 + 1 fftwf_complex, fftwf_malloc
};

}  // namespace Zentara
