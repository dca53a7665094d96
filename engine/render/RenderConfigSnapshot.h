#pragma once
// Compiling the timbre's modulation matrix into a RenderConfigSnapshot (worker
// thread) and installing it at a block start (audio thread).
//
// A snapshot is free (engine free list), being built, waiting, installed or
// retired. The worker builds only while none is waiting and first takes the
// retired one back; the audio thread writes the retired pointer before it
// clears the waiting one, so the worker never touches a snapshot the audio
// thread can still read. Other threads never read a snapshot: the parameter
// side reads the copies of its masks that the install leaves in the engine.

#include <cstdint>

#include "voices/ModulationRoutes.h"

namespace Orvanel {

class COrvanelWorker;

// Change bit of a model destination code 1..31 (0 for other codes).
std::uint32_t DestinationFlag(int destinationCode) noexcept;

// Route heads made empty, then ResetRenderConfig.
void InitRenderConfig(RenderConfigSnapshot& snapshot) noexcept;
// Every flag, mask and presence byte to 0, stage order 1..5; routes untouched.
void ResetRenderConfig(RenderConfigSnapshot& snapshot) noexcept;
// Moves every route of the snapshot (timbre lists, then partial lists, each
// from its front) to the front of the engine's route free list.
void RecycleRoutes(COrvanelWorker& engine, RenderConfigSnapshot& snapshot) noexcept;
// Detaches and returns the first node of a list; null when it is empty.
ListNode* PopListFront(ListNode& list) noexcept;

// Worker thread: see worker/EngineJobs.h (BuildRenderConfig).

// Audio thread, request phase: installs the waiting snapshot when there is one.
void InstallRenderConfig(COrvanelWorker& engine) noexcept;

// Points the timbre's and partials' views and the parameter side's mask copies
// at a snapshot (the constructor's initial one, and every install).
void PointRenderConfigViews(COrvanelWorker& engine, const RenderConfigSnapshot& snapshot) noexcept;

// Frees every snapshot and route of the engine (detach, destruction); the
// installed configuration falls back to the empty one.
void ReleaseRenderConfigs(COrvanelWorker& engine) noexcept;

}  // namespace Orvanel
