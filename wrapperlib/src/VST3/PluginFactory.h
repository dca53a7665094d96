#pragma once
// The module's class factory: a fixed factory record and a list of classes, each a
// version-2 class record with its create function. Answers the 8-bit, version-2 and
// UTF-16 class records (factory flag 16).

#include "pluginterfaces/base/ipluginbase.h"

#include <atomic>
#include <vector>

namespace Zentara::WrapperLib {

using CreateInstanceFunction = Steinberg::FUnknown* (*)(void* context);

class PluginFactory : public Steinberg::IPluginFactory3 {
public:
    explicit PluginFactory(const Steinberg::PFactoryInfo& info);
    virtual ~PluginFactory();
    PluginFactory(const PluginFactory&) = delete;
    PluginFactory& operator=(const PluginFactory&) = delete;

    // The UTF-16 record is derived from the 8-bit one. Always succeeds here (a failed
    // allocation would leave the class out, as the factory contract allows).
    bool RegisterClass(const Steinberg::PClassInfo2& info, CreateInstanceFunction create, void* context = nullptr);

    // FUnknown
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    // IPluginFactory
    Steinberg::tresult PLUGIN_API getFactoryInfo(Steinberg::PFactoryInfo* info) override;
    Steinberg::int32 PLUGIN_API countClasses() override;
    Steinberg::tresult PLUGIN_API getClassInfo(Steinberg::int32 index, Steinberg::PClassInfo* info) override;
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::FIDString cid, Steinberg::FIDString iid,
                                                 void** obj) override;
    // IPluginFactory2
    Steinberg::tresult PLUGIN_API getClassInfo2(Steinberg::int32 index, Steinberg::PClassInfo2* info) override;
    // IPluginFactory3
    Steinberg::tresult PLUGIN_API getClassInfoUnicode(Steinberg::int32 index, Steinberg::PClassInfoW* info) override;
    Steinberg::tresult PLUGIN_API setHostContext(Steinberg::FUnknown* context) override;

    Steinberg::FUnknown* GetHostContext() const { return mHostContext; }

private:
    struct ClassEntry {
        Steinberg::PClassInfo2 info8;
        Steinberg::PClassInfoW info16;
        CreateInstanceFunction create;
        void* context;
    };

    Steinberg::PFactoryInfo mFactoryInfo;
    std::vector<ClassEntry> mClasses;
    std::atomic<Steinberg::uint32> mRefCount{1};
    Steinberg::FUnknown* mHostContext = nullptr;   // counted
};

// The process-wide factory that GetPluginFactory hands out; a factory clears it when
// its last reference goes, so the next GetPluginFactory builds a new one.
PluginFactory*& GlobalPluginFactory();

}  // namespace Zentara::WrapperLib
