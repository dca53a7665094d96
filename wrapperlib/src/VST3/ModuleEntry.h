#pragma once
// The VST3 module's life: the host enters it once per load (ModuleEntry on Linux,
// InitDll on Windows-style loaders) and leaves it as often. Calls are counted, so the
// module is set up on the first entry and released on the last exit.

namespace Zentara::WrapperLib {

bool EnterModule();   // ModuleEntry, InitDll
bool ExitModule();    // ModuleExit, ExitDll: false when not entered
int GetModuleEntryCount();

// Seconds since the module was loaded into the process.
double GetSecondsSinceModuleLoad();

}  // namespace Zentara::WrapperLib
