#pragma once
// VST 2 states handed to the plug-in: a host that loads a project saved with the VST 2
// plug-in passes the fxb/fxp container it stored, optionally behind a "VstW" header.
// All numbers in these containers are big-endian.
//
//   "VstW" size(=8) version bypass                               optional header
//   "CcnK" byteSize "FBCh" version fxID fxVersion numPrograms
//          currentProgram future[124] chunkSize chunk            bank with an opaque chunk
//   "CcnK" byteSize "FPCh" version fxID fxVersion numParams
//          name[28] chunkSize chunk                              program with an opaque chunk
//   "CcnK" byteSize "FxBk" / "FxCk" ...                          banks and programs of plain
//                                                                parameter values: no chunk

#include "pluginterfaces/base/ibstream.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Zentara::WrapperLib {

struct Vst2State {
    std::uint32_t fxMagic = 0;   // 'FBCh', 'FPCh', 'FxBk' or 'FxCk'
    std::int32_t fxId = 0;
    bool bypassed = false;
    std::string chunk;   // the opaque chunk; empty for plain parameter banks and programs
};

// The state when `bytes` start with a VST 2 container; nothing otherwise. Every size
// is checked against the bytes present.
std::optional<Vst2State> ParseVst2State(std::string_view bytes);

// The same from the stream's current position (no expected plug-in id). The position
// afterwards is unspecified.
std::optional<Vst2State> TryLoadVst2State(Steinberg::IBStream* stream);

} // namespace Zentara::WrapperLib
