#pragma once
// What the undo system needs of its surroundings: a steady clock and a way to run a
// call later on the thread that drives it. The plug-in binds the dispatcher to
// JUCE's message loop; tests use a settable clock and run posted calls themselves.

#include <cstdint>
#include <functional>

namespace Zentara::WrapperLib {

class IUndoClock {
public:
    virtual ~IUndoClock() = default;
    // Steady time in nanoseconds; only differences matter.
    virtual std::int64_t NowNanoseconds() const = 0;
};

// std::chrono::steady_clock.
class SteadyUndoClock : public IUndoClock {
public:
    std::int64_t NowNanoseconds() const override;
    static SteadyUndoClock& Instance();
};

class IUndoDispatcher {
public:
    virtual ~IUndoDispatcher() = default;
    // Runs `call` later on the thread that owns the undo system (the message thread),
    // never inside this call.
    virtual void Post(std::function<void()> call) = 0;
};

} // namespace Zentara::WrapperLib
