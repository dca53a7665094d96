/*
 * Builds the process-wide VST3 factory of the plug-in and the objects it creates.
 * GetOrvanelPluginFactory returns the shared factory with an added reference, or on first use
 * fills the vendor record and registers two classes: the instrument, created by
 * Orvanel2Controller::createInstance, and a compatibility class whose object carries the
 * instrument's class id, VST2 unique id and name. Both class records come from MakeClassInfo, and
 * the controller supplies OrvanelContentLoader, which adds the table mappings.
 */
#include "Orvanel2Controller.h"

#include "Orvanel2ContentLoader.h"

#include "VST3/PluginCompatibility.h"
#include "VST3/PluginFactory.h"

#include "basictools/CLog.h"

#include <algorithm>
#include <cstring>
#include <new>

using namespace Steinberg;

namespace Zentara::Orvanel {

// The four words are the ASCII texts 'Zent', 'AVIS', 'Orvl' and 'Proc'.
const FUID kInstrumentClassId(0x5A656E74, 0x41564953, 0x4F72766C, 0x50726F63);
const FUID kCompatibilityClassId = FUID::fromTUID(IPluginCompatibility_iid);

namespace {

// Copies at most N bytes and writes no terminator itself, so it relies on the field having been
// zeroed.
template <std::size_t N>
void CopyText(char8 (&field)[N], const char* text)
{
    // The rest of the field stays zero (the record was cleared first).
    const std::size_t length = strnlen(text, N);
    std::memcpy(field, text, length);
}

FUnknown* CreateCompatibility(void*)
{
    // Built once on the first call; every call still returns a new compatibility object sharing
    // this description.
    static const WrapperLib::PluginCompatibility::Description description = [] {
        WrapperLib::PluginCompatibility::Description d{};
        kInstrumentClassId.toTUID(d.newId);
        d.vst2UniqueId = kVst2UniqueId;
        d.className = kPluginName;
        return d;
    }();
    // Casting to IPluginCompatibility first picks the FUnknown reached through that interface.
    return static_cast<IPluginCompatibility*>(new WrapperLib::PluginCompatibility(description));
}

}  // namespace

FUnknown* Orvanel2Controller::createInstance(void*)
{
    try {
        auto* controller = new Orvanel2Controller();
        return static_cast<Vst::IEditController*>(controller);
    } catch (...) {
        // Members already built were destroyed by the failed construction; the memory is freed too.
        LogError("internal", "could not create instance of controller\n");
        return nullptr;
    }
}

std::unique_ptr<WrapperLib::ContentLoader> Orvanel2Controller::CreateContentLoader(
    std::uint32_t instrumentId, bool readProcessors, std::vector<std::string> controllerNames)
{
    return std::make_unique<OrvanelContentLoader>(instrumentId, readProcessors, std::move(controllerNames));
}

PClassInfo2 MakeClassInfo(const TUID classId, const char* category)
{
    PClassInfo2 info;
    // The memset zeroes every text field so CopyText can leave the tails untouched.
    std::memset(static_cast<void*>(&info), 0, sizeof(info));
    std::memcpy(info.cid, classId, sizeof(TUID));
    info.cardinality = PClassInfo::kManyInstances;
    CopyText(info.category, category);
    CopyText(info.name, kPluginName);
    info.classFlags = 0;
    CopyText(info.subCategories, kPluginSubCategories);
    CopyText(info.version, kPluginVersion);
    CopyText(info.sdkVersion, kPluginSdkVersion);
    return info;
}

IPluginFactory* GetOrvanelPluginFactory()
{
    WrapperLib::PluginFactory*& factory = WrapperLib::GlobalPluginFactory();
    // A later call reuses the stored factory and adds one reference for its caller.
    if (factory) {
        factory->addRef();
        return factory;
    }

    PFactoryInfo info;
    std::memset(static_cast<void*>(&info), 0, sizeof(info));
    CopyText(info.vendor, kVendorName);
    CopyText(info.url, kVendorUrl);
    CopyText(info.email, kVendorEmail);
    info.flags = PFactoryInfo::kUnicode;
    factory = new WrapperLib::PluginFactory(info);

    // Static, so each class record is built only once per process even if this branch runs again.
    static const PClassInfo2 instrument = [] {
        TUID cid;
        kInstrumentClassId.toTUID(cid);
        return MakeClassInfo(cid, kVstAudioEffectClass);
    }();
    factory->RegisterClass(instrument, &Orvanel2Controller::createInstance);

    static const PClassInfo2 compatibility = [] {
        TUID cid;
        kCompatibilityClassId.toTUID(cid);
        return MakeClassInfo(cid, "Plugin Compatibility Class");
    }();
    factory->RegisterClass(compatibility, &CreateCompatibility);
    return factory;
}

}  // namespace Zentara::Orvanel
