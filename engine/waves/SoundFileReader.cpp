/*
 * Loads a sound file into a shared wave record. LoadSoundFile reuses a record already holding the
 * same file, or else resets a taken one and fills it through ReadFile. ReadFile opens the file
 * through the run-time bound library, reads every frame as floats into a zero-padded buffer, and
 * decodes an optional ORVL chunk into a length limit and loop points via DecodeOrvlHeader. A file
 * that cannot be read becomes a silent record, and only a failed allocation returns null.
 * IsValidUtf8 and SoundFileFrameLimit check the path and the frame count before anything is
 * allocated.
 */
#include "waves/SoundFileReader.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace Orvanel {

namespace {

constexpr int kSoundFileReadMode = 0x10;  // SFM_READ

// Word indices of the "ORVL" header.
enum OrvlWord : int {
    kTestHigh = 2, kTestLow = 3, kSamplingPeriod = 21, kSeconds = 26, kMilliseconds = 27,
    kMicroseconds = 28, kLoopEndBlocks = 34, kLoopEndRest = 36, kLoopLengthBlocks = 37,
    kLoopLengthRest = 39, kStereo = 41, kRate100Hz = 42, kWordOrder = 53
};

// The defaults describe the silent fallback: no frames, mono, 48 kHz and no loop.
struct LoadedData {
    float* buffer = nullptr;
    std::int64_t frames = 0;
    int channels = 1;
    float sampleRate = 48000.0f;
    std::int64_t loopEnd = 0;
    std::int64_t loopLength = 0;
};

// Reads the file into `out`; false means the silent default applies.
bool ReadFile(const SndFileFunctions& api, const char* path, LoadedData& out) {
    // The chunk functions are optional; these four are required.
    if (api.open == nullptr || api.readFramesFloat == nullptr || api.close == nullptr ||
        api.command == nullptr) {
        return false;
    }
    // The file system takes the path as UTF-8; a malformed one names no file.
    if (!IsValidUtf8(path)) return false;

    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    SNDFILE* file = api.open(path, kSoundFileReadMode, &info);
    if (file == nullptr) return false;
    if (info.channels <= 0 || info.frames <= 0) {
        api.close(file);
        return false;
    }

    const std::int64_t channels = info.channels;
    // Frames are capped first, so that (frames + 6) x channels stays within the limits checked
    // below.
    std::int64_t frames = SoundFileFrameLimit(info.frames, channels);
    bool ok = frames > 0;

    // (frames + 6) x channels floats: a leading zero frame, the file, five zero frames.
    float* buffer = nullptr;
    if (ok) {
        const auto total = static_cast<std::uint64_t>(frames + 6);
        // Refuses a byte total that would overflow size_t.
        if (total > std::numeric_limits<std::size_t>::max() / sizeof(float) / static_cast<std::uint64_t>(channels)) {
            ok = false;
        } else {
            buffer = AllocateFloats(static_cast<std::size_t>(total * static_cast<std::uint64_t>(channels)));
            ok = buffer != nullptr;
        }
    }
    if (ok) {
        // Zeroes the leading frame; the five trailing zero frames are written later by
        // LoadSoundFile.
        std::fill(buffer, buffer + channels, 0.0f);
        // On a short read the buffer is discarded, but the file stays open for the chunk lookup
        // and the close below.
        if (api.readFramesFloat(file, buffer + channels, frames) != frames) {
            FreeFloats(buffer);
            buffer = nullptr;
            ok = false;
        }
    }

    std::int64_t loopEnd = 0;
    std::int64_t loopLength = 0;
    if (api.getChunkIterator != nullptr && api.getChunkSize != nullptr && api.getChunkData != nullptr) {
        SF_CHUNK_INFO chunk;
        std::memset(&chunk, 0, sizeof chunk);
        std::memcpy(chunk.id, "ORVL", 4);
        chunk.id_size = 4;
        SF_CHUNK_ITERATOR* iterator = api.getChunkIterator(file, &chunk);
        if (iterator != nullptr && api.getChunkSize(iterator, &chunk) == SF_ERR_NO_ERROR &&
            chunk.datalen == kOrvlChunkBytes) {
            unsigned char header[kOrvlChunkBytes] = {};
            chunk.data = header;
            if (api.getChunkData(iterator, &chunk) == SF_ERR_NO_ERROR) {
                const OrvlSettings settings = DecodeOrvlHeader(header, frames);
                // A header with no rate refuses the whole file, even after a good read.
                if (settings.refused) ok = false;
                // The header can only shorten the frame count, never lengthen it.
                if (settings.frameLimit != 0) frames = std::min(frames, settings.frameLimit);
                loopEnd = settings.loopEnd;
                loopLength = settings.loopLength;
            }
            // A failed read leaves the header zero: no loop and no length limit.
        }
    }

    api.close(file);
    if (!ok) {
        FreeFloats(buffer);
        return false;
    }
    out.buffer = buffer;
    out.frames = frames;
    out.channels = static_cast<int>(channels);
    out.sampleRate = static_cast<float>(info.samplerate);
    out.loopEnd = loopEnd;
    out.loopLength = loopLength;
    return true;
}

}  // namespace

std::int64_t SoundFileFrameLimit(std::int64_t reported, std::int64_t channels) {
    // With 2 channels, byChannels far exceeds 2^32, so the cap is 2^32 - 12 frames, and the
    // smaller of that and the reported count is kept.
    const std::int64_t byChannels = std::numeric_limits<std::int64_t>::max() / channels;
    return std::min(reported, std::min(byChannels, std::int64_t{1} << 32) - 12);
}

bool IsValidUtf8(const char* text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    // Accepts lead bytes C2..DF, E0..EF and F0..F4 with matching continuation bytes. It rejects
    // overlong forms, surrogates and values above 0x10FFFF; e.g. E2 82 AC decodes to 0x20AC and
    // passes, while C0 80 fails at its lead byte.
    while (*s != 0) {
        const unsigned char lead = *s;
        int extra = 0;
        std::uint32_t value = 0;
        if (lead < 0x80) {
            ++s;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1, value = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2, value = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3, value = lead & 0x07u;
        } else {
            return false;
        }
        for (int i = 1; i <= extra; ++i) {
            if ((s[i] & 0xC0u) != 0x80u) return false;  // also stops at the NUL
            value = (value << 6) | (s[i] & 0x3Fu);
        }
        if ((extra == 2 && value < 0x800) || (extra == 3 && value < 0x10000) || value > 0x10FFFF ||
            (value >= 0xD800 && value <= 0xDFFF)) {
            return false;
        }
        s += extra + 1;
    }
    return true;
}

OrvlSettings DecodeOrvlHeader(const unsigned char* bytes, std::int64_t frameCount) {
    auto word = [bytes](int n) -> std::uint32_t {
        // Word n is bytes 2n and 2n+1, high byte first.
        return (static_cast<std::uint32_t>(bytes[2 * n]) << 8) | bytes[2 * n + 1];
    };
    OrvlSettings settings;

    const double duration = word(kSeconds) + word(kMilliseconds) * 0.001 + word(kMicroseconds) * 0.000001;
    double rate = 0.0;
    // The rate comes from the 100 Hz field if set, else 30 MHz divided by the sampling period; a
    // period of 625 gives 48000 Hz.
    if (word(kRate100Hz) != 0) {
        rate = word(kRate100Hz) * 100.0;
    } else if (word(kSamplingPeriod) != 0) {
        rate = 30000000.0 / word(kSamplingPeriod);
    } else {
        settings.refused = true;  // no rate: the length cannot be known
    }
    if (!settings.refused) {
        // At most 65,535 s at 30 MHz: far inside 64 bits.
        const auto limit = static_cast<std::uint64_t>(rate * duration + 0.5);
        // The limit is one frame more than rate x duration: 48000 Hz for 1.5 s gives 72001, and a
        // zero product sets no limit.
        if (limit != 0) settings.frameLimit = static_cast<std::int64_t>(limit + 1);
    }
    const std::int64_t frames = settings.frameLimit != 0 ? std::min(frameCount, settings.frameLimit) : frameCount;

    // 32-bit fields are high word first, unless the order marker says otherwise.
    const bool secondWordHigh = word(kWordOrder) == 0 || (word(kTestLow) == 0 && word(kTestHigh) != 0);
    auto pair = [&](int first) -> std::uint32_t {
        return secondWordHigh ? (word(first + 1) << 16) | word(first) : (word(first) << 16) | word(first + 1);
    };
    // Positions are counted in blocks of 256 plus a remainder: 3 blocks and a rest of 10 give 778.
    std::uint32_t end = pair(kLoopEndBlocks) * 256u + word(kLoopEndRest);
    std::uint32_t length = pair(kLoopLengthBlocks) * 256u + word(kLoopLengthRest);
    if (word(kStereo) != 0) {
        // The loop counted samples of two interleaved channels.
        end >>= 1;
        length >>= 1;
    }
    // A loop that lies outside the frames, or is longer than its end, is dropped as a whole.
    if (end > frames || length > frames || length > end) {
        end = 0;
        length = 0;
    }
    settings.loopEnd = end;
    settings.loopLength = length;
    return settings;
}

WaveRecord* LoadSoundFile(WaveRecordList& list, const SndFileFunctions& api, const char* path) {
    bool found = false;
    WaveRecord* record =
        list.FindOrTake([&](const WaveRecord& r) { return r.isFile == 1 && r.path == path; }, found);
    if (found || record == nullptr) return record;
    // A taken record is reset to neutral values, and any old sample data is freed, before the file
    // is read.
    record->SetSizeExponent(8);
    record->SetBitDepth(8);
    record->offset = 0.0f;
    record->peak = 1.0f;
    record->signature = 0.0f;
    std::fill(std::begin(record->amplitudes), std::end(record->amplitudes), 0.0f);
    std::fill(std::begin(record->phases), std::end(record->phases), 0.0f);
    record->troughIndex = 0;
    if (record->data != nullptr) record->FreeData();

    LoadedData loaded;
    // When the read fails, the result is a silent mono record of zero frames: six zero floats,
    // covering the leading frame and the five trailing ones.
    if (!ReadFile(api, path, loaded)) {
        loaded = LoadedData{};
        loaded.buffer = AllocateFloats(6);
        if (loaded.buffer == nullptr) return nullptr;
        std::fill(loaded.buffer, loaded.buffer + 6, 0.0f);
    }

    // The leading zero frame now counts as part of the data.
    const std::int64_t framesWithLead = loaded.frames + 1;
    // The copy includes the leading zero frame and leaves room for the five trailing frames.
    if (loaded.channels >= 3) {
        // Only the first two channels are kept, not mixed.
        float* stereo = AllocateFloats(static_cast<std::size_t>(framesWithLead + 5) * 2);
        if (stereo == nullptr) {
            FreeFloats(loaded.buffer);
            return nullptr;
        }
        for (std::int64_t f = 0; f < framesWithLead; ++f) {
            stereo[2 * f] = loaded.buffer[f * loaded.channels];
            stereo[2 * f + 1] = loaded.buffer[f * loaded.channels + 1];
        }
        FreeFloats(loaded.buffer);
        loaded.buffer = stereo;
        loaded.channels = 2;
    }
    // Zeroes the five frames after the data, which were allocated but not filled.
    std::fill(loaded.buffer + framesWithLead * loaded.channels,
              loaded.buffer + (framesWithLead + 5) * loaded.channels, 0.0f);

    record->data = loaded.buffer;
    // firstFrame skips the leading zero frame, and frameCount excludes it.
    record->firstFrame = loaded.buffer + loaded.channels;
    record->frameCount = loaded.frames;
    // The end in 32.32 fixed point counts the leading frame: 1000 file frames give 1001 << 32.
    record->endPosition = static_cast<std::int64_t>(static_cast<std::uint64_t>(framesWithLead) << 32);
    record->loopEnd = loaded.loopEnd;
    record->loopLength = loaded.loopLength;
    record->isFile = 1;
    record->isStereo = loaded.channels == 2 ? 1 : 0;
    record->path = path;
    record->sampleRate = loaded.sampleRate;
    // This load is counted as one of the record's users.
    ++record->users;
    return record;
}

}  // namespace Orvanel
