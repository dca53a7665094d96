/*
 * Loads a processor library, then wraps one processor created from its factory and drives it
 * according to the interface version it reports. Init queries every parameter descriptor into id
 * and name maps and reads the processor's info record for that version. SetupProcessing asks for a
 * block size, writes it back into the versioned records and sets the sample rate. Process hands
 * version 0 and 1 processors the host record directly. Later versions go through the Rebufferizer,
 * which applies parameter changes and MIDI per piece and gathers output values shifted by the base
 * id. Initialize must succeed before processing, setup or parameter calls do anything.
 */
#include "PlugInHandler.h"

#include "AudioThreadLog.h"

#include "basictools/CException.h"
#include "basictools/CLog.h"
#include "platform/Platform.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fstream>
#include <type_traits>

namespace Zentara::WrapperLib {

using namespace Processor;

// ---- Module loading -------------------------------------------------------------------

ProcessorFactories LoadProcessorFactories(DynamicLibrary& module, const std::string& path)
{
    // Any exception during loading is caught and turned into an empty result, so callers only ever
    // see empty or filled factories.
    try {
        // A module that is already loaded is freed first, so reloading replaces the previous
        // library.
        if (module.IsLoaded())
            module.Free();
        ZLOG("process", kLogNotice, "Loading PlugIn ", path, "...");
        // Opening the mapped path first separates a missing file from a library that exists but
        // fails to load.
        if (!std::ifstream(Platform::MapModulePath(path), std::ios::binary).is_open()) {
            ZLOG("process", kLogError, "Library not found - Path = ", path);
            return {};
        }
        if (!module.Load(path)) {
            ZLOG("process", kLogError, "Library not loaded - Path = ", path, " Error : ", module.GetLastError());
            return {};
        }
        ZLOG("process", kLogInfo, "Loaded.");
        const auto entry = module.GetFunction<GetProcessorFactoryFunction>(kGetProcessorFactoryName);
        // The pre-processor entry is optional; only the main entry is required.
        const auto preEntry = module.GetFunction<GetProcessorFactoryFunction>(kGetPreProcessorFactoryName);
        if (!entry) {
            ZLOG("process", kLogError, "Factory Create Error : ", module.GetLastError());
            return {};
        }
        ZLOG("process", kLogInfo, "Factory Create Ptr found.");
        ProcessorFactories factories;
        // If the main factory then fails, returning an empty value drops the local factories,
        // including this pre-processor factory.
        if (preEntry)
            factories.mPreProcessorFactory.reset(preEntry());
        factories.mProcessorFactory.reset(entry());
        if (!factories.mProcessorFactory) {
            ZLOG("process", kLogError, "ERROR : Factory could not be created");
            return {};
        }
        const IProcessorFactory& f = *factories.mProcessorFactory;
        // The factory text fields are fixed 256-char arrays that may lack a terminator, so strnlen
        // bounds the copy.
        auto text = [](const char (&field)[256]) { return std::string(field, strnlen(field, sizeof field)); };
        ZLOG("process", kLogNotice, "Factory loaded");
        ZLOG("process", kLogInfo, " -- Version : ", text(f.mVersionText));
        ZLOG("process", kLogInfo, " -- Vendor  : ", text(f.mVendorText));
        ZLOG("process", kLogInfo, " -- Name    : ", text(f.mNameText));
        return factories;
    } catch (...) {
        ZLOG("process", kLogError, "ERROR : exception caught");
        return {};
    }
}

// ---- Calling by interface version ---------------------------------------------------------

namespace {

// The process operation of each version group; every group gets the same record.
template <int Group>
bool CallProcess(IProcessor_V2& p, ZentaraProcessData& piece)
{
    // Each group casts to the interface that owns that Process overload and reinterprets the same
    // data record as that version's layout.
    if constexpr (Group == 2)
        return p.Process(reinterpret_cast<ZentaraProcessData_V2*>(&piece));
    else if constexpr (Group == 3)
        return static_cast<IProcessor_V3&>(p).Process(reinterpret_cast<ZentaraProcessData_V3*>(&piece));
    else if constexpr (Group == 4)
        return static_cast<IProcessor_V4&>(p).Process(reinterpret_cast<ZentaraProcessData_V4*>(&piece));
    else if constexpr (Group == 6)
        return static_cast<IProcessor_V6&>(p).Process(reinterpret_cast<ZentaraProcessData_V6*>(&piece));
    else
        return static_cast<IProcessor_V8&>(p).Process(&piece);
}

// Runs one piece cut by the rebufferizer. Parameter changes are applied first, then MIDI events,
// then the version's process call, and finally the processor's output values are copied back.
template <int Group>
bool ProcessPiece(std::uint32_t baseId, IProcessor_V2& p, ZentaraProcessData& piece)
{
    // Flush denormals while the processor runs; the caller's mode comes back after.
    Platform::ScopedNoDenormals noDenormals;
    // Parameter changes are bracketed by Begin and End so the processor sees each piece's changes
    // as one batch before processing.
    p.BeginParameterChanges();
    for (std::uint32_t i = 0; i < piece.mNumValueChanges; ++i) {
        const ParameterPacket& packet = piece.mValueChanges[i];
        // The no-parameter id is logged and skipped rather than sent.
        if (packet.mId == kNoParameterId) {
            AudioThreadLog::Post("process", kLogError, "Trying to send param id -1 to engine");
            continue;
        }
        // Global ids below baseId are skipped. Others become processor-local by subtracting
        // baseId: with base 100, id 105 is sent as 5.
        if (packet.mId < baseId)
            continue;
        p.SetParameter(packet.mId - baseId, packet.mValue);
    }
    p.EndParameterChanges();
    for (std::uint32_t i = 0; i < piece.mNumMidiPackets; ++i)
        p.ProcessEvent(&piece.mMidiPackets[i]);
    const bool result = CallProcess<Group>(p, piece);

    // The count is reset first so a piece whose processor reports no output does not keep the
    // previous piece's values.
    piece.mNumOutputValues = 0;
    OutputParameterChange* list = nullptr;
    std::int32_t count = 0;
    if (p.GetOutputParameterChanges(&list, &count) && piece.mOutputValues && list && count > 0) {
        const auto n = static_cast<std::uint32_t>(count);
        // At most kMaxOutputValues changes are copied; the rest are counted in the error log and
        // dropped.
        const std::uint32_t kept = std::min(n, kMaxOutputValues);
        for (std::uint32_t i = 0; i < kept; ++i) {
            OutputParameterChange change = list[i];
            // Local output indices are shifted back up to global ids, the inverse of the
            // subtraction above.
            if (baseId != 0)
                change.mIndex += static_cast<std::int32_t>(baseId);
            piece.mOutputValues[i] = change;
        }
        piece.mNumOutputValues = kept;
        if (n > kept)
            AudioThreadLog::Post("process", kLogError, "Failed to push parameters from engine, queue is full. ",
                                 n - kept, " packets lost.");
    }
    return result;
}

// Handles one host block: it checks the fixed block size, applies data changes and runs the
// rebufferizer. It then collects the processor's data and MIDI outputs into the host record.
template <int Group>
bool ProcessBlock(Rebufferizer& rebufferizer, ZentaraProcessData& host, IProcessor_V2& p, const ProcessorInfo& info)
{
    const std::optional<std::uint32_t> fixed = rebufferizer.GetFixedHostBlockSize();
    // When a fixed host block size is set, any block of a different length fails without
    // processing.
    if (fixed && *fixed != host.mNumFrames) {
        AudioThreadLog::Post("process", kLogError, "Standalone error: called setUpProcessing with a buffer size of ",
                             *fixed, ", but called process with a buffer size of ", host.mNumFrames, ".");
        return false;
    }
    const std::uint32_t baseId = rebufferizer.GetBaseId();
    // Data parameter changes are applied once per host block, before rebufferizing, not per piece.
    for (std::uint32_t i = 0; i < host.mNumDataChanges; ++i) {
        const DataPacket& change = host.mDataChanges[i];
        if (change.mIndex < baseId)
            continue;
        auto size = static_cast<std::int32_t>(change.mSize);
        p.SetParameterData(change.mIndex - baseId, change.mData, &size);
    }

    // Lets the rebufferizer read a processor value by global id; a failed read counts as 0.
    auto query = [&p, baseId](std::uint32_t id) {
        float value = 0.0f;
        return p.GetParameter(id - baseId, &value) ? value : 0.0f;
    };
    auto piece = [&p, baseId](ZentaraProcessData& record) { return ProcessPiece<Group>(baseId, p, record); };
    const bool result = rebufferizer.Process(host, query, piece);

    OutputParameterDataChange* dataList = nullptr;
    std::int32_t dataCount = 0;
    // The host record is pointed at the processor's own list, and the index shift writes into that
    // list in place.
    if (p.GetOutputParameterDataChanges(&dataList, &dataCount)) {
        host.mOutputData = dataList;
        host.mNumOutputData = dataList && dataCount > 0 ? static_cast<std::uint32_t>(dataCount) : 0;
        if (baseId != 0)
            for (std::uint32_t i = 0; i < host.mNumOutputData; ++i)
                dataList[i].mIndex += static_cast<std::int32_t>(baseId);
    }
    // When the processor flags MIDI output as not collected here, the host's MIDI count is left
    // untouched.
    if (info.mMidiOutputNotCollected)
        return result;

    host.mNumMidiOut = 0;
    ZentaraMIDIPacket* midi = nullptr;
    std::int32_t midiCount = 0;
    if (p.GetMidiOutEvents(&midi, &midiCount) && host.mMidiOut && midi && midiCount > 0) {
        const auto n = static_cast<std::uint32_t>(midiCount);
        // The copy is capped at kMaxMidiOutEvents; the overflow is logged as lost.
        const std::uint32_t kept = std::min(n, kMaxMidiOutEvents);
        std::memcpy(host.mMidiOut, midi, kept * sizeof(ZentaraMIDIPacket));
        host.mNumMidiOut = kept;
        if (n > kept)
            AudioThreadLog::Post("process", kLogError, "Failed to push Midi Output from engine, queue is full. ",
                                 n - kept, " packets lost.");
    }
    return result;
}

// Writes the handler's info into one of the processor's records, from the parameter
// number up to the last field that the record's version has.
template <class Record>
void WriteInfo(Record& record, const ProcessorInfo& info)
{
    // Mapping used here and in ReadBase: first count is output channels, second is input and third
    // is feedback.
    record.mParameterNumber = info.mParameterNumber;
    record.mFirstCount = info.mOutputChannels;
    record.mSecondCount = info.mInputChannels;
    record.mThirdCount = info.mFeedbackChannels;
    record.mBlockSize = info.mBlockSize;
    record.mVersion = info.mInterfaceVersion;
    record.mExtraField = info.mAuxInputChannels;
    // Later fields are written only when the record type derives from the version that added them.
    if constexpr (std::is_base_of_v<Info_V3, Record>)
        record.mExtraFlag = info.mMidiOutputNotCollected;
    if constexpr (std::is_base_of_v<Info_V4, Record>)
        record.mSecondExtraField = info.mMidiOutputSlots;
}

// Reverse of WriteInfo for the fields that every record version has.
void ReadBase(ProcessorInfo& info, const Info& record)
{
    info.mParameterNumber = record.mParameterNumber;
    info.mOutputChannels = record.mFirstCount;
    info.mInputChannels = record.mSecondCount;
    info.mFeedbackChannels = record.mThirdCount;
    info.mBlockSize = record.mBlockSize;
    info.mInterfaceVersion = record.mVersion;
}

// Adds the aux input count, the MIDI flag and the MIDI slots from a version-4-or-later record.
void ReadExtended(ProcessorInfo& info, const Info_V4& record)
{
    ReadBase(info, record);
    info.mAuxInputChannels = record.mExtraField;
    info.mMidiOutputNotCollected = record.mExtraFlag;
    info.mMidiOutputSlots = record.mSecondExtraField;
}

// A steady clock keeps the measured loading time unaffected by wall-clock changes.
std::int64_t SteadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// ---- PlugInHandler ----------------------------------------------------------------------

PlugInHandler::PlugInHandler(std::string name, std::int32_t instrumentId, IProcessorFactory* factory,
                             IPerformanceManager* performance)
    : mName(std::move(name)), mInstrumentId(instrumentId), mPerformance(performance)
{
    // With a null factory no processor exists, so Initialize later fails and logs it.
    if (factory)
        mProcessor.reset(factory->CreateProcessor());
}

PlugInHandler::~PlugInHandler()
{
    // Terminate is only attempted for an initialised handler, since Terminate itself refuses
    // otherwise.
    if (mInitialised) {
        ZLOG("process", kLogInfo, "Dtor (call terminate) for plugins ", mName, "...");
        Terminate();
    }
    mDescriptors.clear();
    mIdsByName.clear();
    mProcessor.reset();
}

void PlugInHandler::Log(std::int32_t level, const char* text)
{
    // Processor levels 1 and 2 map to warning and error; every other level logs as a notice.
    const int mapped = level == 1 ? kLogWarning : level == 2 ? kLogError : kLogNotice;
    ZLOG("external", mapped, text ? text : "");
}

void PlugInHandler::DumpData(const char* /*fileName*/, const void* data, std::uint64_t size)
{
    // ctime_r: processors may dump from several threads at once, and ctime shares one buffer.
    const std::time_t now = std::time(nullptr);
    // 26 bytes is the buffer size ctime_r requires.
    char stamp[26] = {};
    std::string name = ctime_r(&now, stamp) ? stamp : "dump";
    // Spaces and the trailing newline are removed so the time stamp forms a single file name; the
    // given file name is not used.
    std::erase_if(name, [](char c) { return c == ' ' || c == '\n'; });
    name += ".dumplog";
    ZLOG("external", kLogNotice, "Dump data in file ", name);
    std::ofstream file(name, std::ios::binary);
    if (!file.is_open()) {
        ZLOG("external", kLogError, "File failed to open", name);
        return;
    }
    // Null data or a zero size leaves an empty file.
    if (data && size > 0)
        file.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void PlugInHandler::ResetProcessing() { mRebufferizer.Reset(); }

bool PlugInHandler::Initialize(bool versionOneOnly)
{
    if (!mProcessor) {
        ZLOG("process", kLogError, "Processor has not been initialized");
        return false;
    }
    // The main processor uses base id 0, so its parameter ids are used unshifted.
    return Init(*mProcessor, mRebufferizer, 0, versionOneOnly, mDescriptors, mIdsByName);
}

bool PlugInHandler::Init(IProcessor& processor, Rebufferizer& rebufferizer, std::uint32_t baseId,
                         bool versionOneOnly, DescriptorMap& descriptors, NameMap& names)
{
    // The handler passes itself to the processor, which reaches Log and DumpData through it.
    if (!processor.Init(this)) {
        ZLOG("process", kLogError, "Processor init failed");
        return false;
    }
    // A version this host does not know would be driven with the wrong records.
    const std::int32_t reported = processor.GetInfo().mVersion;
    // With versionOneOnly the reported version is not checked, because the version-1 layout is
    // used regardless.
    if (!versionOneOnly && reported > kHighestInterfaceVersion) {
        ZLOG("process", kLogError, "Processor interface version ", reported, " is not supported (highest is ",
             kHighestInterfaceVersion, ")");
        // The processor is terminated before failing so it is not left initialised without a
        // handler.
        processor.Terminate();
        return false;
    }

    const std::int32_t count = processor.GetInfo().mParameterNumber;
    descriptors.clear();
    names.clear();
    // A negative parameter count is treated as zero here and skips the loop below.
    names.reserve(static_cast<std::size_t>(std::max(count, 0)));
    mAllContinuous = true;
    bool duplicateName = false;
    for (std::int32_t i = 0; i < count; ++i) {
        // Defaults before the query: range 0 to 1, continuous, numeric. Fields the processor
        // leaves untouched keep these values.
        ParameterDescriptor descriptor{};
        descriptor.mMin = 0.0f;
        descriptor.mMax = 1.0f;
        descriptor.mSteps = 0;
        descriptor.mType = 0;
        descriptor.mIsNumeric = 1;
        descriptor.mMaxDataSize = 0;
        std::int32_t id = -1;
        if (!processor.GetParameterDescriptorAndId(static_cast<std::uint32_t>(i), &id, &descriptor)) {
            ZLOG("process", kLogError, "ERROR : Processor Parameters info can not be accessed for idx ", i);
            // Fails at the first unreadable index; the maps keep what was filled so far and the
            // handler stays uninitialised.
            return false;
        }
        // Forces a terminator so the name can be read as a C string even if the processor filled
        // the whole array.
        descriptor.mName[sizeof descriptor.mName - 1] = '\0';
        // Stays true only if every descriptor has 0 steps; GetParameterSteps then skips its map
        // lookup.
        mAllContinuous = mAllContinuous && descriptor.mSteps == 0;
        const std::uint32_t globalId = baseId + static_cast<std::uint32_t>(id);
        const std::string name(descriptor.mName);
        // insert_or_assign reports false when the name already existed; the later id overwrites
        // the earlier one and the duplicate is flagged.
        if (!names.insert_or_assign(name, globalId).second) {
            ZLOG("process", kLogError, "Duplicate param name: ", name, ", idx: ", i, ", paramId:", globalId);
            duplicateName = true;
        }
        // A duplicate id keeps the later descriptor and is only logged, unlike a duplicate name.
        if (!descriptors.insert_or_assign(globalId, descriptor).second)
            ZLOG("process", kLogError, "Duplicate param id: ", globalId, " for param: ", name, ", idx: ", i);
    }
    // Thrown after the loop so every duplicate name is logged first.
    if (duplicateName)
        ZENTARA_THROW("[PluginHandler] Duplicate param name found in processor during initialisation");
    // A processor with no parameters is logged but still initialises.
    if (count == 0)
        ZLOG("process", kLogError, "Condition failed  => inProcessor.GetInfo().mParameterNumber != 0\n",
                  "in file : ", "PlugInHandler.cpp", ":", __LINE__, "\n",
                  "ERROR : inProcessor.GetInfo().mParameterNumber empty !");

    ProcessorInfo info;
    // versionOneOnly forces the default branch, which reads only parameter and channel counts.
    const std::int32_t version = versionOneOnly ? 1 : reported;
    const Info& base = processor.GetInfo();
    // Fields past the base record: the processor's own record when it has one, else the
    // version-5 record of the interface's base class.
    const Info_V3& extended = processor.mInfo ? static_cast<const Info_V3&>(*processor.mInfo) : processor.mInfoV5;
    auto readFallback = [&] {
        ReadBase(info, base);
        info.mAuxInputChannels = extended.mExtraField;
        info.mMidiOutputNotCollected = extended.mExtraFlag;
        if (processor.mInfo)
            info.mMidiOutputSlots = processor.mInfo->mSecondExtraField;
    };
    // Reads as much info as the version provides. Versions 6 to 8 take the processor's version-5
    // record, version 9 its version-6 record, and either falls back to the base and extended
    // records when none is given.
    switch (version) {
    case 9:
        if (const Info_V6* v6 = static_cast<IProcessor_V9&>(processor).GetInfo_V6()) {
            ReadExtended(info, *v6);
            info.mLowestSampleRate = v6->mFirstRate;
            info.mHighestSampleRate = v6->mSecondRate;
        } else {
            readFallback();
        }
        break;
    case 6:
    case 7:
    case 8:
        if (const Info_V5* v5 = static_cast<IProcessor_V6&>(processor).GetInfo_V5())
            ReadExtended(info, *v5);
        else
            readFallback();
        break;
    case 5:
        ReadBase(info, base);
        info.mAuxInputChannels = extended.mExtraField;
        info.mMidiOutputNotCollected = extended.mExtraFlag;
        break;
    case 4:
        ReadBase(info, base);
        info.mAuxInputChannels = extended.mExtraField;
        break;
    case 2:
    case 3: ReadBase(info, base); break;
    // Versions 0, 1 and unknown ones fill only three fields; the rest keep ProcessorInfo's
    // defaults.
    default:
        info.mParameterNumber = base.mParameterNumber;
        info.mOutputChannels = base.mFirstCount;
        info.mInputChannels = base.mSecondCount;
        break;
    }
    mInfo = info;

    // One kFeedbackFrames buffer per feedback channel, with a negative count treated as none.
    // Pointers are cached after all buffers exist, so none of them moves afterwards.
    const auto feedbackCount = static_cast<std::size_t>(std::max(info.mFeedbackChannels, 0));
    mFeedback.assign(feedbackCount, std::vector<float>(kFeedbackFrames, 0.0f));
    mFeedbackPointers.resize(feedbackCount);
    for (std::size_t i = 0; i < feedbackCount; ++i)
        mFeedbackPointers[i] = mFeedback[i].data();

    // Only versions above 1 go through the rebufferizer, so only they configure it.
    if (info.mInterfaceVersion > 1)
        rebufferizer.Configure(info, baseId);
    mInitialised = true;
    return true;
}

const PlugInHandler::DescriptorMap& PlugInHandler::GetProcessorParameterDescriptors(std::int32_t /*target*/) const
{
    return mDescriptors;
}

bool PlugInHandler::Process(ZentaraProcessData& data)
{
    // Blocks longer than kMaxBlockFrames are rejected before any processing and left for the
    // caller to silence.
    if (data.mNumFrames > kMaxBlockFrames) {
        AudioThreadLog::Post("process", kLogError, "PlugInsMixer : the requested buffer period is too high : ",
                             data.mNumFrames);
        return false;   // the caller silences a block this long
    }
    // Any failure, including an uninitialised handler, clears the outputs for the whole block.
    const bool result = mInitialised && mProcessor && ProcessByVersion(data);
    if (!result)
        ClearOutputs(data, data.mNumFrames);
    return result;
}

bool PlugInHandler::ProcessByVersion(ZentaraProcessData& data)
{
    IProcessor& p = *mProcessor;
    // Versions map to process groups: 4 and 5 to group 4, 6 and 7 to group 6, 8 and 9 to group 8.
    switch (mInfo.mInterfaceVersion) {
    case 0:
    case 1: return p.Process(reinterpret_cast<ZentaraProcessData_V1*>(&data));
    case 2: return ProcessBlock<2>(mRebufferizer, data, static_cast<IProcessor_V2&>(p), mInfo);
    case 3: return ProcessBlock<3>(mRebufferizer, data, static_cast<IProcessor_V2&>(p), mInfo);
    case 4:
    case 5: return ProcessBlock<4>(mRebufferizer, data, static_cast<IProcessor_V2&>(p), mInfo);
    case 6:
    case 7: return ProcessBlock<6>(mRebufferizer, data, static_cast<IProcessor_V2&>(p), mInfo);
    case 8:
    case 9: return ProcessBlock<8>(mRebufferizer, data, static_cast<IProcessor_V2&>(p), mInfo);
    // An unknown version fails, so Process clears the outputs.
    default: return false;
    }
}

// Always reports failure.
bool PlugInHandler::ProcessPreProcessor(ZentaraProcessData& /*data*/) { return false; }

bool PlugInHandler::SetupProcessing(const float* sampleRate)
{
    if (!mInitialised) {
        ZLOG("init", kLogError, "PlugInHandler : audio engine not yet initialized");
        return false;
    }
    if (!mProcessor || !sampleRate)
        return false;
    IProcessor& p = *mProcessor;
    const std::int32_t version = mInfo.mInterfaceVersion;
    if (version >= 2) {
        // The processor proposes a block size for this rate. For versions 4 and up it is stored
        // and written into the processor's record before the range check below.
        const std::int32_t blockSize = static_cast<IProcessor_V2&>(p).GetBufferSize(*sampleRate);
        if (version == 9) {
            mInfo.mBlockSize = blockSize;
            if (Info_V6* record = static_cast<IProcessor_V9&>(p).GetInfo_V6()) {
                WriteInfo(*record, mInfo);
                record->mFirstRate = mInfo.mLowestSampleRate;
                record->mSecondRate = mInfo.mHighestSampleRate;
            }
        } else if (version >= 6) {
            mInfo.mBlockSize = blockSize;
            if (Info_V5* record = static_cast<IProcessor_V6&>(p).GetInfo_V5())
                WriteInfo(*record, mInfo);
        } else if (version == 5) {
            mInfo.mBlockSize = blockSize;
            WriteInfo(p.mInfoV5, mInfo);
        } else if (version == 4) {
            mInfo.mBlockSize = blockSize;
            WriteInfo(p.mInfoV4, mInfo);
        }
        // Valid sizes are 1 to kMaxBlockFrames - 1. On failure the records are already updated but
        // the sample rate is not set.
        if (blockSize >= static_cast<std::int32_t>(kMaxBlockFrames) || blockSize <= 0) {
            ZLOG("process", kLogError, "New buffer size (", blockSize, ") is bigger than max allowed (",
                 kMaxBlockFrames, ")");
            return false;
        }
        mRebufferizer.SetBlockSize(blockSize);
        ZLOG("process", kLogNotice, "Changed rebufferized buffer size to ", blockSize, " samples");
    }
    ZLOG("process", kLogNotice, "SetUpProcessing to audio engine, samplerate=", *sampleRate);
    // The sample rate is set last, only after the block size, if any, has been accepted.
    return p.SetSampleRate(sampleRate);
}

bool PlugInHandler::SetFixedHostBlockSize(std::optional<std::uint32_t> size)
{
    // A size at or above the limit clears any fixed size rather than keeping the previous one.
    if (size && *size >= kMaxBlockFrames) {
        mRebufferizer.SetFixedHostBlockSize(std::nullopt);
        return false;
    }
    mRebufferizer.SetFixedHostBlockSize(size);
    return true;
}

bool PlugInHandler::Terminate()
{
    if (!mInitialised) {
        ZLOG("process", kLogError, "ERROR : Handler is not initialized, always call initialize first");
        return false;
    }
    // A missing processor counts as terminated. If the processor refuses, the maps and the
    // initialised state are kept.
    if (!mProcessor || mProcessor->Terminate()) {
        mDescriptors.clear();
        mIdsByName.clear();
        mInitialised = false;
        return true;
    }
    return false;
}

bool PlugInHandler::SendParameterValue(const ParamDescriptor& descriptor, float value)
{
    if (!mInitialised || !mProcessor)
        return false;
    // The descriptor's processor index is passed as is, with no base id shift.
    return mProcessor->SetParameter(static_cast<std::uint32_t>(descriptor.mProcessorParamIndex), value);
}

bool PlugInHandler::GetProcessorParameter(std::uint32_t index, float* value)
{
    return mInitialised && mProcessor && mProcessor->GetParameter(index, value);
}

bool PlugInHandler::SetProcessorParameterData(std::uint32_t index, const void* data, std::int32_t* size)
{
    return mInitialised && mProcessor && mProcessor->SetParameterData(index, data, size);
}

bool PlugInHandler::GetProcessorParameterData(std::uint32_t index, void* data, std::int32_t* size)
{
    return mInitialised && mProcessor && mProcessor->GetParameterData(index, data, size);
}

bool PlugInHandler::IsPreProcessorParameter(std::uint32_t /*id*/) const { return false; }

bool PlugInHandler::ApplyParameterPacket(const ParameterPacket& packet)
{
    if (!mInitialised || !mProcessor)
        return false;
    mProcessor->SetParameter(packet.mId, packet.mValue);
    // The SetParameter result is ignored; the return value tells only whether this id triggers a
    // transition.
    return IsTransitionTriggerParameter(packet.mId);
}

std::optional<std::uint32_t> PlugInHandler::FindPreProcessorParameterId(const std::string& /*name*/) const
{
    return std::nullopt;
}

// A later link for the same id replaces the earlier one.
void PlugInHandler::LinkSharedParameter(std::uint32_t id, std::uint32_t otherId) { mSharedLinks[id] = otherId; }
bool PlugInHandler::IsPreProcessingEnabled() const { return false; }
std::int32_t PlugInHandler::GetPreProcessorParameterSteps(std::uint32_t /*id*/) const { return 0; }
void PlugInHandler::SetPreProcessorHandler(PlugInHandler* /*handler*/) {}
void PlugInHandler::EnablePreProcessing(bool /*enable*/) {}
void PlugInHandler::AddAlwaysForwardedParameter(std::uint32_t /*id*/) {}
void PlugInHandler::AddTransitionTriggerParameter(std::uint32_t id) { mTransitionTriggers.insert(id); }

std::optional<std::uint32_t> PlugInHandler::FindParameterId(const std::string& name) const
{
    const auto it = mIdsByName.find(name);
    if (it == mIdsByName.end())
        return std::nullopt;
    return it->second;
}

std::int32_t PlugInHandler::GetParameterSteps(std::uint32_t id) const
{
    // When every parameter is continuous, no lookup is needed and the steps are 0.
    if (mAllContinuous)
        return 0;
    const auto it = mDescriptors.find(id);
    return it == mDescriptors.end() ? 0 : it->second.mSteps;
}

// ---- Value conversions --------------------------------------------------------------------

bool PlugInHandler::CreateParameterPacket(const ParamDescriptor& descriptor, double normalized,
                                          ParameterPacket* packet)
{
    if (!packet)
        return false;
    // The id and offset are filled before the checks, so even a failed packet carries the id.
    packet->mId = static_cast<std::uint32_t>(descriptor.mProcessorParamIndex);
    packet->mSampleOffset = 0;
    if (!mInitialised) {
        ZAUDIO_LOG_HERE("internal", kLogError, " The Pluginhandler is not initialized ");
        return false;
    }
    const DescriptorMap& map = GetProcessorParameterDescriptors(descriptor.mTransmission);
    const auto it = map.find(packet->mId);
    if (it == map.end()) {
        ZAUDIO_LOG_HERE("internal", kLogError, "processor param id ", packet->mId, " (",
                        AudioLogText{descriptor.mName}, ") not found on audio engine (map size is ", map.size(),
                        ") '", AudioLogText{mName}, "'");
        return false;
    }
    // An entry with an empty name is treated as unknown.
    if (it->second.mName[0] == '\0') {
        ZAUDIO_LOG_HERE("process", kLogError, "error paramid unknown");
        return false;
    }
    float value = static_cast<float>(normalized);
    // The processor's own step count for this id decides the scaling below.
    if (!ScaleParamValueToIProcessor(descriptor, static_cast<float>(normalized), it->second.mSteps, &value)) {
        // Sending the unscaled value would set an unrelated processor value.
        ZAUDIO_LOG_HERE("parameters", kLogError, "couldnot map");
        return false;
    }
    packet->mValue = value;
    return true;
}

bool PlugInHandler::ScaleParamValueToIProcessor(const ParamDescriptor& descriptor, float normalized,
                                                std::int32_t processorSteps, float* out)
{
    *out = normalized;
    if (!descriptor.mHasItemList)
        return true;
    const ItemList& items = descriptor.GetItemList();
    const auto n = static_cast<std::int64_t>(items.GetCount());
    std::int64_t index = 0;
    // With 4 items, 0.6 gives 2.4, so index 2; 1.0 gives 4, clamped to 3. Automatic items with no
    // processor steps then give 2 / 3, about 0.667.
    if (n > 0)
        index = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::trunc(static_cast<double>(n) * normalized)), 0,
                                         n - 1);
    std::int64_t value = index;
    // Non-automatic lists map the item index through mProcessorValues; an index past that list
    // fails.
    if (!items.mAutomatic) {
        if (index >= static_cast<std::int64_t>(items.mProcessorValues.size())) {
            AudioThreadLog::Post("parameters", kLogError, "wrong value to map\n[LOG] ## desc_value_mapped = ", index,
                                 "\n[LOG] ## processor_values_size = ", items.mProcessorValues.size());
            return false;
        }
        value = items.mProcessorValues[static_cast<std::size_t>(index)];
    }
    const std::int64_t m = processorSteps != 0 ? processorSteps : n;
    // A single step (m = 1) maps to 0 instead of dividing by zero.
    const float result = m - 1 == 0 ? 0.0f : static_cast<float>(value) / static_cast<float>(m - 1);
    // The unsigned comparison rejects negative values as well as values at or above m.
    if (static_cast<std::uint64_t>(value) < static_cast<std::uint64_t>(m)) {
        *out = result;
        return true;
    }
    ZAUDIO_LOG_HERE("parameters", kLogError, "wrong value to map\n[LOG] ## desc.mName = ",
                    AudioLogText{descriptor.mName}, "\n[LOG] ## desc_value_mapped = ", value,
                    "\n[LOG] ## inProcessorValueNb = ", m);
    return false;
}

double PlugInHandler::ScaleIProcessorValueToParam(const ParamDescriptor& descriptor, float processorValue,
                                                  std::int32_t processorSteps)
{
    if (!descriptor.mHasItemList)
        return processorValue;
    const ItemList& items = descriptor.GetItemList();
    const auto n = static_cast<std::int64_t>(items.GetCount());
    // The inverse of the scaling above: with m = 4, 0.7 gives 2.8, so processor value 2. The item
    // holding 2 at index i gives i / (n - 1).
    const std::int64_t m = processorSteps != 0 ? processorSteps : n;
    std::int64_t p = 0;
    if (m > 0)
        p = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::trunc(static_cast<double>(m) * processorValue)), 0,
                                     m - 1);
    for (std::int64_t i = 0; i < n; ++i) {
        // Items missing from mProcessorValues read as -1, which never matches because p is at
        // least 0.
        const std::int64_t v =
            items.mAutomatic ? i
            : static_cast<std::size_t>(i) < items.mProcessorValues.size() ? items.mProcessorValues[static_cast<std::size_t>(i)]
                                                                         : -1;
        if (v == p)
            return n - 1 == 0 ? 0.0 : static_cast<double>(i) / static_cast<double>(n - 1);
    }
    ZAUDIO_LOG_HERE("parameters", kLogError, "wrong value to map\n[LOG] ## inDesc.mName = ",
                    AudioLogText{descriptor.mName}, "\n[LOG] ## processor_values_size = ",
                    items.mAutomatic ? items.GetCount() : items.mProcessorValues.size(),
                    "\n[LOG] ## processor_int = ", p, "\n[LOG] ## inProcessorValueNb = ", processorSteps);
    // No item holds the processor value, so this logs and returns 0.
    return 0.0;
}

bool PlugInHandler::CheckAsyncLoading()
{
    // Versions below 7 cannot report loading, so they always read as not loading.
    if (!mProcessor || mInfo.mInterfaceVersion < 7)
        return false;
    const bool loading = static_cast<IProcessor_V7&>(*mProcessor).IsLoading();
    // Only transitions act: a rise stamps the start time, and a fall reports the duration to the
    // log and the performance manager.
    if (loading != mAsyncLoading) {
        if (loading) {
            mAsyncLoadStart = SteadyNanoseconds();
        } else {
            // Nanoseconds divided by 1e6 give milliseconds.
            const double ms = static_cast<double>(SteadyNanoseconds() - mAsyncLoadStart) / 1.0e6;
            AudioThreadLog::Post("timing", kLogNotice, AudioLogText{mName}, ": async load duration: ", ms, " ms.");
            if (mPerformance)
                mPerformance->RecordDuration(mName, "async load duration", ms, "ms");
        }
        mAsyncLoading = loading;
    }
    return mAsyncLoading;
}

} // namespace Zentara::WrapperLib
