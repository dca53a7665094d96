#include "StateDump.h"

#include "HostStateStream.h"

#include "basictools/CLog.h"
#include "basictools/Resources.h"

#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

using namespace Steinberg;

namespace Zentara::WrapperLib {

namespace {

constexpr const char* kStateCategory = "state";

// Written under a temporary name, then renamed, so a reader never sees half a file.
// Without a resources folder nothing is written (the path would start at the root).
bool WriteResourcesFile(const std::string& fileName, std::string_view bytes)
{
    const std::string folder = Resources::GetInstance()->GetResourcesFolder();
    if (folder.empty() || fileName.empty())
        return false;
    const std::filesystem::path target = std::filesystem::path(folder) / fileName;
    std::filesystem::path temporary = target;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush())
            return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, target, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

} // namespace

bool IsStateDumpEnabled()
{
    return CLog::GetInstance()->IsEnabled(kStateCategory, kLogDebug);
}

bool DumpStateStream(IBStream* stream, const std::string& fileName)
{
    if (stream == nullptr || !IsStateDumpEnabled())
        return false;
    int64 position = 0;
    int64 end = 0;
    if (stream->tell(&position) != kResultOk || stream->seek(0, IBStream::kIBSeekEnd, &end) != kResultOk) {
        stream->seek(position, IBStream::kIBSeekSet, nullptr);
        return false;
    }
    stream->seek(position, IBStream::kIBSeekSet, nullptr);
    if (end == 0) {
        ZLOG(kStateCategory, kLogError, "Error when writing file to stream");
        return false;
    }
    // A stream already read to its end gives an empty file.
    std::string bytes;
    ReadRemainingBytes(stream, bytes);
    stream->seek(position, IBStream::kIBSeekSet, nullptr);
    return WriteResourcesFile(fileName, bytes);
}

bool DumpPresetData(const JuceZentaraLib::PresetData& preset, const std::string& fileName)
{
    if (!IsStateDumpEnabled())
        return false;
    // Writing refreshes the identity's metadata in the record written: work on a copy.
    JuceZentaraLib::PresetData copy = preset;
    return WriteResourcesFile(fileName, JuceZentaraLib::PresetData::WriteArchive(copy));
}

} // namespace Zentara::WrapperLib
