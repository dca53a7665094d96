/*
 * Tests the table side of the wave engine. MakeWaveTableKey turns per-harmonic coefficients and
 * phases into curved amplitudes, phases and a signature. FindOrMakeWaveTable looks a key up in a
 * WaveRecordList: it shares the record when the key matches, and otherwise builds a quantised
 * single-cycle table with one guard entry after the last. Carrier keys give the inverted waveform
 * with no offset; modulator keys lift it by 1 and record the trough. ReleaseWaveRecord drops a
 * use. A record with no users keeps its data and can be found again, or reused for a new key
 * unless externalRefs holds it.
 */
#include "waves/WaveTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace Orvanel {
namespace {

constexpr float kCarrierOffset = WaveTableKey::kCarrierOffset;
constexpr float kCarrierPeak = WaveTableKey::kCarrierPeak;
constexpr float kModulatorOffset = WaveTableKey::kModulatorOffset;
constexpr float kModulatorPeak = WaveTableKey::kModulatorPeak;

// Only harmonic 1 sounds, at full level, with the given phase.
WaveTableKey SingleHarmonic(int bits, int exponent, float offset, float peak, float phase = 0.0f) {
    float coefficients[kHarmonicCount] = {1.0f};
    float phases[kHarmonicCount] = {phase};
    return MakeWaveTableKey(coefficients, phases, bits, exponent, offset, peak);
}

// Each harmonic k sounds with amplitude 1/(k+1), and the phases cycle through 0, 0.2, 0.4, 0.6 and
// 0.8.
WaveTableKey Mixed(int bits, int exponent, float offset = kCarrierOffset, float peak = kCarrierPeak) {
    float coefficients[kHarmonicCount] = {};
    float phases[kHarmonicCount] = {};
    for (int k = 0; k < kHarmonicCount; ++k) {
        coefficients[k] = 1.0f / static_cast<float>(k + 1);
        phases[k] = static_cast<float>(k % 5) / 5.0f;
    }
    return MakeWaveTableKey(coefficients, phases, bits, exponent, offset, peak);
}

double Sine(int i, int n) { return std::sin(2.0 * std::numbers::pi * i / n); }

TEST(WaveTableKeyTest, CoefficientsAndPhasesGoThroughTheLevelAndDegreeCurves) {
    float coefficients[kHarmonicCount] = {1.0f, 0.8f, 0.32f, 0.0f};
    float phases[kHarmonicCount] = {0.0f, 0.5f, 1.0f, 0.136f};
    const WaveTableKey key = MakeWaveTableKey(coefficients, phases, 8, 14, kCarrierOffset, kCarrierPeak);
    EXPECT_FLOAT_EQ(key.amplitudes[0], 1.0f);
    EXPECT_FLOAT_EQ(key.amplitudes[1], 0.5f);   // entry 800
    EXPECT_FLOAT_EQ(key.amplitudes[2], 0.08f);  // entry 320
    EXPECT_FLOAT_EQ(key.amplitudes[3], 0.0f);
    EXPECT_FLOAT_EQ(key.phases[1], 0.5f);       // entry 125: 180 degrees
    EXPECT_FLOAT_EQ(key.phases[2], 1.0f);       // entry 250: 360 degrees
    EXPECT_FLOAT_EQ(key.phases[3], 34.0f / 360.0f);
    // The signature sums all amplitudes and phases. Harmonic 1's zero phase and harmonic 4's zero
    // amplitude add nothing.
    EXPECT_FLOAT_EQ(key.signature, 1.0f + 0.5f + 0.08f + 0.5f + 1.0f + 34.0f / 360.0f);
}

TEST(WaveTableTest, SingleHarmonicAt24BitsIsInvertedSineAndLiftedSine) {
    constexpr int kExponent = 14;
    constexpr int kSize = 1 << kExponent;
    WaveRecordList list;
    WaveRecord* carrier = FindOrMakeWaveTable(list, SingleHarmonic(24, kExponent, kCarrierOffset, kCarrierPeak), 48000.0f);
    WaveRecord* modulator =
        FindOrMakeWaveTable(list, SingleHarmonic(24, kExponent, kModulatorOffset, kModulatorPeak), 48000.0f);
    ASSERT_NE(carrier, nullptr);
    ASSERT_NE(modulator, nullptr);
    ASSERT_NE(carrier, modulator);
    EXPECT_EQ(carrier->size, kSize);
    EXPECT_EQ(carrier->isFile, 0);
    EXPECT_EQ(carrier->sampleRate, 48000.0f);
    for (int i = 0; i < kSize; ++i) {
        // Carrier offset 0 and peak -1 give -sin. Modulator offset 1 and peak 1 give sin + 1,
        // which ranges from 0 to 2.
        ASSERT_NEAR(carrier->data[i], -Sine(i, kSize), 1e-6) << i;
        ASSERT_NEAR(modulator->data[i], Sine(i, kSize) + 1.0, 1e-6) << i;
    }
    // The table holds size + 1 entries, and the last one repeats entry 0.
    EXPECT_EQ(carrier->data[kSize], carrier->data[0]);
    EXPECT_EQ(modulator->data[kSize], modulator->data[0]);
    // The lifted sine reaches its low of 0 at three quarters of the cycle: 3 × 16384 / 4 = 12288.
    EXPECT_EQ(modulator->troughIndex, 3 * kSize / 4);
    EXPECT_EQ(carrier->troughIndex, 0);  // no offset, no trough search
}

TEST(WaveTableTest, TablesAreQuantisedToTheirBitDepth) {
    struct Case { int bits; int exponent; };
    for (const Case c : {Case{4, 8}, Case{8, 14}, Case{12, 11}, Case{16, 10}, Case{22, 9}}) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, 2^" << c.exponent);
        WaveRecordList list;
        const WaveRecord* table = FindOrMakeWaveTable(list, Mixed(c.bits, c.exponent), 44100.0f);
        ASSERT_NE(table, nullptr);
        const double steps = std::ldexp(1.0, c.bits);
        float largest = 0.0f;
        for (int i = 0; i <= table->size; ++i) {
            // With 2^bits steps, each entry is a whole multiple of 1/2^bits; at 4 bits, for
            // example, a multiple of 1/16.
            const double scaled = table->data[i] * steps;
            ASSERT_EQ(scaled, std::round(scaled)) << i;
            ASSERT_LE(std::fabs(table->data[i]), 1.0f);
            largest = std::fmax(largest, std::fabs(table->data[i]));
        }
        // The mixed spectrum is scaled so that its largest magnitude is exactly 1.
        EXPECT_EQ(largest, 1.0f);
        EXPECT_EQ(table->data[table->size], table->data[0]);
        EXPECT_EQ(table->bitDepthSteps, 1 << c.bits);
    }
}

TEST(WaveTableTest, FixedPointSineFollowsTheSine) {
    WaveRecordList list;
    const WaveRecord* table = FindOrMakeWaveTable(list, SingleHarmonic(8, 10, kCarrierOffset, kCarrierPeak), 44100.0f);
    // At 8 bits one step is 1/256, and the test allows three steps of error.
    for (int i = 0; i < 1024; ++i) ASSERT_NEAR(table->data[i], -Sine(i, 1024), 3.0 / 256.0) << i;
}

TEST(WaveTableTest, PhaseOfOneTurnStartsLikePhaseZero) {
    WaveRecordList list;
    const WaveRecord* zero = FindOrMakeWaveTable(list, SingleHarmonic(24, 10, kCarrierOffset, kCarrierPeak, 0.0f), 44100.0f);
    const WaveRecord* full = FindOrMakeWaveTable(list, SingleHarmonic(24, 10, kCarrierOffset, kCarrierPeak, 1.0f), 44100.0f);
    // Phases 0 and 1 give different keys, yet one full turn puts the same samples in both tables.
    ASSERT_NE(zero, full);  // different keys
    for (int i = 0; i <= 1024; ++i) ASSERT_EQ(zero->data[i], full->data[i]) << i;
}

TEST(WaveTableTest, SilentSpectrumGivesZerosEvenForModulators) {
    float none[kHarmonicCount] = {};
    WaveRecordList list;
    const WaveRecord* table = FindOrMakeWaveTable(
        list, MakeWaveTableKey(none, none, 8, 10, kModulatorOffset, kModulatorPeak), 44100.0f);
    // A silent spectrum gets no modulator lift, and no trough is recorded.
    for (int i = 0; i <= 1024; ++i) ASSERT_EQ(table->data[i], 0.0f) << i;
    EXPECT_EQ(table->troughIndex, 0);
}

TEST(WaveTableTest, EqualSpectraShareOneRecord) {
    WaveRecordList list;
    WaveRecord* a = FindOrMakeWaveTable(list, Mixed(8, 12), 44100.0f);
    WaveRecord* b = FindOrMakeWaveTable(list, Mixed(8, 12), 44100.0f);
    EXPECT_EQ(a, b);
    // The second lookup reuses the record and counts a second user.
    EXPECT_EQ(a->users, 2);
    EXPECT_EQ(list.Count(), 1u);

    // Any key field that differs makes a table of its own.
    EXPECT_NE(FindOrMakeWaveTable(list, Mixed(10, 12), 44100.0f), a);
    EXPECT_NE(FindOrMakeWaveTable(list, Mixed(8, 11), 44100.0f), a);
    EXPECT_NE(FindOrMakeWaveTable(list, Mixed(8, 12, kModulatorOffset, kModulatorPeak), 44100.0f), a);
    EXPECT_NE(FindOrMakeWaveTable(list, SingleHarmonic(8, 12, kCarrierOffset, kCarrierPeak), 44100.0f), a);
    EXPECT_EQ(list.Count(), 5u);
}

TEST(WaveTableTest, UnreferencedTableIsKeptUntilAnotherKeyTakesItOver) {
    WaveRecordList list;
    WaveRecord* first = FindOrMakeWaveTable(list, Mixed(8, 10), 44100.0f);
    const float* data = first->data;
    // Dropping the only user leaves users at 0 without freeing the data.
    ReleaseWaveRecord(first);
    EXPECT_EQ(first->users, 0);
    EXPECT_EQ(first->data, data);  // a table keeps its data

    EXPECT_EQ(FindOrMakeWaveTable(list, Mixed(8, 10), 44100.0f), first);
    ReleaseWaveRecord(first);

    // With no users left, the record is rebuilt in place for the new key, so the list still holds
    // one record.
    WaveRecord* other = FindOrMakeWaveTable(list, SingleHarmonic(24, 10, kModulatorOffset, kModulatorPeak), 44100.0f);
    EXPECT_EQ(other, first);  // the unreferenced record is recomputed for the new key
    EXPECT_EQ(list.Count(), 1u);
    EXPECT_EQ(other->bitDepth, 24);
    // At size 1024, entry 256 is a quarter cycle: sin = 1, plus modulator offset 1, gives 2.
    EXPECT_NEAR(other->data[256], 2.0f, 1e-6);
}

TEST(WaveTableTest, ReferencedRecordIsNeverTakenOver) {
    WaveRecordList list;
    WaveRecord* held = FindOrMakeWaveTable(list, Mixed(8, 10), 44100.0f);
    ReleaseWaveRecord(held);
    // An external reference keeps the unused record from being taken over, so a new record is
    // made.
    held->externalRefs.fetch_add(1);  // handed out to the caller
    WaveRecord* other = FindOrMakeWaveTable(list, SingleHarmonic(8, 10, kCarrierOffset, kCarrierPeak), 44100.0f);
    EXPECT_NE(other, held);
    held->externalRefs.fetch_sub(1);
}

}  // namespace
}  // namespace Orvanel
