/*
 * Writes and reads the preset archive's containers as a class preamble, a count header with item
 * version 0, then the elements. Each reader clears its container only after the header has been
 * read, then fills it with exactly the header's count of elements. The integer list is written
 * without a preamble, and its reader expects one only when IntListHasPreamble says so. For map
 * elements, WriteClassPreamble is called for each pair, followed by the key and then the value.
 */
#include "Preset/ArchiveCollections.h"

#include "Preset/TextArchive.h"

namespace Zentara::JuceZentaraLib {

void WriteTextList(TextArchiveWriter& archive, const std::vector<std::string>& list)
{
    archive.WriteClassPreamble(ArchiveClass::TextList, 0);
    archive.WriteCollectionHeader(list.size(), 0);
    for (const std::string& text : list)
        archive.WriteText(text);
}

void ReadTextList(TextArchiveReader& archive, std::vector<std::string>& list)
{
    archive.ReadClassPreamble(ArchiveClass::TextList);
    const auto header = archive.ReadCollectionHeader();
    // A throw in the preamble or header leaves the list untouched. A throw during the elements
    // leaves it partly filled.
    list.clear();
    for (std::size_t i = 0; i < header.count; ++i)
        list.push_back(archive.ReadText());
}

void WriteIntList(TextArchiveWriter& archive, const std::vector<std::int32_t>& list)
{
    // Unlike the other writers there is no preamble here. ReadIntList takes one only for archives
    // in the older form.
    archive.WriteCollectionHeader(list.size(), 0);
    for (const std::int32_t value : list)
        archive.WriteSigned(value);
}

void ReadIntList(TextArchiveReader& archive, std::vector<std::int32_t>& list)
{
    // The reader's flag, fixed when the reader was built, picks the form.
    if (archive.IntListHasPreamble())
        archive.ReadClassPreamble(ArchiveClass::IntList);
    const auto header = archive.ReadCollectionHeader();
    list.clear();
    for (std::size_t i = 0; i < header.count; ++i)
        list.push_back(archive.ReadInt32());
}

void WriteTextMap(TextArchiveWriter& archive, const PresetTextMap& map)
{
    archive.WriteClassPreamble(ArchiveClass::TextMap, 0);
    archive.WriteCollectionHeader(map.size(), 0);
    for (const auto& [key, value] : map) {
        archive.WriteClassPreamble(ArchiveClass::TextPair, 0);
        archive.WriteText(key);
        archive.WriteText(value);
    }
}

void ReadTextMap(TextArchiveReader& archive, PresetTextMap& map)
{
    archive.ReadClassPreamble(ArchiveClass::TextMap);
    const auto header = archive.ReadCollectionHeader();
    // Cleared after the header, so a failure before that point keeps the old map.
    map.clear();
    for (std::size_t i = 0; i < header.count; ++i) {
        archive.ReadClassPreamble(ArchiveClass::TextPair);
        std::string key = archive.ReadText();
        std::string value = archive.ReadText();
        // emplace inserts nothing for a key already present, so the first of two duplicates is
        // kept.
        map.emplace(std::move(key), std::move(value));
    }
}

void WriteFloatMap(TextArchiveWriter& archive, const PresetFloatMap& map)
{
    archive.WriteClassPreamble(ArchiveClass::FloatMap, 0);
    archive.WriteCollectionHeader(map.size(), 0);
    for (const auto& [key, value] : map) {
        archive.WriteClassPreamble(ArchiveClass::FloatPair, 0);
        archive.WriteText(key);
        archive.WriteFloat(value);
    }
}

void ReadFloatMap(TextArchiveReader& archive, PresetFloatMap& map)
{
    archive.ReadClassPreamble(ArchiveClass::FloatMap);
    const auto header = archive.ReadCollectionHeader();
    map.clear();
    for (std::size_t i = 0; i < header.count; ++i) {
        archive.ReadClassPreamble(ArchiveClass::FloatPair);
        std::string key = archive.ReadText();
        // The value is read before the insert, matching the writer's key-then-value order.
        const float value = archive.ReadFloat();
        map.emplace(std::move(key), value);
    }
}

} // namespace Zentara::JuceZentaraLib
