#pragma once
// Read access to one parameter object of a slot, whatever its kind.

#include "ParamIds.h"
#include "ParamValue.h"

#include <cstddef>
#include <string>

namespace Zentara::WrapperLib {

class ParamInterface {
public:
    virtual ~ParamInterface() = default;
    virtual const ParamValue& GetValue() const = 0;
    virtual const std::string& GetName() const = 0;
    virtual ParamId GetId() const = 0;
    // Normalized default (0 for a data parameter).
    virtual float GetDefaultValue() const = 0;
    virtual bool IsList() const = 0;
    virtual std::size_t GetItemCount() const = 0;
};

} // namespace Zentara::WrapperLib
