// Collaborators the plug-in object creates through operations that the product class
// may replace, and the descriptors of its own instrument. Message thread.

#include "BaseController.h"

#include "Params/InstrumentParamDescArray.h"
#include "ZentaraProcessor/ContentLoader.h"

namespace Zentara::WrapperLib {

void BaseController::CreateOutputMidiManager()
{
    auto created = std::make_unique<OutputMidiManager>();
    if (mOutputHWManager)
        created->RegisterHWManager(mOutputHWManager.get());
    mOutputMidiManager.swap(created);   // the old one goes after the replacement
}

void BaseController::CreateOutputHWManager()
{
    IUndoSystem* undo = GetUndoSystem();
    if (mOutputHWManager && undo)
        undo->RemoveListener(*mOutputHWManager);
    auto created = std::make_unique<OutputHWManager>();
    mOutputHWManager.swap(created);
    if (mOutputMidiManager)
        mOutputMidiManager->RegisterHWManager(mOutputHWManager.get());
    if (undo) {
        mOutputHWManager->UndoHistoryChanged(*undo);
        undo->AddListener(*mOutputHWManager);
    }
}

std::unique_ptr<ContentLoader> BaseController::CreateContentLoader(std::uint32_t instrumentId, bool flag,
                                                                   std::vector<std::string> processors)
{
    return std::make_unique<ContentLoader>(instrumentId, flag, std::move(processors));
}

InstrumentParamDesc* BaseController::GetMainInstrumentParamDesc() const
{
    return InstrumentParamDescArray::GetInstance()->FindInstrumentParamDesc(mInstrumentId);
}

} // namespace Zentara::WrapperLib
