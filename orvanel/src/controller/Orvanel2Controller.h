#pragma once
// The product's plug-in object: the framework's BaseController with this product's
// factory class records and create function.

#include "VST3/BaseController.h"

#include "pluginterfaces/base/ipluginbase.h"

namespace Zentara::Orvanel {

// "Orvanel V", the instrument's class id and the compatibility class id.
inline constexpr const char* kPluginName = "Orvanel V";
inline constexpr const char* kPluginSubCategories = "Instrument|Synth";
inline constexpr const char* kPluginVersion = "2.13.4.6366";
inline constexpr const char* kPluginSdkVersion = "VST 3.7.5";
inline constexpr const char* kVendorName = "Zentara";
inline constexpr const char* kVendorUrl = "https://www.zentara.example";
inline constexpr const char* kVendorEmail = "mailto:support@zentara.example";
inline constexpr Steinberg::uint32 kVst2UniqueId = 0x4F72766C;   // 'Orvl'

extern const Steinberg::FUID kInstrumentClassId;       // 'Zent' 'AVIS' 'Orvl' 'Proc'
extern const Steinberg::FUID kCompatibilityClassId;    // IPluginCompatibility's interface id

class Orvanel2Controller : public WrapperLib::BaseController {
public:
    // The new object's IEditController part as FUnknown, or null (logged) when
    // construction throws. The context argument is not used.
    static Steinberg::FUnknown* createInstance(void* context);

    // The product's loader, with its table mappings.
    std::unique_ptr<WrapperLib::ContentLoader> CreateContentLoader(std::uint32_t instrumentId, bool readProcessors,
                                                                   std::vector<std::string> controllerNames) override;
};

// Clears the record, then copies each text up to its zero or the field's width.
Steinberg::PClassInfo2 MakeClassInfo(const Steinberg::TUID classId, const char* category);

// The process-wide factory with its two classes; the caller receives one counted reference.
Steinberg::IPluginFactory* GetOrvanelPluginFactory();

}  // namespace Zentara::Orvanel
