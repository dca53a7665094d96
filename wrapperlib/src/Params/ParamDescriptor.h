#pragma once
// Everything known about one parameter except its current value. Filled by the
// content loader once per process, read by every other part of the plug-in.

#include "ItemList.h"
#include "ParamValue.h"

#include "basictools/math/mapping/ValueMapping.h"

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Zentara::WrapperLib {

// Bits of ParamDescriptor::mMappingRoles.
namespace MappingRole {
inline constexpr std::uint32_t kMappable = 1u << 0;
inline constexpr std::uint32_t kMapAssignable = 1u << 1;
inline constexpr std::uint32_t kMappingParam = 1u << 2;
inline constexpr std::uint32_t kAmount = 1u << 3;
inline constexpr std::uint32_t kEnvelopeAmount = 1u << 4;
inline constexpr std::uint32_t kBaseValue = 1u << 5;
inline constexpr std::uint32_t kTotalValue = 1u << 6;
inline constexpr std::uint32_t kMinValue = 1u << 7;
inline constexpr std::uint32_t kMaxValue = 1u << 8;
inline constexpr std::uint32_t kMacroName = 1u << 9;
} // namespace MappingRole

// Bit positions of ParamDescriptor::mFlags.
namespace ParamFlag {
inline constexpr std::size_t kSavedInState = 0;
inline constexpr std::size_t kSavedInPreset = 1;
inline constexpr std::size_t kSavedInPreferences = 2;
inline constexpr std::size_t kDoesNotModifyPreset = 3;
inline constexpr std::size_t kIgnoredOnPresetLoad = 4;
inline constexpr std::size_t kAudioSampleObject = 6;
inline constexpr std::size_t kAudioSamplePath = 7;
inline constexpr std::size_t kResetOnPresetLoad = 8;
inline constexpr std::size_t kVariableSize = 9;
inline constexpr std::size_t kOptimizedSave = 10;
inline constexpr std::size_t kOptimizedLoad = 11;
inline constexpr std::size_t kHiddenInMono = 12;
inline constexpr std::size_t kNoUndoFromUI = 13;
inline constexpr std::size_t kNoUndoFromProcessor = 14;
inline constexpr std::size_t kSavedOnMacroChange = 15;
inline constexpr std::size_t kMidiAssignable = 16;
inline constexpr std::size_t kRealtimeMidi = 17;
inline constexpr std::size_t kTransferTarget = 18;
inline constexpr std::size_t kCount = 19;
} // namespace ParamFlag

// Values of ParamDescriptor::mVstFlags: the VST3 parameter-information flags,
// plus two marks of our own in the same word.
namespace VstFlag {
inline constexpr std::uint32_t kCanAutomate = 1u;
inline constexpr std::uint32_t kReadOnly = 2u;
inline constexpr std::uint32_t kMidiHelper = 0x400u;
inline constexpr std::uint32_t kMeterValue = 0x800u;
inline constexpr std::uint32_t kProgramChange = 0x8000u;
inline constexpr std::uint32_t kBypass = 0x10000u;
} // namespace VstFlag

// Values of ParamDescriptor::mTransmission.
namespace Transmission {
inline constexpr std::int32_t kProcessor = 0;
inline constexpr std::int32_t kPreProcessor = 1;
inline constexpr std::int32_t kBoth = 2;
inline constexpr std::int32_t kNone = 3;
} // namespace Transmission

// How values stored by an older description version are read.
struct VersionedParamValues {
    std::int32_t mMajor = 0;
    std::int32_t mMinor = 0;
    std::int32_t mBugfix = 0;
    const ItemList* mItemList = nullptr; // owned by the instrument's table
    MappingTools::ValueMapping mValueMapping;
};

struct ParamDescriptor {
    ParamDescriptor();

    std::string mMidiPrefixName;
    std::uint32_t mMappingRoles = 0;
    std::string mMappingParam;
    std::uint64_t mNbMapping = 1;
    std::int32_t mMappedSlot = -1;
    std::int32_t mMappingIndex = -1;
    std::string mMappableParam;
    // Global id of the linked parameter; written only by the parameter-linking action.
    std::int32_t mLinkedParamId = -1;
    bool mHasItemList = false;
    bool mIsReservedMidiController = false;
    float mRpnScaleFactor = 1.0f;
    // Owned by the instrument's table; none reads as the empty list.
    const ItemList* mItemList = nullptr;
    std::vector<VersionedParamValues> mVersionedValues;
    // Normalized 0..1 for value parameters, a byte block for data parameters.
    ParamValue mDefaultValue{0.5f};
    bool mResetable = false;
    float mResetValue = 0.5f;
    std::uint32_t mVstFlags = VstFlag::kCanAutomate;
    std::string mName;
    std::string mDisplayName;
    std::string mShortDisplayName;
    std::string mUnit;
    std::string mTextDesc;
    std::string mParentGroupName;
    std::string mGroupName;
    MappingTools::ValueMapping mValueMapping;
    std::int32_t mSingleId = -1;
    std::bitset<ParamFlag::kCount> mFlags;
    bool mEngineListener = false;
    bool mCanLoseMessageFromProcessor = false;
    bool mIsStream = false;
    std::int32_t mStreamId = -1;
    std::int32_t mProcessorId = -1;
    std::string mProcessorParamName;
    std::int32_t mProcessorParamIndex = -1;
    std::optional<std::uint32_t> mPreProcessorParamIndex;
    std::int32_t mTransmission = Transmission::kProcessor;
    bool mSendToPreproDuringTransition = false;
    bool mTriggerTransition = false;
    bool mUpdatePresetChangeFromEngine = false;

    const ItemList& GetItemList() const { return mItemList != nullptr ? *mItemList : ItemList::Empty(); }
    std::size_t GetItemCount() const { return GetItemList().GetCount(); }

    // Bits above 18 throw std::out_of_range.
    bool HasFlag(std::size_t bit) const { return mFlags.test(bit); }
    void SetFlag(std::size_t bit, bool value = true) { mFlags.set(bit, value); }

    bool IsTransmitted() const { return mTransmission != Transmission::kNone; }
    bool IsData() const { return mDefaultValue.IsData(); }
};

} // namespace Zentara::WrapperLib
