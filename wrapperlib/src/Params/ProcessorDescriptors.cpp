#include "ProcessorDescriptors.h"

#include "ParamsLog.h"

namespace Zentara::WrapperLib {

bool ProcessorDescriptors::Add(const std::string& libraryPath, const std::string& instanceName, bool isMain)
{
    if (libraryPath.empty() || instanceName.empty()) {
        ORVANEL_PARAMS_LOG_ERROR("description", "empty id or type of descriptor");
        return false;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    ProcessorDescriptor record;
    record.mLibraryPath = libraryPath;
    record.mProcessorInstanceName = instanceName;
    record.mProcessorId = static_cast<std::int32_t>(mDescriptors.size());
    record.mIsMain = isMain ? 1 : 0;
    mDescriptors.push_back(std::move(record));
    return true;
}

const ProcessorDescriptor& ProcessorDescriptors::GetDescriptor(std::string_view instanceName) const
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (const ProcessorDescriptor& record : mDescriptors)
            if (record.mProcessorInstanceName == instanceName)
                return record;
    }
    ORVANEL_PARAMS_LOG_ERROR("description", "ProcessorDescriptors: processor not found: " + std::string(instanceName));
    return mEmpty;
}

bool ProcessorDescriptors::Contains(std::string_view instanceName) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (const ProcessorDescriptor& record : mDescriptors)
        if (record.mProcessorInstanceName == instanceName)
            return true;
    return false;
}

const ProcessorDescriptor* ProcessorDescriptors::FindFirstMain() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (const ProcessorDescriptor& record : mDescriptors)
        if (record.mIsMain != 0)
            return &record;
    return nullptr;
}

std::size_t ProcessorDescriptors::GetCount() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mDescriptors.size();
}

} // namespace Zentara::WrapperLib
