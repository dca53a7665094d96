#pragma once
// The table of registered sample folders. Sample references are stored relative to
// them, so presets keep working when the sample library sits elsewhere on another
// machine. Also the result codes shared by every sample operation, the two path
// normalisations and both directions of the mapping: stored reference to existing
// file (resolution) and absolute file to folder plus relative path (reconstruction).
// Paths enter and leave as UTF-8 text with "/" separators.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Zentara::WrapperLib {

class FilePathIndexer {
public:
    enum Error : std::int32_t {
        Success = 0,
        InternalError = 1,
        IndexerNotFound = 2,
        PathNotFoundInIndexer = 3,
        PathDoesNotExist = 4,
        InvalidFolderPathFormat = 5,
        FileNotFound = 6,
        InvalidFilenameFormat = 7,
        InvalidNodeDependency = 8,   // shared vocabulary; no operation here returns it
        EmptySample = 9,
        PathTooLong = 10,
    };

    static constexpr std::int32_t kCapacity = 16;
    static constexpr std::size_t kMaxAddedPathLength = 258;    // characters
    static constexpr std::size_t kMaxStoredPathLength = 260;   // characters

    FilePathIndexer();

    // Registers a folder (stored lexically normalised). A folder already in the table
    // gives its index; otherwise the lowest free entry takes it. False with index -1
    // for an empty path (or one that normalises to nothing), a path over 258
    // characters or a full table.
    bool AddFolder(const std::string& path, std::int32_t& index);
    // Stores a folder at the entry, or frees it for an empty path. False for an
    // index outside the table, a path over 260 characters or one that normalises to
    // nothing.
    bool ReplaceFolder(std::int32_t index, const std::string& path);
    // Success, or PathNotFoundInIndexer for an index outside the table or a free entry.
    Error GetFolderPath(std::int32_t index, std::string& path) const;

    // Number of registered (non-free) entries.
    std::int32_t GetCount() const { return mCount; }
    std::int32_t GetCapacity() const { return kCapacity; }
    // All 16 entries; "" marks a free one.
    const std::vector<std::string>& GetFolders() const { return mFolders; }

private:
    void UpdateCount();

    std::int32_t mCount = 0;
    std::vector<std::string> mFolders;
};

// The path with "." and empty components removed and each ".." cancelling the
// component before it; ".." that cannot cancel anything stays in front of a
// relative path and is dropped at the root of an absolute one. "." alone stays ".".
// No file-system access.
std::filesystem::path LexicallyNormalPath(const std::filesystem::path& path);

// The canonical form of the longest leading part that exists on disk (links, "."
// and ".." resolved) joined with the lexically normalised rest; a path of which
// nothing exists is taken against the current working folder. Two ways of writing
// one existing file give the same text.
std::filesystem::path WeaklyCanonicalPath(const std::filesystem::path& path);

// The text of a result code; empty for an unknown code.
std::string FilePathIndexerErrorToString(std::int32_t code);

// Resolves a stored sample reference (its path text and folder index, -1 for a
// reference that is not relative) to an existing file: first the path as it is
// (non-relative references only), then each registered folder in table order, the
// first folder holding the file with an accepted extension (compared in lower case,
// with its dot) winning. `resolved` holds the found file, or the last candidate
// tried. A relative path that climbs out of the folders ("../x.wav") is refused
// with InvalidFilenameFormat.
FilePathIndexer::Error ResolveSamplePath(const FilePathIndexer* table, const std::vector<std::string>& extensions,
                                         const std::string& samplePath, std::int32_t folderIndex,
                                         std::string& resolved);

// Finds the registered folder holding the absolute (weakly canonical) path: on
// success its canonical text, the path relative to it and its entry; otherwise an
// empty folder, the path itself as relative path and index -1.
bool FindFolderForPath(const FilePathIndexer& table, const std::string& absolutePath, std::string& folder,
                       std::string& relativePath, std::int32_t& index);

} // namespace Zentara::WrapperLib
