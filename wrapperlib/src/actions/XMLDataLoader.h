#pragma once
// The `xml_data_loader` action: each value of a discrete source parameter names a
// small XML file of `dest`/`src` pairs; when the source changes, the file of the new
// value becomes a 48-bit connection matrix written as 6 bytes into the destination.

#include "actions/ActionXml.h"
#include "actions/IActionController.h"
#include "actions/IParamAction.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Zentara::WrapperLib {

class XMLDataLoader : public IParamAction {
public:
    static constexpr std::size_t kMatrixBytes = 6;
    static constexpr std::int32_t kMatrixBits = 48;

    // Raises CException with the messages of the element's errors.
    static std::unique_ptr<XMLDataLoader> Create(const XmlNode& node, const std::string& elementName,
                                                 const ParamNameToId& nameToId, IActionController* controller,
                                                 const ActionConstants& constants);

    // Bit (destination x 6 + source - 1) of the matrix; pairs outside the 48 bits raise
    // CException rather than write past the 6 bytes.
    static void SetMatrixBit(std::array<std::uint8_t, kMatrixBytes>& matrix, std::int32_t destination,
                             std::int32_t source);

    void ParamChangedNotification(ParamId id, const ParamValue& value, std::int32_t editSource) override;

    ParamId GetSourceId() const { return mSourceId; }
    ParamId GetDestinationId() const { return mDestinationId; }
    const std::vector<std::string>& GetFiles() const { return mFiles; }

private:
    XMLDataLoader(ParamId sourceId, ParamId destinationId, std::vector<std::string> files,
                  IActionController* controller);

    // Reads one value file and writes its matrix; errors are logged.
    void LoadFile(const std::string& path);

    ParamId mSourceId;
    ParamId mDestinationId;
    std::vector<std::string> mFiles;   // full paths, entry i for source item i
    IActionController* mController;    // not owned
    std::vector<std::uint8_t> mMatrix;
    float mLastValue = -1.0f;
};

} // namespace Zentara::WrapperLib
