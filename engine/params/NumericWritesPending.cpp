// Numeric writes whose behaviour is not built yet: they change nothing, as the
// engine does for a refused write. Move a function out when building it.

#include "COrvanel.h"
#include "params/NumericParameters.h"

namespace Orvanel {

void WriteHarmonicParameter(COrvanelWorker&, std::int32_t, const EngineParameterDescriptor&, float) {}
void WriteFrameParameter(COrvanelWorker&, std::int32_t, const EngineParameterDescriptor&, float) {}
void WriteModulationParameter(COrvanelWorker&, std::int32_t, const EngineParameterDescriptor&, float) {}
void WriteSelectionParameter(COrvanelWorker&, std::int32_t, const EngineParameterDescriptor&, float) {}
void WritePartialEditParameter(COrvanelWorker&, std::int32_t, const EngineParameterDescriptor&, float) {}

}  // namespace Orvanel
