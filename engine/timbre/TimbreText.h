#pragma once
// The timbre text: the name, the description and every value of a timbre that
// differs from a freshly made default timbre, as lines of keys and numbers in
// display units. The engine state and each timbre library entry are this text.
// Writer and reader run on the calling thread (the caller's control thread or
// the shared worker), take no lock and allocate one scratch timbre per call.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace Orvanel {

struct Timbre;

inline constexpr std::uint32_t kFullPartialMask = 0xFFF;
inline constexpr std::size_t kTimbreNameLimit = 127;          // bytes kept of a read name
inline constexpr std::size_t kTimbreDescriptionLimit = 1023;  // bytes kept of a read description

// Writes the text of `timbre`. `size`: on entry the capacity of `buffer`, on
// return the length of the whole text. Pieces (the header, then whole lines)
// are copied while they fit; after the first that does not, nothing more is.
// Every piece also goes to `file` when given. False when a buffer was given and
// the text did not fit, or when the default timbre cannot be made.
bool WriteTimbreText(const Timbre& timbre, std::int32_t* size, char* buffer, std::ostream* file = nullptr);

enum class TimbreTextReadResult {
    Loaded,     // read and applied
    Refused,    // header not acceptable (no version word, another word, version outside 0..4)
    Malformed,  // a line the reader must understand could not be read; nothing applied
};

// Reads a timbre text into `timbre`, for the partials of `partialMask` (bit p =
// partial p; kFullPartialMask also reads the name, description, timbre values
// and modulators). Lines of unknown keys and out-of-range values are skipped;
// the text is parsed whole before anything of `timbre` changes.
TimbreTextReadResult ReadTimbreText(Timbre& timbre, std::uint32_t partialMask, std::string_view text);
// The same from a stream positioned at the start of the text (read to its end).
TimbreTextReadResult ReadTimbreText(Timbre& timbre, std::uint32_t partialMask, std::istream& in);

// Number text of the writer: `decimals` (at most 6) after the point, trailing
// zeros dropped but one kept, no sign for a zero. False for values with no
// finite text.
bool FormatTimbreTextNumber(std::string& out, float value, int decimals);

}  // namespace Orvanel
