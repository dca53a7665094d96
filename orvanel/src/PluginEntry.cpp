// The exported entry points of orvanel_vst3.so. Everything else in the module is hidden.

#include "controller/Orvanel2Controller.h"

#include "VST3/ModuleEntry.h"
#include "VST3/Vst2Entry.h"

#define ORVANEL_EXPORT extern "C" __attribute__((visibility("default")))

using namespace Zentara;

ORVANEL_EXPORT Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
{
    return Orvanel::GetOrvanelPluginFactory();
}

// Linux VST3 module entry and exit; the handle is not needed (the module finds its own file).
ORVANEL_EXPORT bool ModuleEntry(void*)
{
    return WrapperLib::EnterModule();
}

ORVANEL_EXPORT bool ModuleExit()
{
    return WrapperLib::ExitModule();
}

ORVANEL_EXPORT bool InitDll()
{
    return WrapperLib::EnterModule();
}

ORVANEL_EXPORT bool ExitDll()
{
    return WrapperLib::ExitModule();
}

ORVANEL_EXPORT WrapperLib::Vst2::AEffect* VSTPluginMain(WrapperLib::Vst2::HostCallback host)
{
    return WrapperLib::Vst2::PluginMain(host);
}

ORVANEL_EXPORT WrapperLib::Vst2::AEffect* MAIN(WrapperLib::Vst2::HostCallback host)
{
    return VSTPluginMain(host);
}
