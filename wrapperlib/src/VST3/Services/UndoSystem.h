#pragma once
// The plug-in object's undo history: constructed empty; the least state the edit
// gesture uses until the undo subsystem is built.

#include "Params/ParamIds.h"

#include <cstdint>
#include <set>
#include <string>

namespace Zentara::WrapperLib {

class IUndoSystem {
public:
    virtual ~IUndoSystem() = default;
    // True from the start of an undo or redo navigation to its end.
    virtual bool IsApplying() const = 0;
};

class UndoSystem : public IUndoSystem {
public:
    bool IsApplying() const override { return mApplying; }
    bool IsEmpty() const { return mTransactionCount == 0; }
    void Clear() { mTransactionCount = 0; mEditedIds.clear(); mGesture = false; }

    std::set<ParamId> mEditedIds;     // parameters under edit
    bool mGesture = false;
    std::int64_t mLastEditTime = 0;   // steady clock, nanoseconds

private:
    bool mApplying = false;
    std::size_t mTransactionCount = 0;
    std::string mTransactionName;
};

class IUndoSystemGetter {
public:
    virtual ~IUndoSystemGetter() = default;
    virtual IUndoSystem* GetUndoSystem() = 0;
};

}  // namespace Zentara::WrapperLib
