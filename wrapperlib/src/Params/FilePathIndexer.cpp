/*
 * Keeps a fixed table of 16 folder entries, in which an empty string marks a free entry and mCount
 * is recounted after every edit. Folders are stored lexically normalised in "/" form.
 * ResolveSamplePath turns a stored reference into an existing file by trying the registered
 * folders in order. FindFolderForPath goes the other way by matching an absolute path against the
 * weakly canonical form of each folder. LexicallyNormalPath works on the text alone, while
 * WeaklyCanonicalPath asks the file system about the longest existing leading part.
 */
#include "FilePathIndexer.h"

#include "basictools/stlutils/StringHelpers.h"
#include "basictools/xml/XMLDocument.h"

#include <algorithm>
#include <system_error>

namespace Zentara::WrapperLib {

namespace fs = std::filesystem;

namespace {

// Characters of UTF-8 text: bytes that do not continue a sequence.
std::size_t CharacterCount(const std::string& text)
{
    // Bytes whose top two bits are 10 continue a UTF-8 sequence, so only lead and ASCII bytes are
    // counted. A two-byte "é" counts as 1, which makes the length limits counts of characters, not
    // bytes.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string NormalisedText(const std::string& path)
{
    // generic_string gives "/" separators, so AddFolder's duplicate search compares entries
    // written in the same form.
    return LexicallyNormalPath(fs::path(path)).generic_string();
}

bool Exists(const fs::path& path)
{
    // The error_code overload turns a failed check, such as one denied access, into false instead
    // of an exception.
    std::error_code ec;
    return fs::exists(path, ec);
}

} // namespace

// ---- Table ---------------------------------------------------------------------

FilePathIndexer::FilePathIndexer() : mFolders(kCapacity)
{
}

void FilePathIndexer::UpdateCount()
{
    // Counting again, instead of adjusting by one, keeps mCount right whether an edit fills, frees
    // or overwrites an entry.
    mCount = static_cast<std::int32_t>(
        std::count_if(mFolders.begin(), mFolders.end(), [](const std::string& f) { return !f.empty(); }));
}

bool FilePathIndexer::AddFolder(const std::string& path, std::int32_t& index)
{
    const std::string normalised = NormalisedText(path);
    // The length limit applies to the text as given, before normalisation.
    if (CharacterCount(path) > kMaxAddedPathLength || normalised.empty()) {
        index = -1;
        return false;
    }
    // The search uses the normalised text, so "/a/b/" and "/a/./b" both find an entry "/a/b" and
    // return its index instead of taking a second entry.
    const auto same = std::find(mFolders.begin(), mFolders.end(), normalised);
    if (same != mFolders.end()) {
        index = static_cast<std::int32_t>(same - mFolders.begin());
        return true;
    }
    // find scans from the start, so the lowest free entry is taken, including one freed earlier by
    // ReplaceFolder.
    const auto free = std::find(mFolders.begin(), mFolders.end(), std::string());
    if (mCount >= kCapacity || free == mFolders.end()) {
        index = -1;
        return false;
    }
    *free = normalised;
    index = static_cast<std::int32_t>(free - mFolders.begin());
    UpdateCount();
    return true;
}

bool FilePathIndexer::ReplaceFolder(std::int32_t index, const std::string& path)
{
    // This limit is 260 characters rather than AddFolder's 258. An empty path is accepted here and
    // frees the entry.
    if (CharacterCount(path) > kMaxStoredPathLength || index < 0 || index >= kCapacity)
        return false;
    std::string& entry = mFolders[static_cast<std::size_t>(index)];
    if (path.empty()) {
        entry.clear();
    } else {
        std::string normalised = NormalisedText(path);
        if (normalised.empty())
            return false;
        entry = std::move(normalised);
    }
    UpdateCount();
    return true;
}

FilePathIndexer::Error FilePathIndexer::GetFolderPath(std::int32_t index, std::string& path) const
{
    // A free entry gives the same code as an index outside the table.
    if (index < 0 || index >= kCapacity || mFolders[static_cast<std::size_t>(index)].empty())
        return PathNotFoundInIndexer;
    path = mFolders[static_cast<std::size_t>(index)];
    return Success;
}

// ---- Normalisation ---------------------------------------------------------------

fs::path LexicallyNormalPath(const fs::path& path)
{
    if (path.empty())
        return {};
    if (path == ".")
        return ".";
    // Walking the components backwards lets each ".." cancel the nearest real component before it.
    // kept therefore fills back to front and is reversed at the end.
    std::vector<fs::path> kept;   // collected from the last component backwards
    std::size_t pending = 0;      // ".." still looking for a component to cancel
    const fs::path relative = path.relative_path();
    std::vector<fs::path> components(relative.begin(), relative.end());
    // Example: "a/../../b/c" reversed is c, b, "..", "..", a. c and b are kept, pending rises to
    // 2, and a cancels one, so the result is "../b/c".
    for (auto it = components.rbegin(); it != components.rend(); ++it) {
        const std::string text = it->string();
        if (text.empty() || text == ".")
            continue;
        if (text == "..") {
            ++pending;
        } else if (pending > 0) {
            --pending;
        } else {
            kept.push_back(*it);
        }
    }
    // With a root such as "/", leftover pending ".." are dropped, so "/../x" becomes "/x". A
    // relative path keeps them in front.
    fs::path result = path.root_path();   // ".." directly under the root goes nowhere
    if (result.empty())
        for (std::size_t i = 0; i < pending; ++i)
            result /= "..";
    for (auto it = kept.rbegin(); it != kept.rend(); ++it)
        result /= *it;
    return result;
}

fs::path WeaklyCanonicalPath(const fs::path& path)
{
    if (path.empty())
        return {};
    // The components include the root name and root directory, so the shortest head tried is the
    // root itself.
    const std::vector<fs::path> components(path.begin(), path.end());
    // The longest head is tried first. n equal to the full count tests the whole path, and each
    // step drops one trailing component.
    for (std::size_t n = components.size(); n > 0; --n) {
        fs::path head;
        for (std::size_t i = 0; i < n; ++i)
            head /= components[i];
        if (!Exists(head))
            continue;
        fs::path rest;
        for (std::size_t i = n; i < components.size(); ++i)
            rest /= components[i];
        std::error_code ec;
        fs::path base = fs::canonical(head, ec);
        if (ec)   // no canonical form (for example no access): the absolute, normalised form
            base = LexicallyNormalPath(fs::absolute(head, ec));
        const fs::path tail = LexicallyNormalPath(rest);
        // Example: for "/data/lib/new/x.wav" where only "/data/lib" exists, the result is the
        // canonical "/data/lib" joined with "new/x.wav".
        return tail.empty() || tail == "." ? base : base / tail;
    }
    const fs::path rest = LexicallyNormalPath(path);
    // This is reached only when not even the first component exists. A path with both a root name
    // and a root directory, such as a Windows drive path, is returned normalised. Anything else is
    // joined to the canonical working folder.
    if (rest.has_root_name() && rest.has_root_directory())
        return rest;
    if (rest.empty())
        return {};
    std::error_code ec;
    const fs::path cwd = fs::canonical(fs::current_path(ec), ec);
    return cwd / rest;
}

std::string FilePathIndexerErrorToString(std::int32_t code)
{
    switch (code) {
    case FilePathIndexer::Success: return "Success";
    case FilePathIndexer::InternalError: return "Internal error";
    case FilePathIndexer::IndexerNotFound: return "Indexer not found";
    case FilePathIndexer::PathNotFoundInIndexer: return "Path not found in indexer";
    case FilePathIndexer::PathDoesNotExist: return "Path doesn't exist on filesystem";
    case FilePathIndexer::InvalidFolderPathFormat: return "Invalid folder path format";
    case FilePathIndexer::FileNotFound: return "File not found on filesystem";
    case FilePathIndexer::InvalidFilenameFormat: return "Invalid filename format";
    case FilePathIndexer::InvalidNodeDependency: return "Invalid node dependency";
    case FilePathIndexer::EmptySample: return "Empty sample";
    case FilePathIndexer::PathTooLong: return "Path to sample file is too long";
    default: return {};
    }
}

// ---- Resolution and reconstruction -------------------------------------------------

FilePathIndexer::Error ResolveSamplePath(const FilePathIndexer* table, const std::vector<std::string>& extensions,
                                         const std::string& samplePath, std::int32_t folderIndex,
                                         std::string& resolved)
{
    // resolved is set first, so even the early returns hand back the input text.
    resolved = samplePath;
    if (samplePath.empty())
        return FilePathIndexer::EmptySample;
    // Only references with folder index -1 are tried as they stand, before any folder is
    // consulted.
    if (folderIndex == -1 && Exists(fs::path(samplePath)))
        return FilePathIndexer::Success;
    if (table == nullptr)
        return FilePathIndexer::IndexerNotFound;

    // References written on Windows machines separate with "\\".
    const fs::path reference(ToForwardSlashes(samplePath));
    const fs::path normalised = LexicallyNormalPath(reference);
    // The check runs on the normalised form. "a/../../x.wav" is refused, while "a/../x.wav"
    // normalises to "x.wav" and is allowed.
    if (!normalised.has_root_path() && !normalised.empty() && *normalised.begin() == "..")
        return FilePathIndexer::InvalidFilenameFormat;

    // Each failing folder overwrites the code, so an unsuccessful result describes the last
    // registered folder tried. With no registered folder at all it stays PathNotFoundInIndexer.
    FilePathIndexer::Error result = FilePathIndexer::PathNotFoundInIndexer;
    for (const std::string& folderText : table->GetFolders()) {
        if (folderText.empty())
            continue;
        const fs::path folder(folderText);
        // The reference is joined as written, not normalised, and resolved takes that candidate in
        // "/" form.
        const fs::path candidate = folder / reference;
        resolved = candidate.generic_string();
        std::error_code ec;
        if (!fs::exists(folder, ec)) {
            result = FilePathIndexer::PathDoesNotExist;
            continue;
        }
        // A folder entry that points at a file rather than a folder is reported separately from a
        // missing folder.
        if (fs::is_regular_file(folder, ec)) {
            result = FilePathIndexer::InvalidFolderPathFormat;
            continue;
        }
        if (!fs::exists(candidate, ec)) {
            result = FilePathIndexer::FileNotFound;
            continue;
        }
        // extension() includes the dot, so ".WAV" becomes ".wav", and entries of `extensions` must
        // carry their dot to match.
        const std::string extension = ToLowerAscii(candidate.extension().string());
        const bool accepted = std::any_of(extensions.begin(), extensions.end(),
                                          [&](const std::string& e) { return ToLowerAscii(e) == extension; });
        if (!accepted) {
            result = FilePathIndexer::InvalidFilenameFormat;
            continue;
        }
        return FilePathIndexer::Success;
    }
    return result;
}

bool FindFolderForPath(const FilePathIndexer& table, const std::string& absolutePath, std::string& folder,
                       std::string& relativePath, std::int32_t& index)
{
    const std::vector<std::string>& folders = table.GetFolders();
    // Every entry is looked at: a cleared low entry leaves the ones above it in use.
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (folders[i].empty())
            continue;
        // Matching uses the weakly canonical folder, so a folder registered through a link or with
        // ".." still matches the canonical path the caller passes.
        const std::string d = WeaklyCanonicalPath(fs::path(folders[i])).generic_string();
        if (d.empty() || absolutePath.size() < d.size() || absolutePath.compare(0, d.size(), d) != 0)
            continue;
        // Only a root folder ("/") keeps its separator at the end.
        const std::size_t separator = d.back() == '/' ? 0 : 1;
        // This keeps folder "/data/lib" from matching "/data/library/x.wav", because the character
        // after the prefix there is 'l', not '/'.
        if (absolutePath.size() != d.size() && separator == 1 && absolutePath[d.size()] != '/')
            continue;
        folder = d;
        // Example: folder "/data/lib" and path "/data/lib/kits/a.wav" give "kits/a.wav". A path
        // equal to the folder gives "".
        relativePath = absolutePath.size() == d.size() ? std::string() : absolutePath.substr(d.size() + separator);
        index = static_cast<std::int32_t>(i);
        return true;
    }
    // On failure the outputs are reset, so nothing from an earlier partial match is left in them.
    folder.clear();
    relativePath = absolutePath;
    index = -1;
    return false;
}

} // namespace Zentara::WrapperLib
