#pragma once
// The file audition job (worker thread): loads the file named by
// "FileAuditionPath" and starts the audition player (render/Audition.h). A new
// path first mutes the playing file and waits, one poll at a time, until the
// player has faded it out and handed it back; an empty path only stops.
// RunAuditionJob is declared with the other jobs in worker/EngineJobs.h.

#include <cstdint>

namespace Orvanel {

class COrvanelWorker;

// 32.32 file frames per output frame, computed in single precision as the
// player has always done; exactly 1.0 when either rate is 0.
std::uint64_t AuditionIncrement(float fileRate, float engineRate) noexcept;

// Gives back the player's records (the engine leaves the worker thread and
// renders no more).
void ReleaseAuditionRecords(COrvanelWorker& engine);

}  // namespace Orvanel
