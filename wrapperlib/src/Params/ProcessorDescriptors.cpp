/*
 * Keeps the processors a parameter description declares in a mutex-guarded deque, where each
 * record's id is its position. It answers lookups by instance name, by id or by main flag. Every
 * method takes the same lock, so records can be added and read from different threads. A lookup
 * that misses returns the member empty record (id -1) by reference, and since a deque's push_back
 * never moves existing elements, references already handed out stay valid.
 */
#include "ProcessorDescriptors.h"

#include "ParamsLog.h"

namespace Zentara::WrapperLib {

bool ProcessorDescriptors::Add(const std::string& libraryPath, const std::string& instanceName, bool isMain)
{
    // Checked before the lock is taken; a refused record takes no id, so ids stay equal to
    // positions.
    if (libraryPath.empty() || instanceName.empty()) {
        ORVANEL_PARAMS_LOG_ERROR("description", "empty id or type of descriptor");
        return false;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    ProcessorDescriptor record;
    record.mLibraryPath = libraryPath;
    record.mProcessorInstanceName = instanceName;
    // Taken under the lock from the current size, so the first record gets 0 and the next gets 1,
    // and GetDescriptorById can index by id directly.
    record.mProcessorId = static_cast<std::int32_t>(mDescriptors.size());
    record.mIsMain = isMain ? 1 : 0;
    mDescriptors.push_back(std::move(record));
    return true;
}

const ProcessorDescriptor& ProcessorDescriptors::GetDescriptor(std::string_view instanceName) const
{
    {
        // The inner block releases the lock before a miss is logged.
        std::lock_guard<std::mutex> lock(mMutex);
        for (const ProcessorDescriptor& record : mDescriptors)
            if (record.mProcessorInstanceName == instanceName)
                return record;
    }
    ORVANEL_PARAMS_LOG_ERROR("description", "ProcessorDescriptors: processor not found: " + std::string(instanceName));
    return mEmpty;
}

const ProcessorDescriptor& ProcessorDescriptors::GetDescriptorById(std::int32_t id) const
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Negative ids, the empty record's -1 among them, fall through to the empty record.
        if (id >= 0 && static_cast<std::size_t>(id) < mDescriptors.size())
            return mDescriptors[static_cast<std::size_t>(id)];
    }
    ORVANEL_PARAMS_LOG_ERROR("description", "parameter not found");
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

std::string ProcessorDescriptors::GetStateText(std::string text) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (std::size_t i = 0; i < mDescriptors.size(); ++i) {
        const ProcessorDescriptor& d = mDescriptors[i];
        text += "ProcessorDescriptor idx" + std::to_string(i) + " Type:" + d.mLibraryPath +
                " Name:" + d.mProcessorInstanceName + " Id:" + std::to_string(d.mProcessorId) + "\n";
    }
    return text;
}

std::size_t ProcessorDescriptors::GetCount() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mDescriptors.size();
}

} // namespace Zentara::WrapperLib
