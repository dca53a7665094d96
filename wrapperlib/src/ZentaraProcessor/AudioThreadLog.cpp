/*
 * Implements the lock-free ring behind AudioThreadLog. Push claims a cell for a posted Record, and
 * Flush drains cells through Pop and formats each record into CLog or standard output. Each cell's
 * sequence number gives its state at ring position pos: a value of pos means the cell is free for
 * a producer, and pos + 1 means it holds a record for a consumer. After a pop the value becomes
 * pos + kCapacity, which frees the cell for the next lap.
 */
#include "AudioThreadLog.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <sstream>

namespace Zentara::WrapperLib {

AudioThreadLog& AudioThreadLog::Get()
{
    // Lives until the module is unloaded (or the process ends): a host unloads the plug-in
    // module only after its last instance, and with it every thread that posts here, is gone.
    // A never-freed instance would be lost at each unload of the module.
    static AudioThreadLog instance;
    return instance;
}

AudioThreadLog::~AudioThreadLog()
{
    delete[] mCells;
}

AudioThreadLog::AudioThreadLog() : mCells(new Cell[kCapacity])
{
    // Cell i starts at sequence i, so on the first lap it is free exactly for enqueue position i.
    for (std::size_t i = 0; i < kCapacity; ++i)
        mCells[i].sequence.store(i, std::memory_order_relaxed);
}

void AudioThreadLog::Record::Add(const AudioLogText& copied)
{
    AudioLogPiece& p = Next();
    p.kind = AudioLogPiece::Kind::Text;
    // All copied texts in a record share kTextRoom bytes: with 100 used, a 50-byte text keeps only
    // its first 20.
    const std::size_t room = kTextRoom - textUsed;
    const std::size_t n = copied.text.size() < room ? copied.text.size() : room;
    if (n > 0)
        std::memcpy(text + textUsed, copied.text.data(), n);
    p.text.offset = textUsed;
    p.text.length = static_cast<std::uint16_t>(n);
    textUsed = static_cast<std::uint16_t>(textUsed + n);
}

void AudioThreadLog::Push(const Record& record) noexcept
{
    std::size_t pos = mEnqueue.load(std::memory_order_relaxed);
    for (;;) {
        Cell& cell = mCells[pos % kCapacity];
        const std::size_t seq = cell.sequence.load(std::memory_order_acquire);
        // A negative diff means the cell still holds last lap's unread record, so the ring is
        // full. A positive diff means another producer took pos.
        const auto diff = static_cast<std::ptrdiff_t>(seq) - static_cast<std::ptrdiff_t>(pos);
        if (diff == 0) {
            // A failed or spurious compare-exchange reloads pos and the loop retries.
            if (mEnqueue.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                cell.record = record;
                // The release store publishes the copied record before a consumer's acquire load
                // can see pos + 1.
                cell.sequence.store(pos + 1, std::memory_order_release);
                return;
            }
        } else if (diff < 0) {
            mDropped.fetch_add(1, std::memory_order_relaxed);
            return;
        } else {
            pos = mEnqueue.load(std::memory_order_relaxed);
        }
    }
}

bool AudioThreadLog::Pop(Record& record) noexcept
{
    std::size_t pos = mDequeue.load(std::memory_order_relaxed);
    for (;;) {
        Cell& cell = mCells[pos % kCapacity];
        const std::size_t seq = cell.sequence.load(std::memory_order_acquire);
        // A negative diff means the cell hasn't been filled for this lap yet, so the queue is
        // empty.
        const auto diff = static_cast<std::ptrdiff_t>(seq) - static_cast<std::ptrdiff_t>(pos + 1);
        if (diff == 0) {
            if (mDequeue.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                record = cell.record;
                // Position 3 frees cell 3 for enqueue position 515.
                cell.sequence.store(pos + kCapacity, std::memory_order_release);
                return true;
            }
        } else if (diff < 0) {
            return false;
        } else {
            pos = mDequeue.load(std::memory_order_relaxed);
        }
    }
}

std::size_t AudioThreadLog::Flush()
{
    // One flusher at a time keeps the lines in posting order.
    static std::mutex flushMutex;
    std::lock_guard<std::mutex> lock(flushMutex);
    std::size_t written = 0;
    Record record;
    while (Pop(record)) {
        std::ostringstream s;
        for (std::uint8_t i = 0; i < record.count; ++i) {
            const AudioLogPiece& p = record.pieces[i];
            switch (p.kind) {
            case AudioLogPiece::Kind::Literal: s << p.literal; break;
            case AudioLogPiece::Kind::Signed: s << p.signedValue; break;
            case AudioLogPiece::Kind::Unsigned: s << p.unsignedValue; break;
            case AudioLogPiece::Kind::Real: s << p.real; break;
            case AudioLogPiece::Kind::Text: s.write(record.text + p.text.offset, p.text.length); break;
            }
        }
        ++written;
        if (!record.category) {
            std::printf("%s\n", s.str().c_str());
            std::fflush(stdout);
            continue;
        }
        CLog* log = CLog::GetInstance();
        // Only records posted with a file get the file, line and function prefix.
        if (record.file)
            log->LogAt(record.file, record.line, record.function, record.category, record.level, s.str());
        else
            log->Log(record.category, record.level, s.str());
    }
    return written;
}

} // namespace Zentara::WrapperLib
