#pragma once
// A host-visible parameter: the VST3 SDK's Parameter (information, texts and plain
// values for the host) and the framework's parameter object in one. All SDK
// operations work on normalized values in [0, 1]. Message thread only.

#include "BaseParameter.h"

#include "basictools/math/mapping/ValueMapping.h"

#include "public.sdk/source/vst/vstparameters.h"

#include <cstdint>
#include <string>

namespace Zentara::WrapperLib {

class VstParam : public Steinberg::Vst::Parameter, public BaseParameter {
public:
    // `unitText` "s-ms..." shows "s" to the host and "ms-s..." shows "ms".
    VstParam(ParamId id, std::int32_t index, const std::string& name, const std::string& unitText, float defaultValue,
             std::int32_t hostFlags, const ItemList* items, Steinberg::Vst::UnitID unitId,
             const MappingTools::ValueMapping& mapping, ParameterNotifier* notifier);

    // List: the item index, trunc(n x normalized) limited to 0..n-1. Otherwise the
    // mapping's plain value. Both in 32-bit float.
    Steinberg::Vst::ParamValue toPlain(Steinberg::Vst::ParamValue normalized) const override;
    // List: trunc(plain) / (n - 1), 0 with a single item. Otherwise the mapping's inverse.
    Steinberg::Vst::ParamValue toNormalized(Steinberg::Vst::ParamValue plain) const override;
    // List: the item text; otherwise the plain value with 0 decimals from 100 up, 1 from
    // 10, 2 from 1 and 3 below. At most 127 UTF-16 units and a terminator.
    void toString(Steinberg::Vst::ParamValue normalized, Steinberg::Vst::String128 text) const override;
    // A number (value parameters), or an item text or index (lists); false leaves
    // `normalized` unchanged.
    bool fromString(const Steinberg::Vst::TChar* text, Steinberg::Vst::ParamValue& normalized) const override;

    // An empty name becomes "Undefined"; the SDK titles follow.
    void SetName(const std::string& name) override;
    // Origins 0 and 1 (the host's own changes) write the SDK value without the change
    // signal, so the host's edit is not echoed; other origins go through setNormalized.
    void OnValueStored(const ParamValue& value, std::int32_t origin) override;

    const MappingTools::ValueMapping& GetMapping() const { return mMapping; }
    std::int32_t GetIndex() const { return mIndex; }

    // SDK reference counting and identity come from Parameter (FObject).
    OBJ_METHODS(VstParam, Steinberg::Vst::Parameter)

private:
    std::int32_t StepCount() const;

    MappingTools::ValueMapping mMapping;
    std::int32_t mIndex;
};

// The SDK's unit text for a descriptor's unit text.
std::string MakeHostUnitText(const std::string& unitText);

// UTF-8 into a zero-terminated UTF-16 field of `capacity` units (at most capacity - 1
// written, never splitting a surrogate pair); invalid UTF-8 is replaced.
void CopyUtf8ToUtf16(const std::string& text, char16_t* field, std::size_t capacity);
std::string Utf16ToUtf8(const char16_t* text);

} // namespace Zentara::WrapperLib
