#pragma once
// The plug-in object's undo history: the parameter model's `UndoSystem`, and the
// getter through which the user interface reaches it.

#include "Undo/UndoSystem.h"

namespace Zentara::WrapperLib {

class IUndoSystemGetter {
public:
    virtual ~IUndoSystemGetter() = default;
    // Listeners are held in the undo system's listener set, not owned.
    virtual void AddUndoListener(IUndoSystem::Listener& listener) = 0;
    virtual void RemoveUndoListener(IUndoSystem::Listener& listener) = 0;
    virtual IUndoSystem* GetUndoSystem() = 0;
};

}  // namespace Zentara::WrapperLib
