#pragma once
// The per-load record of the parameter walk and the naming context that
// enclosing blocks hand down to their parameters.

#include "Params/InstrumentParamDesc.h"
#include "Params/ParamDescriptor.h"

#include "basictools/xml/XMLDocument.h"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace Zentara::WrapperLib {

struct ParametersParsingHelper {
    ParametersParsingHelper(InstrumentParamDesc* table, bool vstSection, bool addMidiHelpers,
                            bool allowAssignableInternal, bool midiAssignableByDefault);
    virtual ~ParametersParsingHelper();
    virtual void OnSectionRead() {}

    // Appends under the next id of the current section. In the host section an
    // automatable parameter after a non-automatable one is refused.
    void AddDescriptor(ParamDescriptor&& descriptor);

    InstrumentParamDesc* mDescriptorTable;
    // Sizing-pass counts per element.
    std::unordered_map<const XmlNode*, std::uint64_t> mParamCountCache;
    bool mVstSection;
    bool mAddMidiHelpers;
    bool mOnlyAutomatableSoFar = true;
    bool mAllowAssignableInternal;
    bool mMidiAssignableByDefault;
    std::string mMainProcessorInstanceName;
    // Items "0".."127" shared by the 16 program-change parameters; made on first use.
    const ItemList* mProgramChangeItems = nullptr;
};

struct BlockContext {
    std::string mNamePrefix;
    std::string mDisplayPrefix;
    std::string mProcessorPrefix;
    bool mUnderscore = true;
    bool mNoProcessorPrefix = false;
    std::string mParentGroup;
    std::string mGroup;
};

} // namespace Zentara::WrapperLib
