/*
 * Reads and writes a PresetData record in the text archive and compares the values of records.
 * Write first replaces non-finite values with 0, then emits the preamble, the identity, the child
 * lists and the two maps. Read is split into ReadHead and ReadRest so that HasIntListPreamble can
 * test just the head. ReadArchive goes through ReadInEitherForm, which tries the probed form
 * first. For class version 0, ReadHead moves the legacy fields into the identity and ReadRest
 * moves numeric texts into the float map.
 */
#include "Preset/PresetData.h"

#include "Preset/ArchiveCollections.h"
#include "Preset/TextArchive.h"

#include "basictools/CLog.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <stdexcept>

namespace Zentara::JuceZentaraLib {

namespace {

void WriteIdList(TextArchiveWriter& archive, std::vector<PresetDataId>& list)
{
    archive.WriteClassPreamble(ArchiveClass::IdList, 0);
    // The item version is the identity's class version. HasIntListPreamble checks for this value
    // right after the identity.
    archive.WriteCollectionHeader(list.size(), PresetDataId::kClassVersion);
    for (PresetDataId& id : list)
        id.Write(archive);
}

void ReadIdList(TextArchiveReader& archive, std::vector<PresetDataId>& list)
{
    archive.ReadClassPreamble(ArchiveClass::IdList);
    const auto header = archive.ReadCollectionHeader();
    list.clear();
    for (std::size_t i = 0; i < header.count; ++i) {
        PresetDataId id;
        id.Read(archive);
        list.push_back(std::move(id));
    }
}

// Parses as strtof does in the "C" locale, whatever the process locale: leading white
// space, the longest valid prefix. Gives false for text without a number, for values
// outside the float range and for infinities and NaN, which no parameter can take.
bool ParseLeadingFloat(const std::string& text, float& value)
{
    // Built once, on the first call, and reused for every parse afterwards.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    const char* begin = text.c_str();
    char* end = nullptr;
    // errno is cleared so that ERANGE can only come from this call.
    errno = 0;
    const float parsed = strtof_l(begin, &end, cLocale);
    // Examples: "  1.5abc" gives 1.5; "abc" leaves end at begin; "1e50" sets ERANGE; "inf" parses
    // but is not finite. Only the first is accepted.
    if (end == begin || errno == ERANGE || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

} // namespace

void PresetData::Write(TextArchiveWriter& archive)
{
    // This changes the caller's record, for example a NaN value is stored as 0.0f before it is
    // written.
    for (auto& [name, value] : parameterValues)
        if (!std::isfinite(value))
            value = 0.0f;
    archive.WriteClassPreamble(ArchiveClass::PresetData, kClassVersion);
    id.Write(archive);
    WriteIdList(archive, children);
    // The outer list's preamble and header are written inline. Each inner list carries its own
    // IdList preamble.
    archive.WriteClassPreamble(ArchiveClass::IdListList, 0);
    archive.WriteCollectionHeader(childrenOfChildren.size(), 0);
    for (std::vector<PresetDataId>& list : childrenOfChildren)
        WriteIdList(archive, list);
    WriteFloatMap(archive, parameterValues);
    WriteTextMap(archive, dataValues);
}

void PresetData::Read(TextArchiveReader& archive)
{
    ReadRest(archive, ReadHead(archive));
}

unsigned PresetData::ReadHead(TextArchiveReader& archive)
{
    const unsigned version = archive.ReadClassPreamble(ArchiveClass::PresetData);
    // The check comes before any other field is read. Versions 8 and 9 are read even though
    // version 7 is written.
    if (version > kHighestReadableVersion)
        throw std::runtime_error("PresetData version " + std::to_string(version) + " is too high. Can't read preset.");

    std::uint8_t legacyA = 0, legacyB = 0, legacyC = 0;
    std::int32_t legacyMode = 0;
    // In version 0 these legacy fields come before the identity, so they are read first and
    // applied after id.Read.
    if (version == 0) {
        legacyA = archive.ReadUInt8();
        legacyB = archive.ReadUInt8();
        legacyC = archive.ReadUInt8();
        legacyMode = archive.ReadInt32();
        archive.ReadBool();   // legacy flag, unused
    }
    id.Read(archive);
    if (version == 0) {
        // The first two legacy bytes swap places.
        id.legacyByte2 = legacyA;
        id.legacyByte1 = legacyB;
        id.legacyByte3 = legacyC;
        // Modes 0 and 1 stay as they are, any value of 2 or more becomes 1, and negative values
        // are kept.
        id.mode = legacyMode >= 2 ? 1 : legacyMode;
    }
    return version;
}

void PresetData::ReadRest(TextArchiveReader& archive, unsigned version)
{
    ReadIdList(archive, children);
    // Records below version 3 have no grandchild lists, and childrenOfChildren keeps whatever it
    // held before.
    if (version >= 3) {
        archive.ReadClassPreamble(ArchiveClass::IdListList);
        const auto header = archive.ReadCollectionHeader();
        childrenOfChildren.clear();
        for (std::size_t i = 0; i < header.count; ++i) {
            std::vector<PresetDataId> list;
            ReadIdList(archive, list);
            childrenOfChildren.push_back(std::move(list));
        }
    }
    ReadFloatMap(archive, parameterValues);
    ReadTextMap(archive, dataValues);
    // Runs after both maps are read, so a moved text replaces a float of the same name.
    if (version == 0)
        MoveNumericDataValues();
}

bool PresetData::HasIntListPreamble(std::string_view text)
{
    // 1: the identity reads and the child list follows; 0: it reads, nothing fits after
    // it; -1: it does not read.
    const auto fit = [text](bool intListPreamble) -> int {
        try {
            TextArchiveReader archive(text, intListPreamble);
            PresetData record;
            record.ReadHead(archive);
            // After the head, the two zeros, the 64-bit count and, when the library version is
            // above 3, an item version equal to idVersion must follow.
            const unsigned idVersion = archive.ReadClassPreamble(ArchiveClass::PresetDataId);
            if (archive.ReadUInt32() != 0 || archive.ReadUInt32() != 0)
                return 0;
            archive.ReadUInt64();
            if (archive.GetLibraryVersion() > 3 && archive.ReadUInt32() != idVersion)
                return 0;
            return 1;
        } catch (const std::exception&) {
            return -1;
        }
    };
    // Example outcomes: current 1 gives false; older 1 gives true; older 0 with current -1 gives
    // true; current 0 with older 0, or both -1, gives false.
    const int current = fit(false);
    if (current == 1)
        return false;
    const int older = fit(true);
    return older == 1 || (older == 0 && current == -1);
}

void PresetData::MoveNumericDataValues()
{
    for (auto it = dataValues.begin(); it != dataValues.end();) {
        float value = 0.0f;
        if (ParseLeadingFloat(it->second, value)) {
            parameterValues.insert_or_assign(it->first, value);
            // erase returns the next element, so the iterator advances only when nothing was
            // erased.
            it = dataValues.erase(it);
        } else {
            ++it;
        }
    }
}

std::string PresetData::WriteArchive(PresetData& record)
{
    TextArchiveWriter archive;
    record.Write(archive);
    return archive.Finish();
}

PresetData PresetData::ReadArchive(std::string_view text)
{
    return ReadInEitherForm(text, [](TextArchiveReader& archive, PresetData& record) { record.Read(archive); });
}

PresetData PresetData::ReadInEitherForm(std::string_view text,
                                        const std::function<void(TextArchiveReader&, PresetData&)>& read)
{
    const bool likely = HasIntListPreamble(text);
    std::exception_ptr firstFailure;
    // Each attempt gets a fresh reader and record, so a failed attempt leaves nothing behind.
    for (const bool intListPreamble : {likely, !likely}) {
        try {
            TextArchiveReader archive(text, intListPreamble);
            PresetData record;
            read(archive, record);
            return record;
        } catch (...) {
            // Only the first failure is kept, so the error reported comes from the more likely
            // form.
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
    }
    // Reached only when both forms have thrown.
    std::rethrow_exception(firstFailure);
}

bool PresetData::CompareParameterValues(const PresetFloatMap& a, const PresetFloatMap& b)
{
    if (a.size() != b.size())
        return false;
    // Equal sizes keep ib in range. The walk in step works only because both maps iterate in key
    // order.
    for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
        // The negated comparison also treats a NaN difference as unequal. Example: 0.5 and
        // 0.500005 differ by about 0.000005, which is below 0.00001, so they are equal; 0.5 and
        // 0.50002 are not.
        if (ia->first != ib->first || !(std::fabs(ia->second - ib->second) < kValueTolerance)) {
            ZLOG("preset", kLogInfo, "Preset are different ", ia->first, " : ", ia->second, " =/= ", ib->first,
                 " : ", ib->second);
            return false;
        }
    }
    return true;
}

bool PresetData::CompareDataValues(const PresetTextMap& a, const PresetTextMap& b)
{
    return a == b;
}

} // namespace Zentara::JuceZentaraLib
