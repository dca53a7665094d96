/*
 * Starts each parameter descriptor saved in state and presets and MIDI-assignable.
 */
#include "ParamDescriptor.h"

namespace Zentara::WrapperLib {

ParamDescriptor::ParamDescriptor()
{
    mFlags.set(ParamFlag::kSavedInState);
    mFlags.set(ParamFlag::kSavedInPreset);
    mFlags.set(ParamFlag::kMidiAssignable);
}

} // namespace Zentara::WrapperLib
