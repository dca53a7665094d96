/*
 * Loads and saves timbres in the library tree on the worker thread. Paths run
 * root/Timbres/UniverseN/DomainN/LibraryN/BankN/EntryN.txt with one-based numbers. Each Open
 * function takes the parent's reference, releases it as it walks down, and returns one reference
 * the caller must release. The load and save jobs take a request from the shared request block
 * under a counter check, run it, and start the panel indicator. The root folder is cached between
 * calls and released when the worker thread ends.
 */
#include "timbre/LibraryJobs.h"

#include <atomic>
#include <memory>
#include <new>

#include "api/COrvanelWorker.h"
#include "params/ChangeReporting.h"
#include "platform/Platform.h"
#include "timbre/EngineState.h"
#include "timbre/LibraryFile.h"
#include "timbre/TimbreText.h"
#include "worker/EngineJobs.h"

namespace Orvanel {

namespace {

void FullFence() { std::atomic_thread_fence(std::memory_order_seq_cst); }

// Worker thread only.
TimbreLibraryFile* rootFolder = nullptr;

// Releases the held file when it goes out of scope; a null file is allowed.
struct FileReference {
    TimbreLibraryFile* file;
    explicit FileReference(TimbreLibraryFile* f) : file(f) {}
    ~FileReference()
    {
        if (file != nullptr) file->Release();
    }
    FileReference(const FileReference&) = delete;
    FileReference& operator=(const FileReference&) = delete;
};

// The child of `parent` named `name`; the parent's reference is given up.
TimbreLibraryFile* OpenChild(TimbreLibraryFile* parent, const std::string& name, bool isFolder, bool create)
{
    // A null parent passes through as null, so a failure at any level makes the whole chain return
    // null.
    if (parent == nullptr) return nullptr;
    FileReference held(parent);
    TimbreLibraryFile* child = TimbreLibraryFile::Make(parent->ChildPath(name), isFolder);
    // Only folders are created here, and a failed CreateFolder is ignored; the later open or
    // commit fails instead.
    if (child != nullptr && isFolder && create && !child->Exists()) child->CreateFolder();
    return child;
}

// Numbers are shown from 1: Numbered("Bank", 0) gives "Bank1".
std::string Numbered(const char* stem, std::int32_t zeroBased) { return stem + std::to_string(zeroBased + 1); }

struct LibraryRequest {
    LibraryEntryAddress address;
    std::int32_t timbreSlot = 0;
    std::uint32_t partialMask = kFullPartialMask;
};

// Reads the request block between two readings of the job's counter. False
// when there is nothing to do this pass: the block was being written, the
// request was taken before, or it was incomplete (then stored as taken).
bool TakeLibraryRequest(COrvanelWorker& e, JobCounters& counters, LibraryRequest& out)
{
    // The counter is read before and after the block. If it changed, the writer was mid-update and
    // handled stays unchanged, so the next pass retries. If it equals handled, the request was
    // taken already. Example: requested 5 and handled 4 gives handled 5 and returns the valid
    // flag; the next pass sees 5 equal to 5 and returns false.
    const LibraryRequestBlock& block = e.params.commands.libraryRequest;
    FullFence();
    const std::int32_t sequence = counters.requested.load();
    const bool valid = block.requestValid.load() != 0;
    out.address.universe = block.levels[Universe].load();
    out.address.domain = block.levels[Domain].load();
    out.address.library = block.levels[Library].load();
    out.address.bank = block.levels[Bank].load();
    out.address.entry = block.levels[Entry].load();
    out.timbreSlot = block.timbreSlot.load();
    out.partialMask = block.partialMask.load();
    FullFence();
    if (counters.requested.load() != sequence || sequence == counters.handled.load()) return false;
    counters.handled.store(sequence);
    return valid;
}

void StartIndicator(COrvanelWorker& e, std::int32_t blinkCount, bool partials)
{
    LibraryPanelState& lib = e.params.commands.library;
    lib.indicatorTime = EngineClockNow();
    lib.indicatorActive = 1;
    lib.indicatorPartials = partials ? 1 : 0;
    lib.blinkCount = blinkCount;
    // The fence makes the indicator fields visible before value flag 1 tells the reader to look.
    FullFence();
    e.valueChangeFlags[1].store(1);
}

}  // namespace

std::string LibraryRootPath()
{
    // The root is an "Orvanel" folder inside the platform's ProgramData known folder.
    return (Zentara::Platform::GetKnownFolder(Zentara::Platform::KnownFolder::ProgramData) / "Orvanel").string();
}

TimbreLibraryFile* LibraryRootFolder()
{
    const std::string path = LibraryRootPath();
    // If the root path changed since it was cached, the old root is dropped and a new one is made.
    if (rootFolder != nullptr && rootFolder->Path() != path) ReleaseLibraryRoot();
    if (rootFolder == nullptr) {
        rootFolder = TimbreLibraryFile::Make(path, true);
        if (rootFolder == nullptr) return nullptr;
        if (!rootFolder->Exists()) rootFolder->CreateFolder();
    }
    rootFolder->Retain();
    return rootFolder;
}

void ReleaseLibraryRoot()
{
    if (rootFolder == nullptr) return;
    rootFolder->Release();
    rootFolder = nullptr;
}

TimbreLibraryFile* OpenUniverseFolder(std::int32_t universe, bool create)
{
    // Each level takes over the previous level's reference, so only the innermost folder stays
    // referenced.
    TimbreLibraryFile* timbres = OpenChild(LibraryRootFolder(), "Timbres", true, create);
    return OpenChild(timbres, Numbered("Universe", universe), true, create);
}

TimbreLibraryFile* OpenDomainFolder(std::int32_t universe, std::int32_t domain, bool create)
{
    return OpenChild(OpenUniverseFolder(universe, create), Numbered("Domain", domain), true, create);
}

TimbreLibraryFile* OpenLibraryFolder(std::int32_t universe, std::int32_t domain, std::int32_t library, bool create)
{
    return OpenChild(OpenDomainFolder(universe, domain, create), Numbered("Library", library), true, create);
}

TimbreLibraryFile* OpenBankFolder(std::int32_t universe, std::int32_t domain, std::int32_t library,
                                  std::int32_t bank, bool create)
{
    return OpenChild(OpenLibraryFolder(universe, domain, library, create), Numbered("Bank", bank), true, create);
}

TimbreLibraryFile* OpenEntryFile(const LibraryEntryAddress& a, bool create)
{
    TimbreLibraryFile* bank = OpenBankFolder(a.universe, a.domain, a.library, a.bank, create);
    // The entry file itself is never created here; writing creates it when Commit renames the
    // temporary file.
    return OpenChild(bank, Numbered("Entry", a.entry) + ".txt", false, false);
}

bool SaveTimbreToLibrary(const Timbre& timbre, const LibraryEntryAddress& address)
{
    // Opening with create makes any missing folders, so the first save to a new address works.
    FileReference file(OpenEntryFile(address, true));
    if (file.file == nullptr || file.file->Open(TimbreLibraryFile::Writing) != 0) return false;
    std::int32_t size = 0;
    bool ok = false;
    try {
        // An exception while writing counts as a failed save.
        ok = WriteTimbreText(timbre, &size, nullptr, &file.file->Output());
    } catch (const std::exception&) {
        ok = false;
    }
    // Commit checks every write and the flush; a failure keeps the old entry.
    if (ok) return file.file->Commit();
    // Closing without commit removes the temporary file, and the entry is left as it was.
    file.file->Close();
    return false;
}

bool LoadTimbreFromLibrary(Timbre& timbre, const LibraryEntryAddress& address, std::uint32_t partialMask)
{
    // A load creates no folders, and a missing entry file fails.
    FileReference file(OpenEntryFile(address, false));
    if (file.file == nullptr || !file.file->Exists() || file.file->Open(TimbreLibraryFile::Reading) != 0)
        return false;
    TimbreTextReadResult result = TimbreTextReadResult::Malformed;
    try {
        result = ReadTimbreText(timbre, partialMask, file.file->Input());
    } catch (const std::exception&) {
        result = TimbreTextReadResult::Malformed;
    }
    file.file->Close();
    return result == TimbreTextReadResult::Loaded;
}

bool LoadLibraryEntry(COrvanelWorker& e, const LibraryEntryAddress& address, std::int32_t timbreSlot,
                      std::uint32_t partialMask)
{
    // Only timbre slot 0 can be loaded; the snapshot comes from a nothrow allocation, and a failed
    // allocation fails the load.
    if (timbreSlot != 0) return false;
    std::unique_ptr<TimbreSnapshot> before(new (std::nothrow) TimbreSnapshot());
    if (before == nullptr) return false;
    TakeTimbreSnapshot(e.timbre, *before);
    // A failed read returns before ApplyLoadedTimbre, so nothing is marked as changed.
    if (!LoadTimbreFromLibrary(e.timbre, address, partialMask)) return false;
    return ApplyLoadedTimbre(e, e.timbre, *before);
}

bool RunLibraryLoadJob(COrvanelWorker& e)
{
    LibraryRequest request;
    // A request that was not taken still counts as a finished job for this pass.
    if (!TakeLibraryRequest(e, e.libraryLoad, request)) return true;
    if (!LoadLibraryEntry(e, request.address, request.timbreSlot, request.partialMask)) {
        StartIndicator(e, kLibraryBlinkFailure, false);
        return true;
    }
    if (e.valueChangeFlags[0].load() != 0) {
        // The change reporting raises the indication once the loaded values went out.
        e.params.commands.library.loadDonePending = 1;
        return true;
    }
    // Otherwise the indication starts at once, flagged for partials while an edit set is active.
    StartIndicator(e, kLibraryBlinkSuccess, e.params.selection.editSetActive != 0);
    return true;
}

bool RunLibrarySaveJob(COrvanelWorker& e)
{
    LibraryRequest request;
    if (!TakeLibraryRequest(e, e.librarySave, request)) return true;
    // Slots other than 0 are not saved and count as a failure.
    const bool saved = request.timbreSlot == 0 && SaveTimbreToLibrary(e.timbre, request.address);
    StartIndicator(e, saved ? kLibraryBlinkSuccess : kLibraryBlinkFailure, false);
    return true;
}

void OnWorkerThreadStart() {}
// The cache's reference to the root is dropped when the worker thread ends.
void OnWorkerThreadEnd() { ReleaseLibraryRoot(); }

}  // namespace Orvanel
