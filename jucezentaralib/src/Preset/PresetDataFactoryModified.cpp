/*
 * Converts a preset identity's favourite mark to and from a small text archive kept in a side
 * file. WriteSideFile builds the archive through WriteArchive and stores it. ReadSideFile loads
 * the file and parses it through ReadArchive. ApplySideFile copies the parsed mark back into a
 * factory identity. Every failure ends as a false or empty result rather than an exception
 * escaping to the caller.
 */
#include "Preset/PresetDataFactoryModified.h"

#include "Preset/PresetDataId.h"
#include "Preset/TextArchive.h"

#include "basictools/CLog.h"
#include "basictools/PathHelpers.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace Zentara::JuceZentaraLib {

std::string PresetDataFactoryModified::WriteArchive() const
{
    TextArchiveWriter archive;
    // The reader expects this preamble before the flag, though it does not check the class version
    // written here.
    archive.WriteClassPreamble(ArchiveClass::PresetDataFactoryModified, kClassVersion);
    archive.WriteBool(liked);
    return archive.Finish();
}

PresetDataFactoryModified PresetDataFactoryModified::ReadArchive(std::string_view text)
{
    TextArchiveReader archive(text);
    archive.ReadClassPreamble(ArchiveClass::PresetDataFactoryModified);
    PresetDataFactoryModified record;
    record.liked = archive.ReadBool();
    return record;
}

bool PresetDataFactoryModified::WriteSideFile(const std::filesystem::path& path, const PresetDataId& id)
{
    PresetDataFactoryModified record;
    record.liked = id.isFavorite;
    const std::string text = record.WriteArchive();

    std::error_code error;
    // The error_code overload does not throw; a folder that could not be made surfaces as a failed
    // write below.
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), error);
    if (!WriteFileAtomically(path, text)) {
        ZLOG("preset", kLogError, "Cannot write favourite file ", path.string());
        return false;
    }
    return true;
}

std::optional<bool> PresetDataFactoryModified::ReadSideFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    // A side file is a few dozen bytes; anything far larger is not one.
    constexpr std::size_t kMaxSideFileSize = 4096;
    // One byte more than the limit is requested so that an oversized file shows itself: a
    // 5000-byte file yields a count of 4097 and is rejected unparsed.
    std::string text(kMaxSideFileSize + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    const auto length = static_cast<std::size_t>(in.gcount());
    if (length > kMaxSideFileSize)
        return std::nullopt;
    text.resize(length);
    // Parse errors such as a flag of "2" become an empty result with a warning, so a damaged side
    // file only loses the mark.
    try {
        return ReadArchive(text).liked;
    } catch (const std::exception& e) {
        ZLOG("preset", kLogWarning, "Unreadable favourite file ", path.string(), " : ", e.what());
        return std::nullopt;
    }
}

bool PresetDataFactoryModified::ApplySideFile(const std::filesystem::path& path, PresetDataId& id)
{
    // Identities that are not factory presets never take their mark from a side file.
    if (!id.isFactory)
        return false;
    const std::optional<bool> liked = ReadSideFile(path);
    if (!liked)
        return false;
    id.isFavorite = *liked;
    return true;
}

} // namespace Zentara::JuceZentaraLib
