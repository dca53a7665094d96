/*
 * Converts high-resolution counter readings to nanoseconds, records the module's load time during
 * static initialisation, and recognises or splits streams of text archives that start with the
 * shared signature.
 */
#include "basictools/SharedKeys.h"

#include "platform/Platform.h"

namespace Zentara {

std::int64_t CounterToNanoseconds(std::int64_t count, std::int64_t frequency)
{
    constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
    // At 10 MHz one tick is exactly 100 ns, so a single multiply replaces both divisions.
    if (frequency == 10'000'000)
        return count * 100;
    // Whole seconds and the remainder are scaled separately so count times 1e9 never overflows:
    // count 25 at frequency 10 gives 2e9 + 5e9/10 = 2.5e9.
    return count / frequency * kNanosecondsPerSecond + count % frequency * kNanosecondsPerSecond / frequency;
}

std::int64_t MonotonicNanoseconds()
{
    return CounterToNanoseconds(Platform::HighResolutionCounter(), Platform::HighResolutionFrequency());
}

const std::int64_t kModuleLoadTime = MonotonicNanoseconds();

bool IsTextArchive(std::string_view stream)
{
    return stream.size() > kTextArchiveSignature.size() && stream.starts_with(kTextArchiveSignature);
}

std::vector<std::string_view> SplitTextArchives(std::string_view stream)
{
    std::vector<std::string_view> archives;
    std::size_t start = stream.find(kTextArchiveSignature);
    while (start != std::string_view::npos) {
        std::size_t next = stream.find(kTextArchiveSignature, start + kTextArchiveSignature.size());
        // Each piece runs from one signature up to the next one, the last piece to the end of the
        // stream; any text before the first signature is dropped.
        archives.push_back(stream.substr(start, next == std::string_view::npos ? next : next - start));
        start = next;
    }
    return archives;
}

}  // namespace Zentara
