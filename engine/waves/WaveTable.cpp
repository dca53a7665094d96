/*
 * Builds table keys from a frame's harmonic settings and finds a cached record whose fields match
 * a key. Otherwise it computes the single-cycle table into an unreferenced or new record. The
 * signature and geometry are checked before the per-harmonic pairs. A table is summed from the
 * 65,536-entry sine table and normalised so its largest magnitude becomes the key's peak. It is
 * rounded to the bit depth below 24 bits, lifted by the offset and closed with a copy of its first
 * sample.
 */
#include "waves/WaveTable.h"

#include <cmath>

#include "model/ValueCurves.h"
#include "voices/Pitch.h"

namespace Orvanel {

const double* WaveSineTable() { return PitchTables::kSine.data(); }

void WaveTableKey::UpdateSignature() {
    float amplitudeSum = 0.0f;
    float phaseSum = 0.0f;
    for (int k = 0; k < kHarmonicCount; ++k) amplitudeSum += amplitudes[k];
    for (int k = 0; k < kHarmonicCount; ++k) phaseSum += phases[k];
    signature = amplitudeSum + phaseSum;
}

WaveTableKey MakeWaveTableKey(const float* coefficients, const float* phases, std::int32_t bitDepth,
                              std::int32_t sizeExponent, float offset, float peak) {
    WaveTableKey key;
    for (int k = 0; k < kHarmonicCount; ++k) {
        // Both inputs are looked up in curves, so equal keys come from equal curve entries; the
        // degree curve's value is divided by 360 to give turns.
        key.amplitudes[k] = kLevelCurve[RoundedIndex(coefficients[k], 1000)];
        key.phases[k] = kDegreeCurve[RoundedIndex(phases[k], 250)] / 360.0f;
    }
    key.UpdateSignature();
    key.bitDepth = bitDepth;
    key.sizeExponent = sizeExponent;
    key.offset = offset;
    key.peak = peak;
    return key;
}

bool KeyMatchesRecord(const WaveTableKey& key, const WaveRecord& record) {
    if (record.signature != key.signature || record.bitDepth != key.bitDepth ||
        record.sizeExponent != key.sizeExponent || record.offset != key.offset || record.peak != key.peak) {
        return false;
    }
    for (int k = 0; k < kHarmonicCount; ++k) {
        if (record.amplitudes[k] != key.amplitudes[k] || record.phases[k] != key.phases[k]) return false;
    }
    return true;
}

WaveRecord* FindOrMakeWaveTable(WaveRecordList& list, const WaveTableKey& key, float sampleRate) {
    bool found = false;
    WaveRecord* record =
        list.FindOrTake([&](const WaveRecord& r) { return r.isFile == 0 && KeyMatchesRecord(key, r); }, found);
    // A found record already has its extra user from FindOrTake; null means memory was short.
    if (found || record == nullptr) return record;
    if (!ComputeWaveTable(*record, key, sampleRate)) {
        // ComputeWaveTable took a user before it failed. Giving it back leaves the record
        // unreferenced, so a later FindOrTake can pick it to fill.
        --record->users;
        return nullptr;
    }
    return record;
}

bool ComputeWaveTable(WaveRecord& record, const WaveTableKey& key, float sampleRate) {
    const std::int32_t n = std::int32_t{1} << key.sizeExponent;
    const std::int32_t bits = key.bitDepth;

    // A buffer of another length or one that held a file cannot be reused.
    if (record.data != nullptr && (record.sizeExponent != key.sizeExponent || record.isFile != 0)) {
        record.FreeData();
    }
    record.SetSizeExponent(key.sizeExponent);
    record.firstFrame = nullptr;
    record.frameCount = 0;
    record.loopEnd = 0;
    record.loopLength = 0;

    ++record.users;
    record.offset = key.offset;
    record.peak = key.peak;
    record.signature = key.signature;
    record.SetBitDepth(bits);
    record.isFile = 0;
    record.isStereo = 0;
    record.path.clear();
    record.sampleRate = sampleRate;
    record.endPosition = 0;
    for (int k = 0; k < kHarmonicCount; ++k) {
        record.amplitudes[k] = key.amplitudes[k];
        record.phases[k] = key.phases[k];
    }
    record.troughIndex = 0;
    if (record.data == nullptr) {
        record.data = AllocateFloats(static_cast<std::size_t>(n) + 1);
        if (record.data == nullptr) {
            // Without data the record never matches a key and is reused later.
            record.signature = 0.0f;
            return false;
        }
    }

    float* table = record.data;
    // A reused buffer still holds its last table, so it is cleared before summing.
    for (std::int32_t i = 0; i < n; ++i) table[i] = 0.0f;

    const double* sine = WaveSineTable();
    // Harmonic k + 1 advances (k + 1) * phaseStep sine entries per sample and so runs k + 1 cycles
    // across the table; with n = 16,384 the step is 4.
    const std::uint32_t phaseStep = 65536u / static_cast<std::uint32_t>(n);

    if (bits < 16) {
        // Fixed-point imitation: amplitudes quantised to 0..4000, a 10-bit sine summed
        // as unsigned offsets, the running DC removed at the end.
        const double scale = std::ldexp(1.0, bits) / 256.0;
        // With bits 8 the scale is 1 and the smallest amplitude 4; with bits 12 they are 16 and
        // 0.25.
        const float minimumAmplitude = static_cast<float>(1024.0 / std::ldexp(1.0, bits));
        float dc = 0.0f;
        for (int k = 0; k < kHarmonicCount; ++k) {
            if (key.amplitudes[k] == 0.0f) continue;
            // Amplitudes (0..1) become whole numbers 0..4000, and a harmonic that is on never
            // drops below minimumAmplitude.
            float a = static_cast<float>(static_cast<int>(key.amplitudes[k] * 4000.0f + 0.5f));
            if (a < minimumAmplitude) a = minimumAmplitude;
            // The +1024 offset in each term adds about a * 0.128 to every sample. dc collects that
            // whole-number part for removal at the end, e.g. 512 for a = 4000.
            dc += static_cast<float>(static_cast<int>(a * 0.128f));
            const std::uint32_t advance = static_cast<std::uint32_t>(k + 1) * phaseStep;
            std::uint32_t p = static_cast<std::uint32_t>(static_cast<int>(key.phases[k] * 65536.0f + 0.5f));
            for (std::int32_t i = 0; i < n; ++i, p += advance) {
                const double s = sine[p & 0xFFFFu];
                // Negative values are shifted by -0.9999 before truncation, so they round down
                // rather than toward zero: s = -0.5 at scale 1 gives -512, not -511.
                const int q = s >= 0.0 ? static_cast<int>(s * 1023.5 * scale)
                                       : static_cast<int>((s * 1023.5 - 0.9999) * scale);
                // q / scale + 1024 is the sine in unsigned form; with a = 4000, scale 1 and q =
                // 1023 the product is 1023.5 and the term 1023.
                const double term = static_cast<double>(
                    static_cast<int>(scale * a * (q / scale + 1024.0) * 0.000125));
                table[i] += static_cast<float>(term / scale);
            }
        }
        for (std::int32_t i = 0; i < n; ++i) table[i] -= dc;
    } else {
        for (int k = 0; k < kHarmonicCount; ++k) {
            if (key.amplitudes[k] == 0.0f) continue;
            const float a = key.amplitudes[k];
            const std::uint32_t advance = static_cast<std::uint32_t>(k + 1) * phaseStep;
            std::uint32_t p = static_cast<std::uint32_t>(static_cast<int>(key.phases[k] * 65536.0f + 0.5f));
            for (std::int32_t i = 0; i < n; ++i, p += advance) {
                table[i] += static_cast<float>(sine[p & 0xFFFFu]) * a;
            }
        }
    }

    float largest = 0.0f;
    for (std::int32_t i = 0; i < n; ++i) largest = std::fmax(largest, std::fabs(table[i]));
    const bool offsetAdded = largest > 0.0f && key.offset != 0.0f;
    if (largest > 0.0f) {
        if (bits < 24) {
            // Rounded to the bit depth, half away from zero.
            const double steps = std::ldexp(1.0, bits);
            for (std::int32_t i = 0; i < n; ++i) {
                // Dividing by the largest magnitude maps it to the key's peak, so a carrier's -1
                // also inverts the wave. At bits 8, a normalised 0.3 is 76.8 steps, rounded to 77,
                // i.e. 0.30078.
                const double x = static_cast<double>(table[i]) * key.peak / largest * steps;
                const double rounded = static_cast<double>(static_cast<std::int64_t>(x + (x >= 0.0 ? 0.5 : -0.5)));
                table[i] = static_cast<float>(rounded / steps);
            }
        } else {
            for (std::int32_t i = 0; i < n; ++i) table[i] = table[i] * key.peak / largest;
        }
        if (key.offset != 0.0f) {
            for (std::int32_t i = 0; i < n; ++i) table[i] += key.offset;
        }
    }
    // Sample n repeats sample 0, so reading entry i + 1 at i = n - 1 stays inside the buffer.
    table[n] = table[0];

    if (offsetAdded) {
        std::int32_t best = 0;
        // troughIndex becomes the lowest sample among 1..n-2 that is below sample 0 and below its
        // right neighbour, the earliest on ties. It stays 0 when there is none.
        for (std::int32_t i = 1; i <= n - 2; ++i) {
            if (table[i] < table[best] && table[i] < table[i + 1]) best = i;
        }
        record.troughIndex = best;
    }
    return true;
}

}  // namespace Orvanel
