#pragma once
// The processors a parameter description declares, in declaration order.

#include "basictools/CSingleton.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

namespace Zentara::WrapperLib {

struct ProcessorDescriptor {
    std::string mLibraryPath;
    std::string mProcessorInstanceName;
    std::int32_t mProcessorId = -1; // position in the registry
    std::int32_t mIsMain = 0;
};

class ProcessorDescriptors : public CSingleton<ProcessorDescriptors> {
public:
    // Appends a record (no duplicate check); empty texts are refused and logged.
    bool Add(const std::string& libraryPath, const std::string& instanceName, bool isMain);
    // The first record with that instance name, or the empty record (logged).
    // Records never move, so the reference stays valid as records are added.
    const ProcessorDescriptor& GetDescriptor(std::string_view instanceName) const;
    bool AddDescriptor(const std::string& libraryPath, const std::string& instanceName, bool isMain)
    {
        return Add(libraryPath, instanceName, isMain);
    }
    // The record of that id (its position), or the empty record (id -1) with the
    // log "parameter not found".
    const ProcessorDescriptor& GetDescriptorById(std::int32_t id) const;
    // Appends "ProcessorDescriptor idx<i> Type:<path> Name:<name> Id:<id>\n" per record.
    std::string GetStateText(std::string text = {}) const;
    std::size_t GetCount() const;
    // Whether a record has that instance name (no log on a miss).
    bool Contains(std::string_view instanceName) const;
    // The first record whose main flag is set; null when there is none.
    const ProcessorDescriptor* FindFirstMain() const;

private:
    mutable std::mutex mMutex;
    std::deque<ProcessorDescriptor> mDescriptors;
    ProcessorDescriptor mEmpty;
};

} // namespace Zentara::WrapperLib
