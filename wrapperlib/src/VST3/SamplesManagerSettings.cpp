/*
 * Finds an instrument's sample-export rules. GetSamplesManagerSettings takes them from a running
 * slot's samples manager through TakeFromManager. Only when no slot runs the processor does it
 * call ReadSamplesManagerSettings, which loads the actions file, finds its root element and hands
 * it to the export helper. `settings` is written only on success.
 */
#include "SamplesManagerSettings.h"

#include "Services/InstrumentTable.h"
#include "actions/ActionFileParsingHelper.h"
#include "actions/SamplesManager.h"

#include "basictools/CLog.h"
#include "basictools/Resources.h"

#include <exception>
#include <memory>

namespace Zentara::WrapperLib {

namespace {

bool TakeFromManager(const SamplesManager* manager, SamplesManagerSettings& settings)
{
    if (manager == nullptr)
        return false;
    settings = manager->GetExportRules();
    return true;
}

} // namespace

bool ReadSamplesManagerSettings(const std::string& displayName, std::uint32_t instrumentId,
                                SamplesManagerSettings& settings)
{
    if (displayName.empty())
        return false;
    const std::string fileName = displayName + "_actions.xml";
    Resources* resources = Resources::GetInstance();
    resources->EnsureInitialised();
    std::string folder;
    if (!resources->FindFile(fileName, folder, false))
        return false;
    const std::string path = folder + fileName;
    // Standard and other exceptions from loading or parsing are logged and end in false.
    try {
        std::unique_ptr<XMLDocument> document;
        if (!LoadXMLDocumentFromFile(path, document))
            return false;
        const XmlNode* root = nullptr;
        // Only top-level element nodes are searched, and the first one named rootnode wins.
        for (const XmlNode* node = document->GetDocument().first_node(); node != nullptr; node = node->next_sibling())
            if (node->type() == rapidxml::node_element && NodeName(*node) == "rootnode") {
                root = node;
                break;
            }
        if (root == nullptr)
            return false;
        ActionConstants constants;
        ActionFileParsingHelper::ParseActionConstants(root, constants, folder);
        SampleExportRules rules = SampleExportHelper::ReadExportRules(path, root, constants, instrumentId);
        if (!rules.mFound)
            return false;
        settings = std::move(rules);
        return true;
    } catch (const std::exception& e) {
        ZLOG("description", kLogError, e.what());
    } catch (...) {
        ZLOG("description", kLogError, "[XML] Error on parse file ", path);
    }
    return false;
}

bool GetSamplesManagerSettings(std::uint32_t processorId, const SlotSamplesManagers& slots,
                               SamplesManagerSettings& settings)
{
    // Id 15 reads slot 0 without checking that slot's recorded processor id.
    if (processorId == kOwnInstrumentId)
        return TakeFromManager(slots[0].manager, settings);
    // A matching slot ends the search even when its manager is null, so the actions file is not
    // read then. Id 0 is excluded so that empty slots never match.
    for (const SlotSamplesManager& slot : slots)
        if (slot.processorId == processorId && processorId != 0)
            return TakeFromManager(slot.manager, settings);
    return ReadSamplesManagerSettings(GetInstrumentDisplayName(processorId), processorId, settings);
}

} // namespace Zentara::WrapperLib
