/*
 * Implements one reference-counted library folder or file. Existence and folder creation go
 * through std::filesystem and report errno-style codes. Open counts nested opens in the same mode
 * and reopens when the mode changes. Writes go to a temporary path that Commit renames over the
 * entry, and CloseStreams removes that temporary file whenever an output stream is closed without
 * commit. Release deletes the object once its count drops to zero.
 */
#include "timbre/LibraryFile.h"

#include <cerrno>
#include <filesystem>
#include <new>
#include <system_error>

namespace Orvanel {

namespace fs = std::filesystem;

// The constructor is private, so code outside the class gets objects from here; a failed
// allocation gives null instead of throwing.
TimbreLibraryFile* TimbreLibraryFile::Make(std::string path, bool isFolder) noexcept
{
    try {
        return new TimbreLibraryFile(std::move(path), isFolder);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Destruction closes the streams, so an uncommitted temporary file is removed with the object.
TimbreLibraryFile::~TimbreLibraryFile() { CloseStreams(); }

std::string TimbreLibraryFile::ChildPath(const std::string& name) const
{
    if (path_.empty() || !isFolder_) return {};
    return path_ + "/" + name;
}

bool TimbreLibraryFile::Exists() const
{
    if (path_.empty()) return false;
    // An open stream counts as existing even for writing, when only the temporary file may be on
    // disk yet.
    if (input_.is_open() || output_.is_open()) return true;
    std::error_code error;
    const fs::file_status status = fs::status(fs::path(path_), error);
    if (error) return false;
    return isFolder_ ? fs::is_directory(status) : fs::is_regular_file(status);
}

std::int32_t TimbreLibraryFile::CreateFolder() const
{
    if (!isFolder_ || path_.empty()) return EINVAL;
    std::error_code error;
    fs::create_directory(fs::path(path_), error);
    // An existing folder is not an error for create_directory, so it gives 0; an error reporting
    // value 0 is mapped to EIO.
    return error ? (error.value() != 0 ? error.value() : EIO) : 0;
}

// Open(1) twice leaves the count at 2; a following Open(2) resets the count, closes the input and
// opens the temporary file with a count of 1.
std::int32_t TimbreLibraryFile::Open(std::int32_t mode)
{
    if (mode == Reading && input_.is_open()) {
        ++openCount_;
        return 0;
    }
    if (mode == Writing && output_.is_open()) {
        ++openCount_;
        return 0;
    }
    openCount_ = 0;
    CloseStreams();
    if (path_.empty() || (mode != Reading && mode != Writing)) return -1;
    if (mode == Reading) {
        input_.clear();
        input_.open(fs::path(path_), std::ios::in | std::ios::binary);
        if (!input_.is_open()) return -1;
    } else {
        output_.clear();
        // Truncation discards whatever an earlier, unfinished write left in the temporary file.
        output_.open(fs::path(TemporaryPath()), std::ios::out | std::ios::binary | std::ios::trunc);
        if (!output_.is_open()) return -1;
    }
    openMode_ = mode;
    openCount_ = 1;
    return 0;
}

std::int32_t TimbreLibraryFile::Close()
{
    // Each close above a count of 1 only counts down; the last closes the streams.
    if (openCount_ >= 2) {
        --openCount_;
        return 0;
    }
    CloseStreams();
    return 0;
}

void TimbreLibraryFile::CloseStreams()
{
    if (input_.is_open()) input_.close();
    if (output_.is_open()) {
        // Not committed: the temporary file is dropped, the entry stays.
        output_.close();
        std::error_code ignored;
        fs::remove(fs::path(TemporaryPath()), ignored);
    }
    openMode_ = Closed;
    openCount_ = 0;
}

std::int32_t TimbreLibraryFile::Write(const std::string& text)
{
    if (!output_.is_open()) return -1;
    output_.write(text.data(), static_cast<std::streamsize>(text.size()));
    // The stream's failure state persists, so after one failed write every later write also
    // returns -1.
    return output_.good() ? 0 : -1;
}

std::int32_t TimbreLibraryFile::Flush()
{
    // Returns 0 even when the flush fails; Commit checks the stream instead.
    if (output_.is_open()) output_.flush();
    return 0;
}

bool TimbreLibraryFile::Commit()
{
    if (!output_.is_open()) return false;
    const fs::path temporary(TemporaryPath());
    output_.flush();
    bool ok = output_.good();
    output_.close();
    // The close can fail while writing buffered bytes, so the stream is checked again after it.
    ok = ok && !output_.fail();
    // Mode and count are reset whatever the outcome, because the stream is closed either way.
    openMode_ = Closed;
    openCount_ = 0;
    std::error_code error;
    if (ok) {
        fs::rename(temporary, fs::path(path_), error);
        ok = !error;
    }
    // On any failure the temporary file is removed, so the entry keeps its previous content.
    if (!ok) fs::remove(temporary, error);
    return ok;
}

void TimbreLibraryFile::Release()
{
    // The object may be deleted here, so the caller must not use its pointer after Release.
    if (--refCount_ <= 0) delete this;
}

}  // namespace Orvanel
