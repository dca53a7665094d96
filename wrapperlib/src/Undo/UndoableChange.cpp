/*
 * Gives the base change its defaults: it never merges and is never a no-op, so a transaction only
 * shrinks for subclasses that override these. Also holds the lambda change, which runs its call
 * and reports it finished at once, and the steady clock, which is a single shared instance.
 */
#include "UndoableChange.h"

#include "UndoEnvironment.h"

#include <chrono>

namespace Zentara::WrapperLib {

bool UndoableChange::Merge(const UndoableChange&)
{
    return false;
}

bool UndoableChange::IsNoOp() const
{
    return false;
}

LambdaUndoableChange::LambdaUndoableChange(std::function<void()> redo, std::function<void()> undo,
                                           std::string description)
    : UndoableChange(std::move(description)), mRedo(std::move(redo)), mUndo(std::move(undo))
{
}

bool LambdaUndoableChange::Redo()
{
    mRedo();
    return true;
}

bool LambdaUndoableChange::Undo()
{
    mUndo();
    return true;
}

std::int64_t SteadyUndoClock::NowNanoseconds() const
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

SteadyUndoClock& SteadyUndoClock::Instance()
{
    static SteadyUndoClock clock;
    return clock;
}

} // namespace Zentara::WrapperLib
