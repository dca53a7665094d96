#pragma once
// Log lines from the audio thread without locking, allocating or formatting there.
// The audio side posts a fixed-size record (literal texts by address, numbers by
// value, one short copied text) into a bounded lock-free queue; a non-audio thread
// formats and writes them through CLog when it calls Flush (the process-data
// manager's 20 ms timer does). Literal pieces and categories must be static strings.

#include "basictools/CLog.h"

#include <array>
#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Zentara::WrapperLib {

// A text copied into the record (truncated to the record's text room).
struct AudioLogText {
    std::string_view text;
};

struct AudioLogPiece {
    enum class Kind : std::uint8_t { Literal, Signed, Unsigned, Real, Text };
    Kind kind = Kind::Literal;
    union {
        const char* literal;
        long long signedValue;
        unsigned long long unsignedValue;
        double real;
        struct {
            std::uint16_t offset;
            std::uint16_t length;
        } text;
    };
    AudioLogPiece() : literal("") {}
};

class AudioThreadLog {
public:
    static constexpr std::size_t kCapacity = 512;       // records waiting at most
    static constexpr std::size_t kMaxPieces = 10;
    static constexpr std::size_t kTextRoom = 120;       // bytes of copied text per record

    static AudioThreadLog& Get();

    // Audio-thread safe. Nothing is queued when the category and level are disabled;
    // a full queue counts the record as dropped. A null category means the standard
    // output stream instead of the log.
    template <class... Pieces>
    static void Post(const char* category, int level, const Pieces&... pieces)
    {
        PostAt(nullptr, 0, nullptr, category, level, pieces...);
    }
    // The same with the error-entry prefix "file:line [function] ".
    template <class... Pieces>
    static void PostAt(const char* file, int line, const char* function, const char* category, int level,
                       const Pieces&... pieces)
    {
        static_assert(sizeof...(Pieces) <= kMaxPieces);
        if (category && !CLog::GetInstance()->IsEnabled(category, level))
            return;
        Record record;
        record.file = file;
        record.line = line;
        record.function = function;
        record.category = category;
        record.level = level;
        (record.Add(pieces), ...);
        Get().Push(record);
    }

    // Non-audio thread: writes every queued record in posting order; answers how many.
    std::size_t Flush();
    // Records lost to a full queue since the start.
    std::uint64_t GetDropped() const { return mDropped.load(std::memory_order_relaxed); }

private:
    struct Record {
        const char* file = nullptr;
        int line = 0;
        const char* function = nullptr;
        const char* category = nullptr;
        int level = 0;
        std::uint8_t count = 0;
        std::uint16_t textUsed = 0;
        std::array<AudioLogPiece, kMaxPieces> pieces;
        char text[kTextRoom];

        AudioLogPiece& Next() { return pieces[count++]; }
        void Add(const char* literal)
        {
            AudioLogPiece& p = Next();
            p.kind = AudioLogPiece::Kind::Literal;
            p.literal = literal ? literal : "";
        }
        void Add(const AudioLogText& copied);
        template <std::signed_integral T>
        void Add(T value)
        {
            AudioLogPiece& p = Next();
            p.kind = AudioLogPiece::Kind::Signed;
            p.signedValue = value;
        }
        template <std::unsigned_integral T>
        void Add(T value)
        {
            AudioLogPiece& p = Next();
            p.kind = AudioLogPiece::Kind::Unsigned;
            p.unsignedValue = value;
        }
        template <std::floating_point T>
        void Add(T value)
        {
            AudioLogPiece& p = Next();
            p.kind = AudioLogPiece::Kind::Real;
            p.real = value;
        }
    };
    struct Cell {
        std::atomic<std::size_t> sequence;
        Record record;
    };

    AudioThreadLog();
    ~AudioThreadLog();
    void Push(const Record& record) noexcept;
    bool Pop(Record& record) noexcept;

    // A bounded multi-producer multi-consumer ring (sequence number per cell).
    Cell* mCells;
    alignas(64) std::atomic<std::size_t> mEnqueue{0};
    alignas(64) std::atomic<std::size_t> mDequeue{0};
    std::atomic<std::uint64_t> mDropped{0};
};

} // namespace Zentara::WrapperLib

// Deferred error-entry form of ZLOG_HERE for the audio path.
#define ZAUDIO_LOG_HERE(category, level, ...) \
    ::Zentara::WrapperLib::AudioThreadLog::PostAt(__FILE__, __LINE__, __func__, (category), (level), __VA_ARGS__)
