#pragma once

#include <cstddef>

namespace Zentara::test {

// Counts calls of the global operator new made on this thread while an instance is alive.
class AllocationCounter {
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    std::size_t count() const noexcept;
};

}  // namespace Zentara::test
