#pragma once
// Reads the parameter description of an instrument ("<module name>.xml" and the
// files it includes) into the process-wide processor registry and the
// instrument's descriptor table. The read happens once per file and process
// (MultiThreadLoader); it is all or nothing: any error ends it with result 2.
//
// Threads: runs on the thread that calls Load, under the loader's per-path lock.
// Nothing here is touched by the audio thread.

#include "Params/InstrumentParamDesc.h"
#include "Params/ItemList.h"
#include "Params/ParamDescriptor.h"

#include "basictools/MultiThreadLoader.h"
#include "basictools/math/mapping/ValueMapping.h"
#include "basictools/stlutils/StringHelpers.h"
#include "basictools/xml/XMLDocument.h"

#include <tsl/robin_map.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Zentara::WrapperLib {

struct ParametersParsingHelper;
struct BlockContext;

// Result codes of Load.
inline constexpr int kContentReadOk = 1;
inline constexpr int kContentReadFailed = 2;

// Parameters the loader appends itself: the reserved host ones (16 + 11 + 18 + 49)
// and room for the automatic internal ones (62 with the 40 mapping slots; one
// spare slot is kept in the reservation).
inline constexpr std::size_t kReservedVstParamCount = 94;
inline constexpr std::size_t kAutomaticInternalParamCount = 63;
inline constexpr std::size_t kMappingSlotParamCount = 40;

// Limits that keep a broken description from asking for absurd allocations.
inline constexpr std::uint64_t kMaxGeneratedItems = 100000;   // one from/to or from/nb range
inline constexpr std::int64_t kMaxBlockInstances = 10000;     // nbblock of one block
inline constexpr std::int64_t kMaxDataSize = 16 * 1024 * 1024; // datasize in bytes

class ContentLoader : public MultiThreadLoader<const std::string&> {
public:
    // Everything one read shares between its steps.
    struct ParsingContext {
        NumericConstants mArithmeticConstants;
        TextConstants mStringConstants;
        // Canonical path -> parsed file; each file is parsed once per read.
        std::map<std::string, std::unique_ptr<XMLDocument>> mIncludedDocuments;
        // File whose elements are being read; includes resolve against its folder.
        std::string mCurrentFile;
        // Canonical paths of the files being read, outermost first (cycle check).
        std::vector<std::string> mIncludeChain;
        // Named item lists and generated ranges; lists are owned by the table.
        tsl::robin_map<std::string, ItemList*, TransparentStringHash, std::equal_to<>> mItemLists;
        InstrumentParamDesc* mDescriptorTable = nullptr;
        ContentLoader* mLoader = nullptr;
    };

    ContentLoader(std::uint32_t instrumentId, bool readProcessors, std::vector<std::string> controllerNames);
    ~ContentLoader() override;

    // Called by Load under the path's lock; returns 1 or 2 and lets nothing escape.
    int ReadContent(const std::string& unused) override;

    virtual MappingTools::ValueMapping MakeValueMappingFromName(const std::string& name, ParsingContext& context);
    // Product loaders register their table mappings here (after the mapping
    // tables, before the parameter sections).
    virtual void RegisterCustomMappings(ParsingContext& context);
    virtual void OnConstantsRead(NumericConstants& constants);
    virtual std::unique_ptr<ParametersParsingHelper> CreateParametersParsingHelper(InstrumentParamDesc* table,
                                                                                   bool vstSection,
                                                                                   bool addMidiHelpers,
                                                                                   bool allowAssignableInternal,
                                                                                   bool midiAssignableByDefault);

    // ---- Document structure --------------------------------------------------

    // Parses (once per read) the file named by the element's "filename", resolved
    // against the folder of the current file. Returns the canonical path and root.
    struct IncludedFile {
        std::string mPath;
        XmlNode* mRoot = nullptr;
    };
    static IncludedFile IncludeXmlFile(const XmlNode* element, ParsingContext& context);
    // 1: read the children in place of the element; 0: skip them.
    static bool ReadIfElement(const XmlNode* element, const ParsingContext& context);

    // ---- Constants -------------------------------------------------------------

    // False only when an element of an unknown kind stopped the reading (logged).
    static bool ParseConstants(const XmlNode* root, ParsingContext& context);

    // ---- Item lists ------------------------------------------------------------

    static void ReadItemLists(const XmlNode* root, ParsingContext& context, bool clear);
    static void ReadParamItems(const XmlNode* param, ParsingContext& context, ParamDescriptor& descriptor);
    static ItemList* ReadUnversionnedItemList(const XmlNode* element, ParsingContext& context,
                                              const std::string& ownerName, bool transmitted);
    static void ReadVersionedItemList(ParsingContext& context, ParamDescriptor& descriptor, const XmlNode* itemList);
    static ItemList* GetPrecomputedFromToList(ItemList* list, const XmlNode* item, const std::string& ownerName,
                                              ParsingContext& context, std::int32_t& counter);
    static ItemList* GetBlockItemList(const ParsingContext& context, const std::string& name,
                                      const std::string& blockName, std::size_t instanceCount);

    // ---- Value mappings --------------------------------------------------------

    // The seven mapping attributes of a param element or a mapping child.
    struct MappingAttributes {
        const XmlAttribute* mMapping = nullptr;
        const XmlAttribute* mMin = nullptr;
        const XmlAttribute* mMax = nullptr;
        const XmlAttribute* mPrecision = nullptr;
        const XmlAttribute* mPrecisionFinetune = nullptr;
        const XmlAttribute* mFlipped = nullptr;
        const XmlAttribute* mTable = nullptr;
    };
    static void ReadMappingTables(const XmlNode* root, ParsingContext& context);
    static std::optional<MappingTools::ValueMapping> ReadMappingAttributes(const MappingAttributes& attributes,
                                                                          std::string_view ownerName,
                                                                          const std::string& fullName,
                                                                          ParsingContext& context);
    static std::optional<MappingTools::ValueMapping> ReadMappingChild(const XmlNode* mapping,
                                                                     const std::string& fullName,
                                                                     ParsingContext& context);
    static void ReadParamMapping(const XmlNode* param, const MappingAttributes& attributes,
                                 ParamDescriptor& descriptor, ParsingContext& context);

    // ---- Processors, sections and blocks ---------------------------------------

    static void ReadProcessor(const XmlNode* processor, bool mainDefault);
    void ReadParameterSections(ParsingContext& context);
    static std::uint64_t CountParams(const XmlNode* element, ParametersParsingHelper& helper,
                                     ParsingContext& context);
    static void ReadAndInsertParamsTags(const XmlNode* element, ParsingContext& context,
                                        ParametersParsingHelper& helper, const BlockContext& block);
    static void ReadParamsSection(const XmlNode* section, ParsingContext& context, ParametersParsingHelper& helper);
    // Every "IDX_<block>" in the text becomes that block's instance number in
    // the full name, plus the offset.
    static std::string ReplaceBlockIndices(const std::string& text, const std::string& fullName, int offset);

    // ---- Parameter declarations ------------------------------------------------

    static ParamDescriptor ReadParamDeclaration(const XmlNode* param, ParsingContext& context,
                                                const ParametersParsingHelper& helper, const BlockContext& block);

    // ---- Automatic parameters and checks -------------------------------------

    void AddReservedVstParameters(ParametersParsingHelper& helper, bool addMidiHelpers);
    static ParamDescriptor MakeProgramChangeDescriptor(ParametersParsingHelper& helper, int channel);
    void AddAutomaticInternalParameters(ParametersParsingHelper& helper);

    // ---- Accessors -------------------------------------------------------------

    std::uint32_t GetInstrumentId() const { return mInstrumentId; }
    bool GetReadProcessors() const { return mReadProcessors; }
    bool GetTimbrelParams() const { return mTimbrelParams; }
    bool GetAllowAssignableInternalParam() const { return mAllowAssignableInternalParam; }
    bool GetMidiAssignableByDefault() const { return mMidiAssignableByDefault; }
    const std::string& GetMainProcessorInstanceName() const { return mMainProcessorInstanceName; }

    // True when a read of this process that failed registered that processor record.
    static bool IsProcessorOfFailedRead(const std::string& instance, const std::string& libraryPath);

    // The host code used by the `automatable` rule; tests may pin it.
    static void SetHostTypeForTesting(std::optional<int> hostType);

private:
    int ReadDescription();
    void ReadRootAttributes(const XmlNode* root);
    void ReadProcessors(const XmlNode* root);

    std::uint32_t mInstrumentId;
    bool mReadProcessors;
    std::vector<std::string> mControllerNames;
    ParsingContext mContext;
    XmlNode* mRoot = nullptr;
    std::string mMainProcessorInstanceName;
    bool mTimbrelParams = true;
    bool mAllowAssignableInternalParam = false;
    bool mMidiAssignableByDefault = true;
};

// Checks the naming contracts of the finished table and adjusts storage flags
// of "PresetLoading" and the all-notes/sounds-off controllers. False (logged)
// when a contract is broken.
bool CheckZentaraMandatoryParameterDescriptors(const ContentLoader& loader);

} // namespace Zentara::WrapperLib
