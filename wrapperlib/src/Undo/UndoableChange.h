#pragma once
// One recorded edit that can be reverted and applied again.

#include <cstdint>
#include <functional>
#include <string>

namespace Zentara::WrapperLib {

// Edit source of the undo system's own replays.
inline constexpr std::int32_t kUndoEditSource = 2;

class UndoableChange {
public:
    explicit UndoableChange(std::string description = {}) : mDescription(std::move(description)) {}
    virtual ~UndoableChange() = default;
    UndoableChange(const UndoableChange&) = delete;
    UndoableChange& operator=(const UndoableChange&) = delete;

    // Apply (redo) or revert (undo). False: the change has started work that ends
    // later; the walk continues with the next change from a posted call.
    virtual bool Redo() = 0;
    virtual bool Undo() = 0;
    // Absorbs a later change of the same kind and target.
    virtual bool Merge(const UndoableChange& later);
    // True when the change no longer changes anything.
    virtual bool IsNoOp() const;

    const std::string& GetDescription() const { return mDescription; }

protected:
    std::string mDescription;
};

// A pair of calls. An empty function throws std::bad_function_call when run.
class LambdaUndoableChange : public UndoableChange {
public:
    LambdaUndoableChange(std::function<void()> redo, std::function<void()> undo, std::string description);

    bool Redo() override;
    bool Undo() override;

private:
    std::function<void()> mRedo;
    std::function<void()> mUndo;
};

} // namespace Zentara::WrapperLib
