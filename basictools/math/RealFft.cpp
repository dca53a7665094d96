/*
 * Wraps FFTW single-precision real transforms of one power-of-two size. SetSize rounds the point
 * count down to a power of two, allocates FFTW-aligned real and complex buffers, and plans both
 * directions over them under one process-wide mutex. Release undoes this under the same mutex.
 * Forward and Inverse copy the caller's data into those buffers, run the prepared plan and copy
 * the result out. Moves hand the plans and buffers over and leave the source empty.
 */
#include "basictools/math/RealFft.h"

#include <fftw3.h>

#include <algorithm>
#include <mutex>
#include <utility>

namespace Zentara {

namespace {

// One mutex for all holders, created on first call, so plan creation and destruction in different
// holders never overlap.
std::mutex& PlannerMutex()
{
    static std::mutex m;
    return m;
}

}  // namespace

RealFft::~RealFft()
{
    Release();
}

// Leaves `other` at size 0 with null plans, so its Forward and Inverse return false and its
// destructor finds no plan to destroy.
RealFft::RealFft(RealFft&& other) noexcept
    : mSize(std::exchange(other.mSize, 0)),
      mOrder(std::exchange(other.mOrder, 0)),
      mForwardPlan(std::exchange(other.mForwardPlan, nullptr)),
      mInversePlan(std::exchange(other.mInversePlan, nullptr)),
      mReal(std::exchange(other.mReal, nullptr)),
      mComplex(std::exchange(other.mComplex, nullptr))
{
}

RealFft& RealFft::operator=(RealFft&& other) noexcept
{
    // Without this guard, a self-move would free the buffers and then store the emptied fields
    // back into this holder.
    if (this != &other) {
        Release();
        mSize = std::exchange(other.mSize, 0);
        mOrder = std::exchange(other.mOrder, 0);
        mForwardPlan = std::exchange(other.mForwardPlan, nullptr);
        mInversePlan = std::exchange(other.mInversePlan, nullptr);
        mReal = std::exchange(other.mReal, nullptr);
        mComplex = std::exchange(other.mComplex, nullptr);
    }
    return *this;
}

void RealFft::Release() noexcept
{
    std::lock_guard<std::mutex> lock(PlannerMutex());
    if (mForwardPlan)
        fftwf_destroy_plan(static_cast<fftwf_plan>(mForwardPlan));
    if (mInversePlan)
        fftwf_destroy_plan(static_cast<fftwf_plan>(mInversePlan));
    fftwf_free(mReal);
    fftwf_free(mComplex);
    mForwardPlan = mInversePlan = nullptr;
    mReal = nullptr;
    mComplex = nullptr;
    mSize = 0;
    mOrder = 0;
}

bool RealFft::SetSize(std::size_t points)
{
    std::uint32_t order = 0;
    // Finds the largest order with 2^order <= points, capped at 30. For 1000 points the loop stops
    // at order 9, giving a size of 512.
    while (order < 30 && (std::size_t{1} << (order + 1)) <= points)
        ++order;
    const std::size_t size = points < 2 ? 0 : std::size_t{1} << order;
    // The same size, already planned, keeps the current plans. A request below 2 on an empty
    // holder returns false without touching anything.
    if (size == mSize && (size == 0 || mForwardPlan))
        return size != 0;
    Release();
    if (size == 0)
        return false;

    const std::size_t bins = size / 2 + 1;
    mReal = static_cast<float*>(fftwf_malloc(sizeof(float) * size));
    mComplex = fftwf_malloc(sizeof(fftwf_complex) * bins);
    if (mReal && mComplex) {
        std::lock_guard<std::mutex> lock(PlannerMutex());
        auto* spectrum = static_cast<fftwf_complex*>(mComplex);
        // FFTW_ESTIMATE leaves the buffers untouched while planning.
        mForwardPlan = fftwf_plan_dft_r2c_1d(static_cast<int>(size), mReal, spectrum, FFTW_ESTIMATE);
        mInversePlan = fftwf_plan_dft_c2r_1d(static_cast<int>(size), spectrum, mReal, FFTW_ESTIMATE);
    }
    if (!mForwardPlan || !mInversePlan) {
        Release();
        return false;
    }
    // Size and order are set only once both plans exist, so any failed call leaves the holder
    // unprepared.
    mSize = size;
    mOrder = order;
    return true;
}

bool RealFft::Forward(const float* input, std::complex<float>* output)
{
    if (mSize == 0)
        return false;
    // The plans are bound to the internal buffers, so `input` must hold mSize samples and `output`
    // mSize / 2 + 1 bins; a size of 512 gives 257 bins.
    std::copy(input, input + mSize, mReal);
    fftwf_execute(static_cast<fftwf_plan>(mForwardPlan));
    const auto* spectrum = static_cast<const fftwf_complex*>(mComplex);
    for (std::size_t k = 0; k < mSize / 2 + 1; ++k)
        output[k] = {spectrum[k][0], spectrum[k][1]};
    return true;
}

bool RealFft::Inverse(const std::complex<float>* input, float* output)
{
    if (mSize == 0)
        return false;
    auto* spectrum = static_cast<fftwf_complex*>(mComplex);
    const std::size_t bins = mSize / 2 + 1;
    for (std::size_t k = 0; k < bins; ++k) {
        spectrum[k][0] = input[k].real();
        spectrum[k][1] = input[k].imag();
    }
    // The c2r transform overwrites its input; the copy above protects the caller's bins.
    spectrum[0][1] = 0.0f;
    spectrum[bins - 1][1] = 0.0f;
    fftwf_execute(static_cast<fftwf_plan>(mInversePlan));
    // FFTW's forward and inverse transforms together multiply by the size, so each sample is
    // multiplied by 1/size, for example 1/512.
    const float scale = 1.0f / static_cast<float>(mSize);
    for (std::size_t i = 0; i < mSize; ++i)
        output[i] = mReal[i] * scale;
    return true;
}

}  // namespace Zentara
