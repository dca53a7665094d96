#pragma once
// Names by which several subsystems address the same files, folders, XML keys, signals
// and message fields, so every writer and reader spells them alike; and the module's
// load time.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace Zentara {

// Playlists and projects.
inline constexpr std::string_view kUserFolderName = "User";
inline constexpr std::string_view kPlaylistName = "Playlist";
inline constexpr std::string_view kPlaylistsFolderName = "Playlists";
inline constexpr std::string_view kLegacyConcertFileName = "plugin.concert.xml";
inline constexpr std::string_view kPlaylistBackupFileName = "PlaylistBackup.zip";
inline constexpr std::string_view kProjectsBackupFileName = "ProjectsBackup.zip";
inline constexpr std::string_view kProjectsFolderName = "projects";
inline constexpr std::string_view kProjectInfoFileName = "project_info.xml";
inline constexpr std::string_view kPlaylistArchiveExtension = ".zplst";
inline constexpr std::string_view kLegacyConcertExtension = ".tbconcert";
// Element and attribute names of legacy concert files, also used as plain attribute names.
inline constexpr std::string_view kPlaylistKey = "playlist";
inline constexpr std::string_view kPresetKey = "preset";
inline constexpr std::string_view kPathKey = "path";
inline constexpr std::string_view kNotesKey = "notes";
inline constexpr std::string_view kNameKey = "name";

// Addresses the plug-in view's host interface supplies.
inline constexpr std::string_view kResourcesUrlKey = "ResourcesUrl";
inline constexpr std::string_view kFAQUrlKey = "FAQUrl";

// Multi-column browser.
inline constexpr std::string_view kSelectedItemKey = "selected-item";
inline constexpr std::string_view kPreSelectedItemKey = "pre-selected-item";
inline constexpr std::string_view kSelectedItemNameKey = "selected-item-name";
inline constexpr std::string_view kPreSelectedItemNameKey = "pre-selected-item-name";
inline constexpr std::string_view kRootNodeName = "##ROOT";
inline constexpr std::string_view kLegacyNodeName = "##LEGACY";

// Remote console messages: each key is written followed by a colon.
inline constexpr std::string_view kPipeNamePrefix = "\\\\.\\pipe\\Zentara.";
inline constexpr std::string_view kMessageSourceKey = "source";
inline constexpr std::string_view kMessageReplyKey = "reply";
inline constexpr std::string_view kMessageNotificationKey = "notif";
inline constexpr std::string_view kMessageContentKey = "message";

// Internal pre-action signals: registry key = name + signature name.
inline constexpr std::string_view kPreActionSignalName = "__Internal_PreAction";
inline constexpr std::array<std::string_view, 11> kSignalSignatureNames = {
    "void", "int", "int_int", "int_float", "string", "string_string", "string_int", "string_int_int",
    "double", "double_double", "double_int"};

// The raw-text attribute finder appends these to an attribute name, in this order.
inline constexpr std::array<std::string_view, 4> kXmlAttributeValuePatterns = {"=\"", "= \"", " =\"", " = \""};
inline constexpr std::string_view kXmlAttributeValueStart = "=\"";
inline constexpr std::string_view kXmlDoubleQuote = "\"";

inline constexpr std::string_view kTextArchiveSignature = "22 serialization::archive";
inline constexpr std::string_view kUnsupportedSampleRateTitle = "Unsupported Sample Rate";

// Debug parameter editor.
inline constexpr std::string_view kDebugParamKey = "param";
inline constexpr std::string_view kDebugValueKey = "val";
inline constexpr std::string_view kDebugDisplayNameKey = "display_name";

// Nanoseconds of a high-resolution counter reading, without overflow for any frequency.
std::int64_t CounterToNanoseconds(std::int64_t count, std::int64_t frequency);
// Nanoseconds of the monotonic clock now (same clock as kModuleLoadTime).
std::int64_t MonotonicNanoseconds();
// Taken when the module was loaded.
extern const std::int64_t kModuleLoadTime;

// A stream longer than the signature that starts with it.
bool IsTextArchive(std::string_view stream);
// Splits a stream holding several text archives back to back at every signature.
std::vector<std::string_view> SplitTextArchives(std::string_view stream);

}  // namespace Zentara
