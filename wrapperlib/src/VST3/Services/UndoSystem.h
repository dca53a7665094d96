#pragma once
// The plug-in object's undo history: the parameter model's `UndoSystem`, and the
// getter through which the user interface reaches it.

#include "Undo/UndoSystem.h"

namespace Zentara::WrapperLib {

class IUndoSystemGetter {
public:
    virtual ~IUndoSystemGetter() = default;
    virtual IUndoSystem* GetUndoSystem() = 0;
};

}  // namespace Zentara::WrapperLib
