#pragma once
// The `param_splitter` action: the item index of a discrete source parameter is
// read as a bit word; the first case whose fixed bits match sets its target from an
// expression over the case's bit fields. A `merge` case also folds changes of its
// target back into the source index.

#include "actions/ActionXml.h"
#include "actions/IActionController.h"
#include "actions/IParamAction.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Zentara::WrapperLib {

struct ParamSplitterPattern {
    std::uint32_t mFixedValue = 0;   // bits given as "1"
    std::uint32_t mMask = 0;         // bits given as "0" or "1"
    // Variable character -> bit range [low, high).
    std::map<char, std::pair<std::uint32_t, std::uint32_t>> mVariables;
};

struct ParamSplitterCase {
    ParamId mTargetId = kInvalidParamId;
    std::string mExpression;   // over `_c_` variables, or "INV"
    ParamSplitterPattern mPattern;
    bool mMerge = false;
    // The file's numeric constants and the case's variables, bound before each evaluation.
    OrderedNumericConstants mVariables;
};

class ParamSplitter : public IParamAction {
public:
    static constexpr std::int32_t kIgnoredEditSource = 6;

    // Raises CException with the messages of the element's errors.
    static std::unique_ptr<ParamSplitter> Create(const XmlNode& node, const ParamNameToId& nameToId,
                                                 IActionController* controller, const ActionConstants& constants);
    // At most 32 characters, the first being the most significant bit: "0", "1", "?"
    // (free) or a variable character whose bits must be adjacent.
    static ParamSplitterPattern ParseBitPattern(const std::string& text);

    ~ParamSplitter() override;

    void ParamChangedNotification(ParamId id, const ParamValue& value, std::int32_t editSource) override;
    // The target and its normalized value for a source value; none when no case matches.
    // Expression errors raise CException.
    std::optional<std::pair<ParamId, float>> ComputeCase(float sourceValue);

    ParamId GetSourceId() const { return mSourceId; }
    std::int32_t GetEditSource() const { return mEditSource; }
    const std::vector<ParamSplitterCase>& GetCases() const { return mCases; }

private:
    ParamSplitter(ParamId sourceId, std::vector<ParamSplitterCase> cases, IActionController* controller);

    void MergeIntoSource(const ParamSplitterCase& splitCase, const ParamValue& value);

    ParamId mSourceId;
    std::vector<ParamSplitterCase> mCases;
    IActionController* mController;   // not owned
    bool mBusy = false;
    std::int32_t mEditSource = -1;
};

} // namespace Zentara::WrapperLib
