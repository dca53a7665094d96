/*
 * Owns one zero-filled buffer of maxFrames samples per input and output channel, plus a
 * ProcessDataWithBuffers record whose channel pointer arrays point at those buffers. Begin resets
 * the record's frame count and every event and value count for a new block. It also prefills the
 * outputs with a marker value, so a test can tell which samples a handler wrote.
 */
#pragma once
// A host-side block record with its own channel buffers, for driving handlers.

#include "ZentaraProcessor/ZentaraProcessData.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Zentara::WrapperLib::Testing {

struct HostBlock {
    HostBlock(std::int32_t inputs, std::int32_t outputs, std::uint32_t maxFrames = 4096)
        : in(static_cast<std::size_t>(inputs), std::vector<float>(maxFrames, 0.0f)),
          out(static_cast<std::size_t>(outputs), std::vector<float>(maxFrames, 0.0f)),
          record(std::make_unique<ProcessDataWithBuffers>())
    {
        // The pointer arrays are filled only here, so they keep pointing at the vectors' storage
        // only as long as in and out are not resized afterwards.
        for (auto& c : in)
            inPointers.push_back(c.data());
        for (auto& c : out)
            outPointers.push_back(c.data());
        ZentaraProcessData& d = record->mData;
        // With zero inputs, mInputs is set to null rather than to the data of an empty vector.
        d.mInputs = inPointers.empty() ? nullptr : inPointers.data();
        d.mOutputs = outPointers.data();
        d.mNumInputs = inputs;
        d.mNumOutputs = outputs;
    }
    ZentaraProcessData& Data() { return record->mData; }
    // Starts a block of n frames: lists emptied, every output set to `fill`.
    void Begin(std::uint32_t n, float fill = -1.0f)
    {
        ZentaraProcessData& d = record->mData;
        d.mNumFrames = n;
        d.mNumValueChanges = 0;
        d.mNumMidiPackets = 0;
        d.mNumDataChanges = 0;
        d.mNumOutputValues = 0;
        d.mNumMidiOut = 0;
        for (auto& c : out)
            std::fill(c.begin(), c.end(), fill);
    }

    std::vector<std::vector<float>> in, out;
    std::vector<float*> inPointers, outPointers;
    std::unique_ptr<ProcessDataWithBuffers> record;
};

} // namespace Zentara::WrapperLib::Testing
