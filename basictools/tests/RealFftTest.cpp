/*
 * Checks the RealFft wrapper. SetSize rounds a point count down to a power of two and records its
 * order. Both transforms refuse to run until a size has been set. The forward transform is
 * unscaled and fills N/2+1 bins, and Inverse undoes it. A move hands the prepared size over and
 * leaves the source empty.
 */
#include "basictools/math/RealFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace Zentara {
namespace {

TEST(RealFftTest, SizesAreRoundedDownToPowersOfTwo)
{
    struct Case {
        std::size_t points;
        std::size_t size;
        std::uint32_t order;
    };
    // Worked cases: 1000 rounds down to 512 = 2^9, so the order is 9, and 3 rounds down to 2. Both
    // 1 and 0 give size 0 with order 0.
    const Case cases[] = {{1024, 1024, 10}, {1000, 512, 9}, {2, 2, 1}, {3, 2, 1}, {1, 0, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        RealFft fft;
        // SetSize returns true exactly when the rounded size is nonzero, so the counts 1 and 0
        // must report failure.
        EXPECT_EQ(fft.SetSize(c.points), c.size != 0);
        EXPECT_EQ(fft.GetSize(), c.size);
        EXPECT_EQ(fft.GetOrder(), c.order);
    }
}

TEST(RealFftTest, UnpreparedTransformsRefuse)
{
    RealFft fft;
    // The buffers would fit N=4 (three bins), but no size was set, so both directions must return
    // false.
    float in[4] = {};
    std::complex<float> out[3];
    EXPECT_FALSE(fft.Forward(in, out));
    EXPECT_FALSE(fft.Inverse(out, in));
}

TEST(RealFftTest, BinCentredSinePeaksAtItsBin)
{
    constexpr std::size_t n = 1024;
    constexpr std::size_t bin = 37;
    constexpr float amplitude = 0.75f;
    RealFft fft;
    ASSERT_TRUE(fft.SetSize(n));
    ASSERT_TRUE(fft.SetSize(n));   // same size again: still prepared
    std::vector<float> x(n);
    // The sine makes exactly 37 whole cycles over 1024 samples, so there is no leakage and all of
    // its energy falls in bin 37.
    for (std::size_t i = 0; i < n; ++i)
        x[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * bin * i / n));
    std::vector<std::complex<float>> spectrum(fft.GetBinCount());
    ASSERT_EQ(spectrum.size(), n / 2 + 1);
    ASSERT_TRUE(fft.Forward(x.data(), spectrum.data()));

    // Unscaled forward transform: a sine of amplitude A gives -j * A * N / 2 at its bin.
    EXPECT_NEAR(spectrum[bin].real(), 0.0f, 1e-2f);
    // Worked: -0.75 * 1024 / 2 = -384.
    EXPECT_NEAR(spectrum[bin].imag(), -amplitude * n / 2, 1e-2f);
    for (std::size_t k = 0; k < spectrum.size(); ++k) {
        if (k != bin) {
            // Every other bin, including DC and Nyquist, must stay below 0.01 in magnitude.
            EXPECT_LT(std::abs(spectrum[k]), 1e-2f) << k;
        }
    }
}

TEST(RealFftTest, ForwardThenInverseGivesTheInput)
{
    // The sizes run from the smallest power of two, 2, up to 4096. The fixed seed makes the random
    // input the same on every run.
    for (std::size_t n : {2u, 8u, 1024u, 4096u}) {
        SCOPED_TRACE(n);
        RealFft fft;
        ASSERT_TRUE(fft.SetSize(n));
        std::mt19937 rng(1234);
        std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
        std::vector<float> x(n), back(n);
        for (float& v : x)
            v = dist(rng);
        std::vector<std::complex<float>> spectrum(fft.GetBinCount());
        ASSERT_TRUE(fft.Forward(x.data(), spectrum.data()));
        const auto saved = spectrum;
        ASSERT_TRUE(fft.Inverse(spectrum.data(), back.data()));
        EXPECT_EQ(spectrum, saved);   // the caller's bins are left as they were
        // The forward transform is unscaled, so getting the input back within 1e-5 shows that
        // Inverse applies the 1/N factor itself.
        for (std::size_t i = 0; i < n; ++i)
            EXPECT_NEAR(back[i], x[i], 1e-5f) << i;
    }
}

TEST(RealFftTest, HolderOwnsItsBuffersThroughMoves)
{
    RealFft a;
    ASSERT_TRUE(a.SetSize(64));
    RealFft b(std::move(a));
    // The moved-from holder reports size 0.
    EXPECT_EQ(a.GetSize(), 0u);
    EXPECT_EQ(b.GetSize(), 64u);
    RealFft c;
    c.SetSize(16);
    c = std::move(b);   // c's own plans are released first (leaks show under ASan)
    EXPECT_EQ(c.GetSize(), 64u);
    std::vector<float> x(64, 1.0f);
    std::vector<std::complex<float>> spectrum(33);
    ASSERT_TRUE(c.Forward(x.data(), spectrum.data()));
    // The DC bin of 64 ones is their plain sum, 64, because nothing is scaled.
    EXPECT_NEAR(spectrum[0].real(), 64.0f, 1e-4f);
    // SetSize(0) fails and leaves the size at 0.
    EXPECT_TRUE(c.SetSize(0) == false && c.GetSize() == 0);
}

}  // namespace
}  // namespace Zentara
