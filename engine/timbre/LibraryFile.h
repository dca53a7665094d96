#pragma once
// One folder or file of the timbre library tree, shared by reference count.
// Paths are UTF-8 with "/" separators. Worker thread only, so the counts are
// plain integers.
//
// Writing never touches the entry itself: Open(2) writes a temporary file
// beside it ("<name>.tmp"), and Commit() checks the stream, closes it and
// renames the temporary file over the entry. A save that fails at any step
// leaves the previous entry as it was.

#include <cstdint>
#include <fstream>
#include <string>

namespace Orvanel {

class TimbreLibraryFile {
public:
    enum Mode : std::int32_t { Closed = 0, Reading = 1, Writing = 2 };

    // Null when memory is short. The new object holds one reference.
    static TimbreLibraryFile* Make(std::string path, bool isFolder) noexcept;

    // The path plus "/" plus `name` when this is a folder with a path; else empty.
    std::string ChildPath(const std::string& name) const;
    // False for an empty path; true while a stream is open; else whether the
    // path is a folder (folder objects) or a regular file (file objects).
    bool Exists() const;
    // Creates the folder; 0 on success (or when it exists), 22 for file objects
    // and empty paths, another errno value on failure.
    std::int32_t CreateFolder() const;
    // 0 when open in `mode` (a repeated open only counts up); -1 on failure,
    // for an empty path and for modes other than 1 and 2.
    std::int32_t Open(std::int32_t mode);
    // Lowers the open count; the last close closes the streams and discards an
    // uncommitted temporary file. Returns 0.
    std::int32_t Close();
    // Appends to the temporary file; -1 when not open for writing or the write failed.
    std::int32_t Write(const std::string& text);
    std::int32_t Flush();
    // Flushes, closes and renames the temporary file over the entry. False
    // when any write, the flush, the close or the rename failed; the temporary
    // file is removed then and the entry is unchanged.
    bool Commit();

    std::istream& Input() { return input_; }
    std::ostream& Output() { return output_; }

    void Retain() { ++refCount_; }
    void Release();

    const std::string& Path() const { return path_; }
    bool IsFolder() const { return isFolder_; }
    std::int32_t OpenMode() const { return openMode_; }
    std::int32_t OpenCount() const { return openCount_; }

private:
    TimbreLibraryFile(std::string path, bool isFolder) : isFolder_(isFolder), path_(std::move(path)) {}
    ~TimbreLibraryFile();
    std::string TemporaryPath() const { return path_ + ".tmp"; }
    void CloseStreams();

    std::ifstream input_;
    std::ofstream output_;
    bool isFolder_ = false;
    std::string path_;
    std::int32_t openMode_ = Closed;
    std::int32_t openCount_ = 0;
    std::int32_t refCount_ = 1;
};

}  // namespace Orvanel
