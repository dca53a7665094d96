#pragma once
// One preset: every saved parameter value and data text, its identity and, for a
// multi-part preset, the identities of the presets in its slots. The same text archive
// form serves preset files, package entries and the host's project state.

#include "Preset/PresetDataId.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Zentara::JuceZentaraLib {

class TextArchiveReader;
class TextArchiveWriter;

class PresetData {
public:
    static constexpr unsigned kClassVersion = 7;
    static constexpr unsigned kHighestReadableVersion = 9;
    // Two float values closer than this compare equal.
    static constexpr float kValueTolerance = 0.00001f;

    PresetFloatMap parameterValues;   // parameter name -> value
    PresetTextMap dataValues;         // data parameter name -> its text
    PresetDataId id;
    std::vector<PresetDataId> children;                  // slot n is element n-1
    std::vector<std::vector<PresetDataId>> childrenOfChildren;   // the children of the preset in each slot

    // Run-time mark, never archived: the record was read from a host state stream.
    bool loaded = false;

    bool operator==(const PresetData&) const = default;

    // The record (preamble, class version 7 fields). Values that are not finite become
    // 0 in the record itself and the identity's metadata is refreshed, so the record
    // must not be read by another thread meanwhile.
    void Write(TextArchiveWriter& archive);
    // Reads under the class version of the record's preamble (0 to 9). Throws as
    // PresetDataId::Read, with "PresetData version N is too high. Can't read preset."
    // for the record's own version; the record is then partly filled.
    void Read(TextArchiveReader& archive);

    // The first part of Read: the record's preamble, the legacy fields of class version
    // 0 and the identity, with the legacy values moved into it. Returns the record's
    // class version, which ReadRest takes.
    unsigned ReadHead(TextArchiveReader& archive);
    void ReadRest(TextArchiveReader& archive, unsigned version);

    // Which form the archive has: true when its list of product ids carries a class
    // preamble. Decided by whether the identity, read in each form, is followed by
    // what follows it in every record: the child list's preamble "0 0", its count and,
    // as item version, the identity's class version.
    static bool HasIntListPreamble(std::string_view archive);

    // A complete archive: header, record, closing line feed.
    static std::string WriteArchive(PresetData& record);
    // A fresh record from a complete archive; bytes after the record are ignored.
    // Also accepts the older form with a preamble before the list of product ids.
    // Throws on any failure, so no half-read record reaches the caller.
    static PresetData ReadArchive(std::string_view archive);
    // A fresh record filled by `read` from a reader of the archive in the form
    // HasIntListPreamble picks, then, when that throws, in the other form; the first
    // failure propagates when both fail.
    static PresetData ReadInEitherForm(std::string_view archive,
                                       const std::function<void(TextArchiveReader&, PresetData&)>& read);

    // Equal counts and, walked in key order, equal keys and values closer than
    // kValueTolerance. The first difference is logged under "preset" at info.
    static bool CompareParameterValues(const PresetFloatMap& a, const PresetFloatMap& b);
    // Equal counts, keys and byte-equal texts.
    static bool CompareDataValues(const PresetTextMap& a, const PresetTextMap& b);

private:
    // Class-version-0 records kept their numbers as texts: each data text that starts
    // with a float moves to the float map.
    void MoveNumericDataValues();
};

} // namespace Zentara::JuceZentaraLib
