#pragma once
// Cuts host blocks of any length into the processor's fixed blocks. Each processor
// block gets one value per automated parameter (interpolated along the host's
// changes), its MIDI events re-timed into the block and the transport latched at its
// start. Output normally reaches the host one processor block later (the latency
// the plug-in reports); with a fixed host block size that is a multiple of the
// processor block, output is copied back at once (direct mode).
//
// Thread: the audio thread (or a slot worker) of the owning handler only. Every
// buffer is sized by Configure; Process neither allocates nor locks.

#include "FunctionRef.h"
#include "ZentaraProcessData.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace Zentara::WrapperLib {

class Rebufferizer {
public:
    // Current value of a parameter in the processor, by global processor id.
    using ValueQuery = FunctionRef<float(std::uint32_t)>;
    // Runs the processor on one processor block.
    using PieceRoutine = FunctionRef<bool(ZentaraProcessData&)>;

    static constexpr std::uint32_t kMaxCarriedValues = 16384;

    Rebufferizer();

    // Off the audio thread: sizes the staging for the info's channel counts.
    void Configure(const ProcessorInfo& info, std::uint32_t baseId);
    // Silences the staged output and starts a new processor block.
    void Reset();
    // Block size B (frames, below 4096) with fill 0 and the latched transport cleared.
    void SetBlockSize(std::int32_t blockSize);
    void SetFixedHostBlockSize(std::optional<std::uint32_t> size);
    std::optional<std::uint32_t> GetFixedHostBlockSize() const { return mFixedHostBlockSize; }

    bool Process(ZentaraProcessData& host, ValueQuery query, PieceRoutine piece);

    std::uint32_t GetBaseId() const { return mBaseId; }
    std::int32_t GetBlockSize() const { return mInfo.mBlockSize; }
    std::uint32_t GetFill() const { return mFill; }
    std::uint32_t GetPiecesRun() const { return mPiecesRun; }
    const ProcessorInfo& GetInfo() const { return mInfo; }
    // The record the processor receives (tests read what it was given).
    const ProcessDataWithBuffers& GetPieceRecord() const { return mPiece; }

private:
    struct CarriedValue {
        std::uint32_t id;
        std::int32_t offset;
        float value;
        std::uint32_t stamp;
    };
    // One parameter's run of changes in the host list: [first, last].
    struct Run {
        std::uint32_t first;
        std::uint32_t last;
    };
    struct Anchor {
        bool found = false;
        std::int32_t offset = 0;
        float value = 0.0f;
        // The index of the host change it is, or -1 for other sources.
        std::int64_t change = -1;
    };

    void Schedule(const ZentaraProcessData& host, std::int64_t a, std::int64_t b, std::int32_t c, bool d,
                  ValueQuery& query);
    void Record(const ZentaraProcessData& host, std::int64_t a, std::int64_t b, std::int32_t c, bool d,
                ValueQuery& query);
    // Calls `visit(run, id)` for each run of one parameter's changes in the host list.
    template <class Visit>
    static void ForEachRun(const ZentaraProcessData& host, Visit&& visit);
    // Applies the anchor and interpolation rules to one run; calls `emit` per chosen value.
    template <class Emit>
    void ChooseValues(const ZentaraProcessData& host, const Run& run, std::int64_t a, std::int64_t b,
                      std::int32_t c, bool d, bool recording, ValueQuery& query, Emit&& emit);
    void RetimeMidi(const ZentaraProcessData& host, std::uint32_t g, std::uint32_t length, std::uint32_t n);
    void Deliver(ProcessDataWithBuffers& record, ZentaraProcessData& host, std::uint32_t k, std::uint32_t g,
                 bool keep);
    void MoveToDelayed();
    CarriedValue* FindCarried(std::uint32_t id, std::uint32_t limit);
    bool HostHasChange(const ZentaraProcessData& host, std::uint32_t id) const;
    void AddCarried(const CarriedValue& value);

    ProcessorInfo mInfo;
    std::vector<std::vector<float>> mInputs, mAuxInputs, mOutputs, mFeedback;
    std::vector<float*> mInputPointers, mAuxPointers, mOutputPointers, mFeedbackPointers;
    ProcessDataWithBuffers mPiece;
    ProcessDataWithBuffers mDelayed;
    std::vector<CarriedValue> mCarried;   // capacity kMaxCarriedValues, made once
    std::uint32_t mCarriedCount = 0;
    std::uint32_t mFill = 0;
    std::uint32_t mBaseId = 0;
    float mLatchedTempo = 0.0f;
    float mLatchedPosition = 0.0f;
    bool mLatchedPlaying = false;
    std::optional<std::uint32_t> mFixedHostBlockSize;
    std::uint32_t mPiecesRun = 0;
    std::uint32_t mStep = 1;
    std::uint32_t mHorizon = 0;   // read as signed
};

} // namespace Zentara::WrapperLib
