#pragma once
// Counts operator new calls made on the calling thread while a ScopedAllocationCount
// is alive (the test executable replaces the global operator new).

#include <cstddef>

namespace Zentara::WrapperLib::Testing {

class ScopedAllocationCount {
public:
    ScopedAllocationCount();
    ~ScopedAllocationCount();
    ScopedAllocationCount(const ScopedAllocationCount&) = delete;
    ScopedAllocationCount& operator=(const ScopedAllocationCount&) = delete;
    std::size_t Count() const;
};

} // namespace Zentara::WrapperLib::Testing
