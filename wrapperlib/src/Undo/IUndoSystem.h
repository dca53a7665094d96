#pragma once
// The undo history as the user interface sees it: undo and redo widgets, the
// history list and the hardware controllers' undo buttons. Message thread only.

#include <cstdint>
#include <functional>
#include <string>

namespace Zentara::WrapperLib {

class IUndoSystem {
public:
    class Listener {
    public:
        virtual ~Listener() = default;
        // The history, the current position or the busy state changed.
        virtual void UndoHistoryChanged(IUndoSystem& undoSystem) = 0;
    };

    virtual ~IUndoSystem() = default;

    virtual void AddLambdaChange(std::function<void()> redo, std::function<void()> undo, const std::string& name) = 0;
    virtual bool IsEnabled() const = 0;
    virtual void SetEnabled(bool enabled) = 0;
    // Number of transactions applied; 0 is the initial state.
    virtual std::int32_t GetCurrentIndex() const = 0;
    virtual std::int32_t GetHistorySize() const = 0;
    // 0 is "Initial State"; n names transaction n - 1.
    virtual std::string GetTransactionName(std::int32_t index) const = 0;
    virtual void Undo() = 0;
    virtual bool CanUndo() const = 0;
    virtual void Redo() = 0;
    virtual bool CanRedo() const = 0;
    // True while an undo, redo or jump is under way.
    virtual bool IsBusy() const = 0;
    virtual void Clear() = 0;
    virtual void GoTo(std::int32_t index) = 0;
    // reverseOrder: undo walks the transaction's changes from the last one back.
    virtual void BeginTransaction(const std::string& name, bool reverseOrder) = 0;
    // keepJoining: the next change may still join the transaction just closed.
    virtual void EndTransaction(bool keepJoining) = 0;
    virtual void SetPendingName(const std::string& name) = 0;
    virtual void ResumeTransaction() = 0;
    virtual std::int64_t MarkChangeTime() = 0;
    virtual bool IsTransactionOpen() const = 0;
    virtual bool HasPendingName() const = 0;
    virtual bool WouldStartNewTransaction() const = 0;
    virtual void SetTransactionOrder(bool reverseOrder) = 0;

    // Listeners are not owned; each removes itself before it goes away.
    virtual void AddListener(Listener& listener) = 0;
    virtual void RemoveListener(Listener& listener) = 0;
};

} // namespace Zentara::WrapperLib
