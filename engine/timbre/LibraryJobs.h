#pragma once
// The timbre library on disk: a tree of five levels of eight (universe,
// domain, library, bank, entry) under "<program data>/Orvanel/Timbres", each
// entry a timbre text file, e.g. Timbres/Universe1/Domain1/Library1/Bank1/Entry1.txt.
// Loads and saves run on the shared worker thread as two engine jobs; their
// outcome blinks the library buttons (2 steps for success, 11 for failure).

#include <cstdint>
#include <string>

namespace Orvanel {

class COrvanelWorker;
class TimbreLibraryFile;
struct Timbre;

// The numbers of one entry, each 0-based (shown from 1 in the names).
struct LibraryEntryAddress {
    std::int32_t universe = 0;
    std::int32_t domain = 0;
    std::int32_t library = 0;
    std::int32_t bank = 0;
    std::int32_t entry = 0;
};

inline constexpr std::int32_t kLibraryBlinkSuccess = 2;
inline constexpr std::int32_t kLibraryBlinkFailure = 11;

// "<program data>/Orvanel": the root of the library.
std::string LibraryRootPath();

// The root folder with one more reference; made (and created on disk) by the
// first call, remade when the program-data folder has moved. Worker thread.
TimbreLibraryFile* LibraryRootFolder();
// Drops the root folder object (end of the worker thread).
void ReleaseLibraryRoot();

// Folder objects of each level (one reference each; null when memory is short).
// With `create`, a missing folder of the path is made on the way down.
TimbreLibraryFile* OpenUniverseFolder(std::int32_t universe, bool create);
TimbreLibraryFile* OpenDomainFolder(std::int32_t universe, std::int32_t domain, bool create);
TimbreLibraryFile* OpenLibraryFolder(std::int32_t universe, std::int32_t domain, std::int32_t library, bool create);
TimbreLibraryFile* OpenBankFolder(std::int32_t universe, std::int32_t domain, std::int32_t library,
                                  std::int32_t bank, bool create);
TimbreLibraryFile* OpenEntryFile(const LibraryEntryAddress& address, bool create);

// Writes the timbre text of `timbre` to the entry (through a temporary file
// and a rename). False when anything failed; the old entry is then intact.
bool SaveTimbreToLibrary(const Timbre& timbre, const LibraryEntryAddress& address);
// Reads the entry into `timbre` for the partials of `partialMask`; false when
// the entry is missing, unreadable or refused (the timbre is then unchanged).
bool LoadTimbreFromLibrary(Timbre& timbre, const LibraryEntryAddress& address, std::uint32_t partialMask);
// Loads into the engine's timbre and reports every change; false for a slot
// other than 0 and for every failure of the load.
bool LoadLibraryEntry(COrvanelWorker& engine, const LibraryEntryAddress& address, std::int32_t timbreSlot,
                      std::uint32_t partialMask);

}  // namespace Orvanel
