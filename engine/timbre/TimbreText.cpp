/*
 * Turns a Timbre into the timbre text and back. The writer compares each value with a freshly made
 * default timbre and sends everything through TextSink: a header, then one line per differing
 * value, or per vector cut after its last differing element, converted to display units. The
 * reader splits the text into lines, checks the version header and prepares a scratch timbre with
 * defaults for the selected parts. It then feeds each data line to TimbreTextParser, applies the
 * legacy conversions that the header flags call for, and only at the end copies the selected parts
 * into the caller's timbre through CommitRead. Key names and decimals come from the tables of
 * TimbreTextKeys.
 */
#include "timbre/TimbreText.h"

#include <atomic>
#include <charconv>
#include <cstring>
#include <istream>
#include <iterator>
#include <memory>
#include <new>
#include <ostream>
#include <string>

#include "COrvanel.h"
#include "model/DisplayConversions.h"
#include "model/Timbre.h"
#include "timbre/TimbreTextKeys.h"

namespace Orvanel {
namespace {

using Group = EngineParameterGroup;

// Indexed by HarmonicArray: the parameter group used to convert each harmonic vector, and, on the
// next line, the decimals written for its elements.
constexpr Group kHarmonicGroups[HarmonicArrayCount] = {Group::CarrierCoefficient, Group::CarrierPhase,
                                                       Group::ModulatorCoefficient, Group::ModulatorPhase};
constexpr int kHarmonicDecimals[HarmonicArrayCount] = {3, 2, 3, 2};
constexpr int kScaleFactorFirstDecimals = 2;
constexpr int kScaleFactorOtherDecimals = 5;
// Leaves one byte of the wavePath field for the terminator, because the reader zero-fills the
// field before copying in a path of at most this length.
constexpr std::size_t kWavePathLimit = kTextBytes - 1;   // bytes of a path, without its NUL

// The change test of the writer: a NaN compares equal to anything.
bool Differs(float a, float b) { return a < b || a > b; }

// Returns null instead of throwing std::bad_alloc, so the writer can return false and the reader
// can return Malformed when no default or scratch timbre can be allocated.
std::unique_ptr<Timbre> MakeTimbre()
{
    try {
        return std::make_unique<Timbre>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// ---- writer ------------------------------------------------------------------

// Counts every piece and copies the pieces into the caller's buffer until the
// first one that would pass its capacity.
class TextSink {
public:
    // A null buffer makes the sink count only, which gives a sizing pass. A negative capacity is
    // treated as zero. A non-null `file` receives every piece, whether or not it fit the buffer.
    TextSink(char* buffer, std::int32_t capacity, std::ostream* file)
        : buffer_(buffer), capacity_(capacity < 0 ? 0 : capacity), file_(file)
    {
    }

    void Emit(const std::string& piece)
    {
        const auto length = static_cast<std::int64_t>(piece.size());
        // For example, with capacity 10 and two pieces of 6 bytes, the first is copied (total 6).
        // The second would end at 12, so copying stops for good. The total still grows to 12 and
        // Complete() is false, which lets the caller retry with 12 bytes.
        if (buffer_ != nullptr && copying_) {
            if (total_ + length <= capacity_)
                std::memcpy(buffer_ + total_, piece.data(), piece.size());
            else
                copying_ = false;
        }
        // The total grows for every piece, copied or not, so Total() is the length of the whole
        // text.
        total_ += length;
        if (file_ != nullptr) file_->write(piece.data(), static_cast<std::streamsize>(piece.size()));
    }

    // Clamped so that an oversized text still reports a positive length in the int32 size.
    std::int32_t Total() const { return total_ > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(total_); }
    // True for a count-only sink; with a buffer, true only when every piece was copied.
    bool Complete() const { return buffer_ == nullptr || (copying_ && total_ <= capacity_); }

private:
    char* buffer_;
    std::int64_t capacity_;
    std::ostream* file_;
    std::int64_t total_ = 0;
    bool copying_ = true;
};

void AppendInt(std::string& out, long long v)
{
    // 24 bytes hold any long long written in decimal by to_chars.
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, v);
    out.append(digits, r.ptr);
}

// key a b c value [name]\n; false when the value has no finite text.
bool FormatValueLine(std::string& out, const char* key, int a, int b, int c, float display, int decimals,
                     const char* name = nullptr)
{
    out.assign(key);
    for (int v : {a, b, c}) {
        out.push_back(' ');
        AppendInt(out, v);
    }
    out.push_back(' ');
    // Returning here leaves `out` half built. Callers emit nothing then, so a value with no finite
    // text simply loses its line.
    if (!FormatTimbreTextNumber(out, display, decimals)) return false;
    // A null or empty name adds nothing, which also keeps the empty slots of the name tables out
    // of the text.
    if (name != nullptr && name[0] != 0) {
        out.push_back(' ');
        out.append(name);
    }
    out.push_back('\n');
    return true;
}

// key a b count e0 .. e(count−1)\n with element k converted through (group, k).
bool FormatVectorLine(std::string& out, Group group, const char* key, int a, int b, int count,
                      const RelaxedValue<float>* elements, int firstDecimals, int otherDecimals)
{
    out.assign(key);
    for (int v : {a, b, count}) {
        out.push_back(' ');
        AppendInt(out, v);
    }
    // Element 0 can use other decimals than the rest; scale factors use 2 for the first element
    // and 5 for the others.
    for (int k = 0; k < count; ++k) {
        out.push_back(' ');
        if (!FormatTimbreTextNumber(out, ToDisplayUnits(group, k, elements[k], true), k == 0 ? firstDecimals : otherDecimals))
            return false;
    }
    out.push_back('\n');
    return true;
}

// 1 + the position of the last element that differs, 0 when none does.
int DifferingCount(const RelaxedValue<float>* values, const RelaxedValue<float>* defaults, int n)
{
    // Scans from the end so that trailing defaults are left out while inner ones stay. If only
    // elements 0 and 3 differ, the count is 4, and elements 1 and 2 are written at their default
    // values.
    for (int k = n - 1; k >= 0; --k)
        if (Differs(values[k], defaults[k])) return k + 1;
    return 0;
}

void WriteHeader(std::string& out, const Timbre& t)
{
    // strnlen bounds the name and description by their arrays, so a field that fills its array
    // without a terminator is still written no further than its end.
    out.assign(t.name, strnlen(t.name, sizeof t.name));
    out.push_back('\n');
    out.append(t.description, strnlen(t.description, sizeof t.description));
    out.push_back('\n');
    out.append(kTimbreTextVersionWord);
    // This order is what ReadTimbreText reads: version, partial count, harmonic count, flags,
    // highest frame index, modulator count.
    for (long long v : {static_cast<long long>(kTimbreTextVersion), static_cast<long long>(kPartialCount),
                        static_cast<long long>(kHarmonicCount), static_cast<long long>(TimbreTextFlag::kAll),
                        static_cast<long long>(kFrameCount - 1), static_cast<long long>(kModulatorCount)}) {
        out.push_back(' ');
        AppendInt(out, v);
    }
    out.push_back('\n');
}

void WriteModulators(TextSink& sink, std::string& line, const Timbre& t, const Timbre& def)
{
    for (int m = 0; m < kModulatorCount; ++m) {
        const Modulator& mod = t.modulators[m];
        const Modulator& dm = def.modulators[m];
        // The scale-factor line carries the modulator, 0 and the element count in its three
        // integer fields.
        const int count = DifferingCount(mod.amounts, dm.amounts, kPartialCount);
        if (count > 0 && FormatVectorLine(line, Group::ModulationPartial, kScaleFactorsKey, m, 0, count, mod.amounts,
                                          kScaleFactorFirstDecimals, kScaleFactorOtherDecimals))
            sink.Emit(line);
        for (int k = 0; k < RoutingIndex::Count; ++k) {
            if (!Differs(mod.routing[k], dm.routing[k])) continue;
            const float display = ToDisplayUnits(Group::ModulationRouting, k, mod.routing[k], true);
            const char* name = nullptr;
            if (k == RoutingIndex::Source || k == RoutingIndex::Destination) {
                // Truncates toward zero in float. Only a code inside the name tables gets a name;
                // any other value is written as a plain number.
                const float truncated = display < 0.0f ? -static_cast<float>(static_cast<long long>(-display))
                                                       : static_cast<float>(static_cast<long long>(display));
                if (truncated >= 0.0f && truncated < static_cast<float>(kModulationCodeSlots)) {
                    const int code = static_cast<int>(truncated);
                    name = k == RoutingIndex::Source ? kTimbreTextSourceNames[code] : kTimbreTextDestinationNames[code];
                }
            }
            if (FormatValueLine(line, kTimbreTextModulatorKeys[k].key, m, 0, 0, display,
                                kTimbreTextModulatorKeys[k].decimals, name))
                sink.Emit(line);
        }
    }
}

void WriteHarmonicLines(TextSink& sink, std::string& line, const Partial& p, const Partial& dp, int partial,
                        HarmonicArray first, HarmonicArray second)
{
    for (int f = 0; f < kFrameCount; ++f) {
        // For each frame, the two arrays of a pair are written in turn, each as a vector line of
        // partial, frame and count.
        for (HarmonicArray a : {first, second}) {
            const int count = DifferingCount(p.frames[f].harmonics[a], dp.frames[f].harmonics[a], kHarmonicCount);
            if (count > 0 && FormatVectorLine(line, kHarmonicGroups[a], kHarmonicVectorKeys[a], partial, f, count,
                                              p.frames[f].harmonics[a], kHarmonicDecimals[a], kHarmonicDecimals[a]))
                sink.Emit(line);
        }
    }
}

void WritePartials(TextSink& sink, std::string& line, const Timbre& t, const Timbre& def)
{
    for (int i = 0; i < kPartialCount; ++i) {
        const Partial& p = t.partials[i];
        const Partial& dp = def.partials[i];
        const std::size_t pathLength = strnlen(p.wavePath, sizeof p.wavePath);
        // The wave path is written whenever it is not empty, not only when it differs from the
        // default.
        if (pathLength > 0) {
            line.assign(kWavePathKey);
            line.push_back(' ');
            AppendInt(line, i);
            line.push_back(' ');
            line.append(p.wavePath, pathLength);
            line.push_back('\n');
            sink.Emit(line);
        }
        // Each partial writes its wave path, then its carrier and modulator harmonic vectors, then
        // its partial values, then its frame values frame by frame.
        WriteHarmonicLines(sink, line, p, dp, i, CarrierCoefficients, CarrierPhases);
        WriteHarmonicLines(sink, line, p, dp, i, ModulatorCoefficients, ModulatorPhases);
        for (int k = 0; k < PartialIndex::Count; ++k) {
            if (!Differs(p.values[k], dp.values[k])) continue;
            if (FormatValueLine(line, kTimbreTextPartialKeys[k].key, i, 0, 0,
                                ToDisplayUnits(Group::Partial, k, p.values[k], true), kTimbreTextPartialKeys[k].decimals))
                sink.Emit(line);
        }
        for (int f = 0; f < kFrameCount; ++f) {
            for (int k = 0; k < FrameIndex::ValueCount; ++k) {
                const float x = p.frames[f].values[k];
                if (!Differs(x, dp.frames[f].values[k])) continue;
                if (FormatValueLine(line, kTimbreTextFrameKeys[k].key, i, f, 0, ToDisplayUnits(Group::Frame, k, x, true),
                                    kTimbreTextFrameKeys[k].decimals))
                    sink.Emit(line);
            }
        }
    }
}

// ---- reader ------------------------------------------------------------------

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Reads tokens and numbers from a piece of text as the classic-locale stream
// extraction would: blanks skipped before each item, an item ends at the first
// character that cannot continue it.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    void SkipBlanks()
    {
        while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
    }
    std::string_view Token()
    {
        SkipBlanks();
        const std::size_t start = pos_;
        while (pos_ < text_.size() && !IsBlank(text_[pos_])) ++pos_;
        return text_.substr(start, pos_ - start);
    }
    template <typename Int>
    bool Integer(Int& v)
    {
        SkipBlanks();
        std::size_t start = pos_;
        if (start < text_.size() && text_[start] == '+') ++start;
        const auto r = std::from_chars(text_.data() + start, text_.data() + text_.size(), v);
        // On failure only blanks have been consumed; the caller then treats the whole line as
        // malformed.
        if (r.ec != std::errc()) return false;
        pos_ = static_cast<std::size_t>(r.ptr - text_.data());
        return true;
    }
    bool Number(float& v)
    {
        SkipBlanks();
        std::size_t start = pos_;
        // std::from_chars rejects a leading '+', so it is stepped over here, as in Integer.
        if (start < text_.size() && text_[start] == '+') ++start;
        // Only decimal forms: no "inf", "nan" or hexadecimal text.
        std::size_t digit = start;
        if (digit < text_.size() && text_[digit] == '-') ++digit;
        if (digit < text_.size() && text_[digit] == '.') ++digit;
        // The digit test looks past an optional '-' and '.', so "-.5" passes while "inf", "nan"
        // and "-x" fail before from_chars is tried.
        if (digit >= text_.size() || text_[digit] < '0' || text_[digit] > '9') return false;
        const auto r = std::from_chars(text_.data() + start, text_.data() + text_.size(), v, std::chars_format::general);
        if (r.ec != std::errc()) return false;
        pos_ = static_cast<std::size_t>(r.ptr - text_.data());
        return true;
    }
    // The rest of the text after exactly one character.
    std::string_view RestAfterOne()
    {
        // Steps over the single separator after the partial number, so a path keeps any further
        // leading blanks.
        if (pos_ < text_.size()) ++pos_;
        const std::string_view rest = text_.substr(pos_);
        pos_ = text_.size();
        return rest;
    }
    std::string_view Rest()
    {
        const std::string_view rest = text_.substr(pos_);
        pos_ = text_.size();
        return rest;
    }
    std::size_t Position() const { return pos_; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Splits off the next line (without its line feed); false at the end of the text.
bool NextLine(std::string_view& text, std::string_view& line)
{
    // An empty remainder ends the text, so a final line feed yields no extra empty line.
    if (text.empty()) return false;
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
        line = text;
        text = {};
    } else {
        line = text.substr(0, end);
        text.remove_prefix(end + 1);
    }
    return true;
}

std::string_view WithoutTrailingReturn(std::string_view line)
{
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// Stored values are normalized. The reader ignores a converted value outside 0..1 instead of
// failing the line.
bool InRange(float v) { return v >= 0.0f && v <= 1.0f; }

// An unknown name maps to code 0, the first slot.
int CodeOfName(const char* const* names, std::string_view name)
{
    for (int code = 0; code < kModulationCodeSlots; ++code)
        if (name == names[code]) return code;
    return 0;
}

struct ReadFormat {
    std::uint64_t flags = 0;
    bool Has(std::uint64_t flag) const { return (flags & flag) != 0; }
    bool displayUnits() const { return Has(TimbreTextFlag::kDisplayUnits); }
    bool currentUnits() const { return Has(TimbreTextFlag::kCurrentUnits); }
};

class TimbreTextParser {
public:
    TimbreTextParser(Timbre& t, std::uint32_t mask, ReadFormat format) : t_(t), mask_(mask), format_(format) {}

    // Bounds-checks a partial number taken from the text before it is used to index partials.
    bool Selected(int partial) const { return partial >= 0 && partial < kPartialCount && ((mask_ >> partial) & 1u) != 0; }
    // Timbre-wide values and modulators are read only when every bit of kFullPartialMask is set.
    bool Full() const { return (mask_ & kFullPartialMask) == kFullPartialMask; }

    float Convert(Group group, int index, float v) const
    {
        // Texts whose flags lack kDisplayUnits already hold stored values, and those pass through
        // unchanged.
        return format_.displayUnits() ? FromDisplayUnits(group, index, v, format_.currentUnits()) : v;
    }

    // One data line; false when it is malformed.
    bool Line(std::string_view line)
    {
        Cursor c(line);
        const std::string_view key = c.Token();
        // A blank line is accepted and changes nothing.
        if (key.empty()) return true;
        if (key == kWavePathKey) return WavePathLine(c);

        int kind = -1, k = -1;
        if (key == kScaleFactorsKey) {
            kind = kScale;
        } else if ((k = HarmonicKey(key)) >= 0) {
            kind = kVector;
        } else if ((k = FindTimbreTextKey(TimbreTextKeyList::Timbre, key)) >= 0) {
            kind = kTimbreValue;
        } else if ((k = FindTimbreTextKey(TimbreTextKeyList::Modulator, key)) >= 0) {
            kind = kModulatorField;
        } else if ((k = FindTimbreTextKey(TimbreTextKeyList::Partial, key)) >= 0) {
            kind = kPartialValue;
        } else if ((k = FindTimbreTextKey(TimbreTextKeyList::Frame, key)) >= 0) {
            kind = kFrameValue;
        } else {
            return true;   // a key of no list: the line is skipped
        }

        std::int32_t a = 0, second = 0, third = 0;
        float v = 0.0f;
        // Every keyed line other than the wave path starts with three integers and a number. A
        // missing one makes the whole read Malformed.
        if (!c.Integer(a) || !c.Integer(second) || !c.Integer(third) || !c.Number(v)) return false;
        // The header flag decides whether the second or the third integer is the frame; the other
        // one is the element count of vector lines.
        const bool frameFirst = format_.Has(TimbreTextFlag::kFrameBeforeCount);
        const std::int32_t frame = frameFirst ? second : third;
        const std::int32_t count = frameFirst ? third : second;

        switch (kind) {
        case kTimbreValue: TimbreValue(k, v); return true;
        case kModulatorField: ModulatorField(c, a, k, v); return true;
        case kScale: return ScaleFactors(c, a, count, v);
        case kVector: return VectorLine(c, a, frame, count, k, v);
        case kPartialValue:
            // A line for an unselected partial or an out-of-range frame is still valid and is
            // simply ignored.
            if (Selected(a) && frame >= 0 && frame < kFrameCount) {
                const float x = Convert(Group::Partial, k, v);
                if (InRange(x)) t_.partials[a].values[k] = x;
            }
            return true;
        case kFrameValue:
            if (Selected(a) && frame >= 0 && frame < kFrameCount) {
                const float x = Convert(Group::Frame, k, v);
                if (InRange(x)) t_.partials[a].frames[frame].values[k] = x;
            }
            return true;
        default: return true;
        }
    }

private:
    enum { kTimbreValue, kModulatorField, kScale, kVector, kPartialValue, kFrameValue };

    static int HarmonicKey(std::string_view key)
    {
        for (int a = 0; a < HarmonicArrayCount; ++a)
            if (key == kHarmonicVectorKeys[a]) return a;
        return -1;
    }

    bool WavePathLine(Cursor& c)
    {
        std::int32_t a = 0;
        if (!c.Integer(a)) return false;
        // The path runs to the end of the line. A path longer than the field can hold fails the
        // read, even for an unselected partial.
        const std::string_view path = c.RestAfterOne();
        if (path.size() > kWavePathLimit) return false;
        if (!Selected(a)) return true;
        char* target = t_.partials[a].wavePath;
        // Zero-filling the whole field first leaves the copied path terminated.
        std::memset(target, 0, kTextBytes);
        std::memcpy(target, path.data(), path.size());
        return true;
    }

    void TimbreValue(int k, float v)
    {
        if (!Full()) return;
        v = Convert(Group::Timbre, k, v);
        // Without the kSplitPortamento flag, a positive PortOnOff is split in two. A converted
        // value that rounds to 2 sets PortLinExp to 1, any other positive value sets it to 0, and
        // PortOnOff becomes 1, with no InRange check.
        if (!format_.Has(TimbreTextFlag::kSplitPortamento) && k == TimbreIndex::PortOnOff && v > 0.0f) {
            // One legacy value held on/off and shape: 2 meant exponential.
            t_.values[TimbreIndex::PortLinExp] = static_cast<int>(v + 0.5f) == 2 ? 1.0f : 0.0f;
            t_.values[TimbreIndex::PortOnOff] = 1.0f;
            return;
        }
        if (InRange(v)) t_.values[k] = v;
    }

    void ModulatorField(Cursor& c, int m, int k, float v)
    {
        if (k == RoutingIndex::Source || k == RoutingIndex::Destination) {
            // The name is the rest of this line; the name wins over the number.
            c.SkipBlanks();
            std::string_view name = c.Rest();
            while (!name.empty() && IsBlank(name.back())) name.remove_suffix(1);
            const char* const* names = k == RoutingIndex::Source ? kTimbreTextSourceNames : kTimbreTextDestinationNames;
            // Only a number inside the table is checked against its slot name. For
            // "OrvanelEMPISource 2 0 0 5 OrvanelESVelocity", slot 5 holds OrvanelESVolEnvLFO, so
            // the name decides and v becomes 8. An unknown name gives 0, and no name with a named
            // slot also gives 0.
            if (v >= 0.0f && v <= 64.0f) {
                const int slot = static_cast<int>(v);
                if (name != names[slot]) v = name.empty() ? 0.0f : static_cast<float>(CodeOfName(names, name));
            }
        }
        // The name is resolved for every such line but applied only in a full read of a modulator
        // in range.
        if (!Full() || m < 0 || m >= kModulatorCount) return;
        v = Convert(Group::ModulationRouting, k, v);
        if (InRange(v)) t_.modulators[m].routing[k] = v;
    }

    bool ScaleFactors(Cursor& c, int m, int count, float v)
    {
        const bool use = Full() && m >= 0 && m < kModulatorCount;
        // `e == 0` handles the first element, already read as v, even when count is 0. Every later
        // number up to count is still read and checked, but only elements below kPartialCount of a
        // usable modulator are stored.
        for (int e = 0; e < count || e == 0; ++e) {
            if (e > 0 && !c.Number(v)) return false;
            if (!use || e >= kPartialCount) continue;
            const float x = Convert(Group::ModulationPartial, e, v);
            if (InRange(x)) t_.modulators[m].amounts[e] = x;
        }
        return true;
    }

    bool VectorLine(Cursor& c, int partial, int frame, int count, int array, float v)
    {
        // Returning here leaves the remaining numbers of the line unread and unchecked.
        if (!Selected(partial) || frame < 0 || frame >= kFrameCount) return true;   // the rest is skipped
        RelaxedValue<float>* target = t_.partials[partial].frames[frame].harmonics[array];
        // The same loop as for scale factors: elements past kHarmonicCount are read but dropped.
        for (int e = 0; e < count || e == 0; ++e) {
            if (e > 0 && !c.Number(v)) return false;
            if (e >= kHarmonicCount) continue;
            const float x = Convert(kHarmonicGroups[array], e, v);
            if (InRange(x)) target[e] = x;
        }
        return true;
    }

    Timbre& t_;
    std::uint32_t mask_;
    ReadFormat format_;
};

// Copies what a read of `mask` may have changed from the scratch timbre.
void CommitRead(const Timbre& from, Timbre& to, std::uint32_t mask)
{
    // The name, description, nullString, timbre values and modulators move only in a full read,
    // matching what the parser may change.
    if ((mask & kFullPartialMask) == kFullPartialMask) {
        std::memcpy(to.name, from.name, sizeof to.name);
        std::memcpy(to.description, from.description, sizeof to.description);
        std::memcpy(to.nullString, from.nullString, sizeof to.nullString);
        for (int k = 0; k < TimbreIndex::Count; ++k) to.values[k] = from.values[k];
        for (int m = 0; m < kModulatorCount; ++m) {
            for (int k = 0; k < RoutingIndex::Count; ++k) to.modulators[m].routing[k] = from.modulators[m].routing[k];
            for (int k = 0; k < kPartialCount; ++k) to.modulators[m].amounts[k] = from.modulators[m].amounts[k];
        }
    }
    // Each selected partial is copied whole, values and frames, so values the reader reset to
    // defaults replace the old state too.
    for (int p = 0; p < kPartialCount; ++p) {
        if (((mask >> p) & 1u) == 0) continue;
        const Partial& src = from.partials[p];
        Partial& dst = to.partials[p];
        for (int k = 0; k < PartialIndex::Count; ++k) dst.values[k] = src.values[k];
        for (int f = 0; f < kFrameCount; ++f) dst.frames[f] = src.frames[f];
        if (std::memcmp(dst.wavePath, src.wavePath, sizeof dst.wavePath) != 0) {
            // The sample job skips a partial whose path is being rewritten.
            dst.wavePathBusy = 1;
            // The fences keep the flag writes ordered before and after the path copy for other
            // threads.
            std::atomic_thread_fence(std::memory_order_seq_cst);
            std::memcpy(dst.wavePath, src.wavePath, sizeof dst.wavePath);
            std::atomic_thread_fence(std::memory_order_seq_cst);
            dst.wavePathBusy = 0;
        }
    }
}

// Cuts the text to `limit` bytes and zero-fills the field first, so every byte after the text is
// zero.
void StoreText(char* target, std::size_t capacity, std::string_view text, std::size_t limit)
{
    if (text.size() > limit) text = text.substr(0, limit);
    std::memset(target, 0, capacity);
    std::memcpy(target, text.data(), text.size());
}

}  // namespace

bool FormatTimbreTextNumber(std::string& out, float value, int decimals)
{
    char text[48];
    const int length = FormatNumber(text, sizeof text, value, 0, decimals, 0, false);
    // A negative length from FormatNumber means the value had no text.
    if (length < 0) return false;
    out.append(text, static_cast<std::size_t>(length));
    return true;
}

bool WriteTimbreText(const Timbre& timbre, std::int32_t* size, char* buffer, std::ostream* file)
{
    // The defaults are made before `size` is touched, so when they cannot be made `size` still
    // holds the capacity.
    const std::unique_ptr<Timbre> defaults = MakeTimbre();
    if (defaults == nullptr) return false;
    const std::int32_t capacity = size != nullptr ? *size : 0;
    if (size != nullptr) *size = 0;
    TextSink sink(buffer, capacity, file);
    std::string line;
    line.reserve(512);

    WriteHeader(line, timbre);
    sink.Emit(line);
    for (int k = 0; k < TimbreIndex::Count; ++k) {
        // Each timbre value that differs from its default becomes one value line with 0 0 0 in its
        // integer fields.
        if (!Differs(timbre.values[k], defaults->values[k])) continue;
        if (FormatValueLine(line, kTimbreTextTimbreKeys[k].key, 0, 0, 0,
                            ToDisplayUnits(Group::Timbre, k, timbre.values[k], true), kTimbreTextTimbreKeys[k].decimals))
            sink.Emit(line);
    }
    WriteModulators(sink, line, timbre, *defaults);
    WritePartials(sink, line, timbre, *defaults);

    // Total counts every piece, so a buffer that was too small still reports the length to
    // allocate.
    if (size != nullptr) *size = sink.Total();
    return sink.Complete();
}

TimbreTextReadResult ReadTimbreText(Timbre& timbre, std::uint32_t partialMask, std::string_view text)
{
    // Bits above kFullPartialMask are dropped.
    partialMask &= kFullPartialMask;
    std::string_view name, description;
    // The first two lines are the name and the description; a text with fewer lines is Refused.
    if (!NextLine(text, name) || !NextLine(text, description)) return TimbreTextReadResult::Refused;
    name = WithoutTrailingReturn(name);
    description = WithoutTrailingReturn(description);

    // The version line: word, version, partials, harmonics, flags, highest frame, modulators.
    Cursor header(text);
    const std::string_view word = header.Token();
    // Only the exact version word is accepted.
    if (word.empty() || word.size() > 499 || word != kTimbreTextVersionWord) return TimbreTextReadResult::Refused;
    std::int32_t version = 0, ignored = 0;
    ReadFormat format;
    // The version is read first so that a short header can still be judged: an unsupported version
    // is Refused, while a supported one with missing fields is Malformed.
    if (!header.Integer(version)) return TimbreTextReadResult::Malformed;
    if (!header.Integer(ignored) || !header.Integer(ignored) || !header.Integer(format.flags) ||
        !header.Integer(ignored) || !header.Integer(ignored))
        return version < 0 || version > kTimbreTextVersion ? TimbreTextReadResult::Refused
                                                           : TimbreTextReadResult::Malformed;
    if (version < 0 || version > kTimbreTextVersion) return TimbreTextReadResult::Refused;
    // Drops what the header cursor consumed, then the rest of that line, so data lines start on
    // the following line.
    text.remove_prefix(header.Position());
    std::string_view rest;
    NextLine(text, rest);   // the rest of the version line

    const std::unique_ptr<Timbre> scratch = MakeTimbre();
    if (scratch == nullptr) return TimbreTextReadResult::Malformed;
    Timbre& t = *scratch;
    const bool full = partialMask == kFullPartialMask;
    const bool legacyLevels = !(format.flags & TimbreTextFlag::kEnvelopeLevels);
    // The scratch starts from defaults for exactly the parts the mask selects, so lines that are
    // absent load as defaults.
    if (full) {
        ResetTimbreValues(t);
        ResetModulators(t);
    }
    for (int p = 0; p < kPartialCount; ++p) {
        if (((partialMask >> p) & 1u) == 0) continue;
        Partial& partial = t.partials[p];
        ResetPartialValues(partial);
        // Texts without kEnvelopeLevels get marker values first, so the pass after parsing can
        // tell which levels the text left alone.
        if (legacyLevels) {
            using namespace PartialIndex;
            partial.values[Volume] = 1.0f;
            partial.values[Mod] = 0.4f;
            for (int k : {VEnvPeak, VEnvSust, IEnvPeak, IEnvSust}) partial.values[k] = 0.0f;
        }
    }
    if (full) {
        StoreText(t.name, sizeof t.name, name, kTimbreNameLimit);
        StoreText(t.description, sizeof t.description, description, kTimbreDescriptionLimit);
    }

    TimbreTextParser parser(t, partialMask, format);
    std::string_view line;
    // Parsing stops at the first malformed line, before CommitRead, so the caller's timbre stays
    // as it was.
    while (NextLine(text, line))
        if (!parser.Line(line)) return TimbreTextReadResult::Malformed;

    for (int p = 0; p < kPartialCount; ++p) {
        if (((partialMask >> p) & 1u) == 0) continue;
        Partial& partial = t.partials[p];
        if (!(format.flags & TimbreTextFlag::kFrameTransitionsInPlace)) {
            // Older texts kept each frame's delay and splice with the frame before.
            using namespace FrameIndex;
            // Each of these three frame values moves up one frame: frame f takes the value of
            // frame f-1, and frame 0 takes the value of the last frame. With three frames, d0 d1
            // d2 becomes d2 d0 d1.
            for (int k : {Delay, SpliceTime, SpliceShape}) {
                const float last = partial.frames[kFrameCount - 1].values[k];
                for (int f = kFrameCount - 1; f > 0; --f) partial.frames[f].values[k] = partial.frames[f - 1].values[k].Load();
                partial.frames[0].values[k] = last;
            }
        }
        if (legacyLevels) {
            using namespace PartialIndex;
            RelaxedValue<float>* v = partial.values;
            // When the levels are still at the markers (not set, or written with those same
            // values), the legacy volume becomes 0 with peak and sustain at 1. The modulation
            // level is handled the same way from its 0.4 marker.
            if (v[Volume] == 1.0f && v[VEnvPeak] == 0.0f && v[VEnvSust] == 0.0f) {
                v[Volume] = 0.0f;
                v[VEnvPeak] = 1.0f;
                v[VEnvSust] = 1.0f;
            }
            if (v[Mod] == 0.4f && v[IEnvPeak] == 0.0f && v[IEnvSust] == 0.0f) {
                v[Mod] = 0.0f;
                v[IEnvPeak] = 1.0f;
                v[IEnvSust] = 1.0f;
            }
        }
    }
    // This is the only step that changes the caller's timbre, and it runs only after every line
    // was accepted.
    CommitRead(t, timbre, partialMask);
    return TimbreTextReadResult::Loaded;
}

TimbreTextReadResult ReadTimbreText(Timbre& timbre, std::uint32_t partialMask, std::istream& in)
{
    std::string text;
    try {
        // The whole stream is read into memory; running out of memory gives Malformed.
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::bad_alloc&) {
        return TimbreTextReadResult::Malformed;
    }
    return ReadTimbreText(timbre, partialMask, std::string_view(text));
}

}  // namespace Orvanel
