/*
 * Implements the module's class factory, from which hosts read class records and create instances.
 * RegisterClass stores each version-2 record together with a UTF-16 copy and its create function.
 * The getClassInfo methods copy a record out by index, and createInstance runs the create function
 * of the first entry whose class id matches. The factory counts its own references starting at one
 * and deletes itself on the last release, clearing GlobalPluginFactory if it points here. It also
 * holds one counted reference to the host context that was last set.
 */
#include "PluginFactory.h"

#include "pluginterfaces/base/funknown.h"

#include <cstring>
#include <new>

using namespace Steinberg;

namespace Zentara::WrapperLib {

PluginFactory*& GlobalPluginFactory()
{
    // A function-local static, so the pointer is null before any factory is assigned; callers
    // assign through the returned reference.
    static PluginFactory* factory = nullptr;
    return factory;
}

PluginFactory::PluginFactory(const PFactoryInfo& info) : mFactoryInfo(info) {}

PluginFactory::~PluginFactory()
{
    if (GlobalPluginFactory() == this)
        GlobalPluginFactory() = nullptr;
    // Drops the reference taken in setHostContext.
    if (mHostContext)
        mHostContext->release();
}

bool PluginFactory::RegisterClass(const PClassInfo2& info, CreateInstanceFunction create, void* context)
{
    try {
        // A std::bad_alloc while building or storing the entry is caught here. The class is then
        // left out and false is returned, instead of the exception reaching the host.
        ClassEntry entry{};
        entry.info8 = info;
        entry.info16.fromAscii(info);
        entry.create = create;
        entry.context = context;
        mClasses.push_back(entry);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

tresult PLUGIN_API PluginFactory::queryInterface(const TUID iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    // All four ids return the same IPluginFactory3 pointer, which also serves as each of its base
    // interfaces; a reference is added for the caller.
    if (FUnknownPrivate::iidEqual(iid, IPluginFactory::iid) || FUnknownPrivate::iidEqual(iid, IPluginFactory2::iid) ||
        FUnknownPrivate::iidEqual(iid, IPluginFactory3::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
        addRef();
        *obj = static_cast<IPluginFactory3*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API PluginFactory::addRef()
{
    return ++mRefCount;
}

uint32 PLUGIN_API PluginFactory::release()
{
    const uint32 left = --mRefCount;
    if (left == 0)
        delete this;
    return left;
}

tresult PLUGIN_API PluginFactory::getFactoryInfo(PFactoryInfo* info)
{
    if (!info)
        return kInvalidArgument;
    // A byte copy of the record given to the constructor.
    std::memcpy(static_cast<void*>(info), &mFactoryInfo, sizeof(PFactoryInfo));
    return kResultOk;
}

int32 PLUGIN_API PluginFactory::countClasses()
{
    return static_cast<int32>(mClasses.size());
}

tresult PLUGIN_API PluginFactory::getClassInfo(int32 index, PClassInfo* info)
{
    // The index is checked against countClasses, so a negative or too-large index gives
    // kInvalidArgument and leaves info untouched.
    if (!info || index < 0 || index >= countClasses())
        return kInvalidArgument;
    const PClassInfo2& c = mClasses[static_cast<std::size_t>(index)].info8;
    // The record is zeroed first; then only the fields the version-1 record shares with the stored
    // version-2 record are copied in.
    std::memset(static_cast<void*>(info), 0, sizeof(PClassInfo));
    std::memcpy(info->cid, c.cid, sizeof(TUID));
    info->cardinality = c.cardinality;
    std::memcpy(info->category, c.category, sizeof(info->category));
    std::memcpy(info->name, c.name, sizeof(info->name));
    return kResultOk;
}

tresult PLUGIN_API PluginFactory::getClassInfo2(int32 index, PClassInfo2* info)
{
    if (!info || index < 0 || index >= countClasses())
        return kInvalidArgument;
    std::memcpy(static_cast<void*>(info), &mClasses[static_cast<std::size_t>(index)].info8, sizeof(PClassInfo2));
    return kResultOk;
}

tresult PLUGIN_API PluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info)
{
    if (!info || index < 0 || index >= countClasses())
        return kInvalidArgument;
    std::memcpy(static_cast<void*>(info), &mClasses[static_cast<std::size_t>(index)].info16, sizeof(PClassInfoW));
    return kResultOk;
}

tresult PLUGIN_API PluginFactory::createInstance(FIDString cid, FIDString iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    *obj = nullptr;
    if (!cid || !iid)
        return kInvalidArgument;
    // Entries are searched in registration order, so if two entries share a class id, only the
    // first is ever created.
    for (const ClassEntry& entry : mClasses) {
        if (!FUnknownPrivate::iidEqual(entry.info8.cid, cid))
            continue;
        FUnknown* instance = entry.create(entry.context);
        // A create function that returns null is reported as kNoInterface, with obj left null.
        if (!instance)
            return kNoInterface;
        // The create function's reference is handed over through the query (or dropped on failure).
        const tresult result = instance->queryInterface(iid, obj);
        instance->release();
        if (result != kResultOk)
            *obj = nullptr;
        return result;
    }
    return kNoInterface;
}

tresult PLUGIN_API PluginFactory::setHostContext(FUnknown* context)
{
    // The new context gets its reference before the old one is released, so passing the current
    // context again cannot drop its count to zero in between. Passing null clears the context.
    if (context)
        context->addRef();
    if (mHostContext)
        mHostContext->release();
    mHostContext = context;
    return kResultOk;
}

}  // namespace Zentara::WrapperLib
