#pragma once
// Base of every parameter action declared in the actions file. An action listens to
// the parameters it follows (registered through the plug-in object) and leaves them
// all when destroyed (IParamListener does that). Message thread only.

#include "Params/IParamListener.h"

namespace Zentara::WrapperLib {

class IParamAction : public IParamListener {
public:
    ~IParamAction() override = default;
};

} // namespace Zentara::WrapperLib
