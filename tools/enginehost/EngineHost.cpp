// enginehost: a developer program that loads the engine library by path, makes
// engines and runs a small script against them (see Script.cpp for commands).

#include <sndfile.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "COrvanel.h"
#include "Script.h"
#include "platform/Platform.h"

namespace {

namespace P = Zentara::Platform;
using EngineHost::Command;

// std::to_chars without a format gives the shortest text that reads back as the same float, so
// 0.1f prints as "0.1"; 32 bytes is more than any float needs.
std::string FormatFloat(float value)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// The lead byte sets how many continuation bytes follow (0xF0 and up: three, 0xE0: two, 0xC0: one,
// otherwise none), and each continuation byte adds six bits; for example 0xC3 0xA9 gives (0x03 <<
// 6) | 0x29 = 0xE9.
std::u16string ToUtf16(const std::string& utf8)
{
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        char32_t cp = c;
        int extra = 0;
        if (c >= 0xF0) { cp = c & 0x07; extra = 3; }
        else if (c >= 0xE0) { cp = c & 0x0F; extra = 2; }
        else if (c >= 0xC0) { cp = c & 0x1F; extra = 1; }
        ++i;
        // The bound on i stops a sequence cut short at the end of the text, which then keeps only
        // the bits gathered so far.
        for (int k = 0; k < extra && i < utf8.size(); ++k, ++i)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
        // Code points from 0x10000 up become surrogate pairs: U+1F600 minus 0x10000 is 0xF600,
        // giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// The only exception main catches around a command; it reports the message with the script line
// and exits with 1.
struct ScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Owns the loaded engine library and every engine made through it. Engines are numbered from 1 by
// lastNumber_, which only grows, so numbers are never reused, and current_ picks the engine that
// later commands act on.
class Host {
public:
    // Must succeed before Run is called: it resolves the four entry points and returns false if
    // the library or any one of them is missing.
    bool Load(const std::string& enginePath, const std::string& sndfilePath)
    {
        std::string error;
        module_ = P::LoadModule(std::filesystem::path(enginePath), &error);
        if (module_ == nullptr) {
            std::fprintf(stderr, "enginehost: cannot load %s: %s\n", enginePath.c_str(), error.c_str());
            return false;
        }
        buildId_ = reinterpret_cast<COrvanelBuildIdFunction>(P::FindSymbol(module_, "COrvanelBuildId"));
        factory_ = reinterpret_cast<COrvanelFactoryFunction>(P::FindSymbol(module_, "COrvanelFactory"));
        delete_ = reinterpret_cast<COrvanelDeleteFunction>(P::FindSymbol(module_, "COrvanelDelete"));
        auto setPath = reinterpret_cast<COrvanelSetLibSndFilePathFunction>(P::FindSymbol(module_, "COrvanelSetLibSndFilePath"));
        if (!buildId_ || !factory_ || !delete_ || !setPath) {
            std::fprintf(stderr, "enginehost: %s lacks an engine entry point\n", enginePath.c_str());
            return false;
        }
        // The UTF-16 string is a temporary, so its pointer is valid only for the duration of this
        // call.
        setPath(ToUtf16(sndfilePath).c_str());
        return true;
    }

    // Engines are deleted before the library is freed because delete_ points into the library's
    // code.
    ~Host()
    {
        for (auto& [number, engine] : engines_)
            delete_(engine);
        engines_.clear();
        if (module_ != nullptr)
            P::FreeModule(module_);
    }

    // Dispatches on the first word, which always exists because the parsers drop empty commands.
    // Errors are thrown as ScriptError; output is flushed after each command so it appears at once
    // even when stdout is a pipe or file.
    void Run(const Command& c)
    {
        const std::string& verb = c.words[0];
        if (verb == "build") {
            std::printf("%s\n", buildId_());
        } else if (verb == "factory") {
            // With no argument the version is kEngineInterfaceVersion.
            const int version = c.words.size() > 1 ? ToInt(c.words[1]) : kEngineInterfaceVersion;
            COrvanel* engine = factory_(version);
            if (engine == nullptr) {
                std::printf("null\n");
            } else {
                // Numbering starts at 1, so a current_ of 0 means no engine is selected and
                // Engine() throws.
                current_ = ++lastNumber_;
                engines_[current_] = engine;
                std::printf("engine %d\n", current_);
            }
        } else if (verb == "delete") {
            const int number = c.words.size() > 1 ? ToInt(c.words[1]) : current_;
            auto found = engines_.find(number);
            if (found == engines_.end())
                throw ScriptError("no engine " + std::to_string(number));
            delete_(found->second);
            engines_.erase(found);
            if (current_ == number)
                current_ = engines_.empty() ? 0 : engines_.rbegin()->first;
        } else if (verb == "use") {
            const int number = ToInt(Arg(c, 1));
            if (engines_.count(number) == 0)
                throw ScriptError("no engine " + std::to_string(number));
            current_ = number;
        } else if (verb == "count") {
            std::printf("%d\n", Engine().GetParameterCount());
        } else if (verb == "index") {
            std::printf("%d\n", Engine().GetParameterIndex(Rest(c, 1).c_str()));
        } else if (verb == "set") {
            auto [param, value] = SplitAssignment(c);
            Engine().SetParameterValue(ParameterIndex(param), ToFloat(value));
        } else if (verb == "get") {
            std::printf("%s\n", FormatFloat(Engine().GetParameterValue(ParameterIndex(Rest(c, 1)))).c_str());
        } else if (verb == "setdata") {
            auto [param, text] = SplitAssignment(c);
            // The size is the text length without a terminating zero.
            std::int32_t size = static_cast<std::int32_t>(text.size());
            const bool ok = Engine().SetParameterData(ParameterIndex(param), text.data(), &size);
            std::printf("%s\n", ok ? "accepted" : "refused");
        } else if (verb == "getdata") {
            const std::int32_t index = ParameterIndex(Rest(c, 1));
            // A 64 KiB buffer whose size goes in as the capacity and comes back as the length;
            // printing clamps that length to the buffer, so a larger reported size never reads
            // past it.
            std::vector<char> buffer(1 << 16);
            std::int32_t size = static_cast<std::int32_t>(buffer.size());
            if (Engine().GetParameterData(index, buffer.data(), &size))
                std::printf("%.*s\n", static_cast<int>(std::clamp<std::int32_t>(size, 0, 1 << 16)), buffer.data());
            else
                std::printf("refused\n");
        } else if (verb == "midi") {
            std::vector<std::uint8_t> bytes;
            for (std::size_t i = 1; i < c.words.size(); ++i)
                bytes.push_back(static_cast<std::uint8_t>(ToInt(c.words[i])));
            if (bytes.empty())
                throw ScriptError("midi needs bytes");
            // The buffer is padded with zeros to at least three bytes while the count passed stays
            // the number of bytes given: "midi 0xC0 5" sends {0xC0, 5, 0} with count 2.
            bytes.resize(std::max<std::size_t>(bytes.size(), 3), 0);
            Engine().ProcessMidiEvent(static_cast<std::int32_t>(c.words.size() - 1), bytes.data());
        } else if (verb == "tempo") {
            COrvanel& e = Engine();
            e.SetTempo(ToFloat(Arg(c, 1)));
            // The three fields are read back from the engine after SetTempo, showing what it
            // derived from the BPM.
            std::printf("tempo %s %s %s\n", FormatFloat(e.beatsPerMinute).c_str(), FormatFloat(e.beatsPerSecond).c_str(),
                        FormatFloat(e.secondsPerBeat).c_str());
        } else if (verb == "rate") {
            // Kept so that WriteWav labels files with this rate.
            rate_ = ToFloat(Arg(c, 1));
            std::printf("%d\n", Engine().SetSampleRate(rate_));
        } else if (verb == "render") {
            RenderFrames(ToInt(Arg(c, 1)), ToInt(Arg(c, 2)), c.words.size() > 3 ? c.words[3] : std::string());
        } else if (verb == "wav") {
            WriteWav(Arg(c, 1), take_);
            // The take is cleared only after WriteWav returns; if it throws, the take stays and
            // the script stops.
            take_.clear();
        } else if (verb == "wait") {
            // Negative times are clamped to zero before the cast to unsigned.
            P::SleepMs(static_cast<unsigned>(std::max(0, ToInt(Arg(c, 1)))));
        } else if (verb == "getstate") {
            GetState(Arg(c, 1));
        } else if (verb == "setstate") {
            SetState(Arg(c, 1));
        } else if (verb == "changes") {
            DumpChanges();
        } else if (verb == "midiout") {
            const MidiOutRecord* records = nullptr;
            const std::int32_t count = Engine().TakeMidiOutEvents(&records);
            for (std::int32_t i = 0; i < count && records != nullptr; ++i)
                std::printf("midiout %d %02x %02x %02x\n", records[i].byteCount, records[i].bytes[0], records[i].bytes[1],
                            records[i].bytes[2]);
            std::printf("midiout count %d\n", count);
        } else if (verb == "catalogue") {
            DumpCatalogue(c.words.size() > 1 ? c.words[1] : std::string());
        } else if (verb == "values") {
            DumpValues(c.words.size() > 1 ? c.words[1] : std::string());
        } else if (verb == "show") {
            // Normalised value, display value (slot 13) and text (slot 17).
            COrvanel& e = Engine();
            const std::int32_t index = ParameterIndex(Rest(c, 1));
            const float value = e.GetParameterValue(index);
            char text[32];
            e.FormatParameterValue(index, text);
            std::printf("%s %s \"%s\"\n", FormatFloat(value).c_str(), FormatFloat(e.NormalizedToDisplay(index, value)).c_str(),
                        text);
        } else if (verb == "display") {
            // A normalised value's display value and text (slots 13 and 16).
            auto [param, value] = SplitAssignment(c);
            COrvanel& e = Engine();
            const std::int32_t index = ParameterIndex(param);
            const float display = e.NormalizedToDisplay(index, ToFloat(value));
            char text[32];
            e.FormatDisplayValue(index, text, display);
            std::printf("%s \"%s\"\n", FormatFloat(display).c_str(), text);
        } else if (verb == "normalize") {
            auto [param, value] = SplitAssignment(c);
            COrvanel& e = Engine();
            std::printf("%s\n", FormatFloat(e.DisplayToNormalized(ParameterIndex(param), ToFloat(value))).c_str());
        } else if (verb == "setdisplay") {
            auto [param, value] = SplitAssignment(c);
            COrvanel& e = Engine();
            const std::int32_t index = ParameterIndex(param);
            e.SetParameterValue(index, e.DisplayToNormalized(index, ToFloat(value)));
        } else if (verb == "format") {
            // format PARAM DISPLAY [WIDTH FRACTIONWIDTH PAD]: slot 15.
            COrvanel& e = Engine();
            // A raw index is passed unchecked, so the slot's own range check can be seen.
            const std::string& param = Arg(c, 1);
            // A word of only digits and '-' is passed as a raw index, skipping ParameterIndex's
            // range check, so "format -1 0.5" reaches the engine with -1.
            const bool raw = param.find_first_not_of("-0123456789") == std::string::npos;
            const std::int32_t index = raw ? ToInt(param) : ParameterIndex(param);
            const float display = ToFloat(Arg(c, 2));
            // Width and fraction width default to 0 and pad to false when the words are absent.
            const int width = c.words.size() > 3 ? ToInt(c.words[3]) : 0;
            const int fractionWidth = c.words.size() > 4 ? ToInt(c.words[4]) : 0;
            const bool pad = c.words.size() > 5 && ToInt(c.words[5]) != 0;
            char text[32];
            e.FormatDisplayValue(index, text, display, width, fractionWidth, pad);
            std::printf("\"%s\"\n", text);
        } else if (verb == "echo") {
            std::printf("%s\n", Rest(c, 1).c_str());
        } else {
            throw ScriptError("unknown command '" + verb + "'");
        }
        std::fflush(stdout);
    }

private:
    // Throws before the first factory and after every engine has been deleted.
    COrvanel& Engine()
    {
        auto found = engines_.find(current_);
        if (found == engines_.end())
            throw ScriptError("no engine: use 'factory' first");
        return *found->second;
    }

    static const std::string& Arg(const Command& c, std::size_t i)
    {
        if (i >= c.words.size())
            throw ScriptError("'" + c.words[0] + "' needs more arguments");
        return c.words[i];
    }

    // Joins the words with single blanks; because parsing split on whitespace, a name typed with
    // several blanks or tabs between words arrives with one blank each.
    static std::string Rest(const Command& c, std::size_t from)
    {
        std::string text;
        for (std::size_t i = from; i < c.words.size(); ++i)
            text += (i > from ? " " : "") + c.words[i];
        return text;
    }

    // "set NAME WITH BLANKS = VALUE" or "set NAME VALUE".
    static std::pair<std::string, std::string> SplitAssignment(const Command& c)
    {
        // "set Filter Cutoff = 0.5" gives {"Filter Cutoff", "0.5"}; any words after '=' are joined
        // into the value.
        auto eq = std::find(c.words.begin(), c.words.end(), "=");
        if (eq != c.words.end()) {
            const auto at = static_cast<std::size_t>(eq - c.words.begin());
            return {Rest(Command{c.line, {c.words.begin(), eq}}, 1), Rest(c, at + 1)};
        }
        if (c.words.size() < 3)
            throw ScriptError("'" + c.words[0] + "' needs a parameter and a value");
        // Without '=', the last word is the value and the words before it the name: "set Filter
        // Cutoff 0.5" gives the same pair.
        return {Rest(Command{c.line, {c.words.begin(), c.words.end() - 1}}, 1), c.words.back()};
    }

    // Base 0 accepts 0x hex and leading-zero octal ("010" is 8); text left after the number, or a
    // value out of long's range, becomes a ScriptError.
    static int ToInt(const std::string& text)
    {
        try {
            std::size_t used = 0;
            const long value = std::stol(text, &used, 0);
            if (used != text.size())
                throw std::invalid_argument(text);
            return static_cast<int>(value);
        } catch (const std::exception&) {
            throw ScriptError("not a number: '" + text + "'");
        }
    }

    // Same checks as ToInt: the whole word must be the number.
    static float ToFloat(const std::string& text)
    {
        try {
            std::size_t used = 0;
            const float value = std::stof(text, &used);
            if (used != text.size())
                throw std::invalid_argument(text);
            return value;
        } catch (const std::exception&) {
            throw ScriptError("not a number: '" + text + "'");
        }
    }

    // A word of only digits is an index, checked against the parameter count; anything else is
    // looked up by name, and a lookup result of 0 is reported as unknown, so "0" typed as a number
    // passes while a name that maps to 0 does not.
    std::int32_t ParameterIndex(const std::string& param)
    {
        COrvanel& e = Engine();
        if (!param.empty() && std::all_of(param.begin(), param.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
            const int index = ToInt(param);
            if (index >= e.GetParameterCount())
                throw ScriptError("index out of range: " + param);
            return index;
        }
        const std::int32_t index = e.GetParameterIndex(param.c_str());
        if (index == 0)
            throw ScriptError("unknown parameter '" + param + "'");
        return index;
    }

    // Renders in blocks of at most BLOCK frames into buffers allocated once: 100 frames in blocks
    // of 32 render 32, 32, 32 and 4. The result goes into take_ and, if a path is given, also into
    // its own WAV.
    void RenderFrames(int frames, int block, const std::string& wavPath)
    {
        if (frames < 0 || block <= 0)
            throw ScriptError("render needs FRAMES >= 0 and BLOCK > 0");
        COrvanel& e = Engine();
        std::vector<float> left(static_cast<std::size_t>(block)), right(static_cast<std::size_t>(block));
        std::vector<float> interleaved;
        interleaved.reserve(static_cast<std::size_t>(frames) * 2);
        float peak = 0.0f;
        for (int done = 0; done < frames;) {
            const int n = std::min(block, frames - done);
            e.Render(left.data(), right.data(), n);
            for (int i = 0; i < n; ++i) {
                interleaved.push_back(left[static_cast<std::size_t>(i)]);
                interleaved.push_back(right[static_cast<std::size_t>(i)]);
                // The peak is the largest absolute sample over both channels.
                peak = std::max({peak, std::fabs(left[static_cast<std::size_t>(i)]), std::fabs(right[static_cast<std::size_t>(i)])});
            }
            done += n;
        }
        take_.insert(take_.end(), interleaved.begin(), interleaved.end());
        std::printf("rendered %d frames, peak %s\n", frames, FormatFloat(peak).c_str());
        if (!wavPath.empty())
            WriteWav(wavPath, interleaved);
    }

    void WriteWav(const std::string& path, const std::vector<float>& interleaved)
    {
        SF_INFO info{};
        // Files written before any 'rate' command are labelled 44100 Hz.
        info.samplerate = rate_ > 0.0f ? static_cast<int>(rate_) : 44100;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        // Written under a temporary name, then renamed, so a reader never sees half a file.
        const std::string temporary = path + ".part";
        SNDFILE* file = sf_open(temporary.c_str(), SFM_WRITE, &info);
        if (file == nullptr)
            throw ScriptError("cannot write " + path + ": " + sf_strerror(nullptr));
        // Two interleaved floats per frame.
        const sf_count_t frames = static_cast<sf_count_t>(interleaved.size() / 2);
        const sf_count_t written = sf_writef_float(file, interleaved.data(), frames);
        sf_close(file);
        std::error_code error;
        // On a short write the partial temporary file is removed and the destination is left as it
        // was.
        if (written != frames) {
            std::filesystem::remove(temporary, error);
            throw ScriptError("short write to " + path);
        }
        std::filesystem::rename(temporary, path, error);
        if (error)
            throw ScriptError("cannot rename " + temporary + ": " + error.message());
        std::printf("wrote %s\n", path.c_str());
    }

    void GetState(const std::string& path)
    {
        COrvanel& e = Engine();
        std::int32_t size = 0;
        // The first call, with no buffer, is used only to learn the size; the second call fills a
        // buffer of that size and reports through capacity how many bytes it produced, which is
        // what gets written.
        e.GetState(0, nullptr, &size);
        std::vector<char> text(static_cast<std::size_t>(std::max(size, 0)));
        std::int32_t capacity = size;
        if (!e.GetState(0, text.data(), &capacity)) {
            std::printf("getstate failed\n");
            return;
        }
        std::ofstream out(path, std::ios::binary);
        out.write(text.data(), capacity);
        std::printf("state %d bytes\n", capacity);
    }

    void SetState(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            throw ScriptError("cannot read " + path);
        std::ostringstream text;
        // Reads the whole file in binary mode and passes it with its exact byte count.
        text << in.rdbuf();
        const std::string bytes = text.str();
        const bool ok = Engine().SetState(0, bytes.data(), static_cast<std::int32_t>(bytes.size()));
        std::printf("setstate %s\n", ok ? "ok" : "failed");
    }

    void DumpChanges()
    {
        COrvanel& e = Engine();
        // The caller's protocol: keep calling while the flags stay set (bounded here).
        for (int round = 0; round < 100 && (e.valueChangeFlags[0] || e.valueChangeFlags[1]); ++round) {
            const std::int32_t* indices = nullptr;
            const float* values = nullptr;
            // Each round prints the returned entries before asking again.
            const std::int32_t count = e.GetChangedValues(&indices, &values);
            for (std::int32_t i = 0; i < count; ++i)
                std::printf("value %d %s %s\n", indices[i], e.GetParameterName(indices[i]), FormatFloat(values[i]).c_str());
        }
        for (int round = 0; round < 100 && (e.dataChangeFlags[0] || e.dataChangeFlags[1]); ++round) {
            const std::int32_t* indices = nullptr;
            const void* const* data = nullptr;
            const std::int32_t* sizes = nullptr;
            // Only the sizes of changed data are printed, not their contents.
            const std::int32_t count = e.GetChangedData(&indices, &data, &sizes);
            for (std::int32_t i = 0; i < count; ++i)
                std::printf("data %d %s %d bytes\n", indices[i], e.GetParameterName(indices[i]), sizes[i]);
        }
        std::printf("changes done\n");
    }

    // Normalised values of the numeric records; on a new engine, its defaults (the
    // parameter description's generator reads them).
    void DumpValues(const std::string& path)
    {
        COrvanel& e = Engine();
        std::ostringstream out;
        out << "index\tname\tvalue\n";
        // Starts at 1, so entry 0, which the catalogue does list, is left out, and only numeric
        // records are written.
        for (std::int32_t i = 1; i < e.GetParameterCount(); ++i)
            if (e.GetParameterDescriptor(i)->kind == EngineParameterKind::Numeric)
                out << i << '\t' << e.GetParameterName(i) << '\t' << FormatFloat(e.GetParameterValue(i)) << '\n';
        WriteText(path, out.str());
    }

    // An empty path means stdout; a failed write is caught by checking the stream after writing.
    static void WriteText(const std::string& path, const std::string& text)
    {
        if (path.empty()) {
            std::fputs(text.c_str(), stdout);
            return;
        }
        std::ofstream file(path, std::ios::binary);
        file << text;
        if (!file)
            throw ScriptError("cannot write " + path);
        std::printf("wrote %s\n", path.c_str());
    }

    void DumpCatalogue(const std::string& path)
    {
        COrvanel& e = Engine();
        std::ostringstream out;
        out << "index\tname\tmin\tmax\tsteps\tbytes\tkind\tgroup\tpartial\tindexInGroup\tframe\n";
        // Starts at 0; kind and group are printed as integers.
        for (std::int32_t i = 0; i < e.GetParameterCount(); ++i) {
            const EngineParameterDescriptor* d = e.GetParameterDescriptor(i);
            out << i << '\t' << d->name << '\t' << FormatFloat(d->minValue) << '\t' << FormatFloat(d->maxValue) << '\t'
                << d->steps << '\t' << d->maxDataBytes << '\t' << static_cast<int>(d->kind) << '\t'
                << static_cast<int>(d->group) << '\t' << d->partial << '\t' << d->indexInGroup << '\t' << d->frame << '\n';
        }
        if (path.empty()) {
            std::fputs(out.str().c_str(), stdout);
            return;
        }
        std::ofstream file(path, std::ios::binary);
        file << out.str();
        if (!file)
            throw ScriptError("cannot write " + path);
        std::printf("wrote %s\n", path.c_str());
    }

    P::ModuleHandle module_ = nullptr;
    COrvanelBuildIdFunction buildId_ = nullptr;
    COrvanelFactoryFunction factory_ = nullptr;
    COrvanelDeleteFunction delete_ = nullptr;
    // Ordered by number, which lets 'delete' pick the highest remaining engine with rbegin.
    std::map<int, COrvanel*> engines_;
    int current_ = 0;
    int lastNumber_ = 0;
    // Zero until a 'rate' command; WriteWav falls back to 44100 while it is zero.
    float rate_ = 0.0f;
    std::vector<float> take_;  // everything rendered since the last 'wav', interleaved stereo
};

}  // namespace

// Options are read left to right, and --script and -e may repeat, so commands run in the order
// their options appear. An unknown option, or one missing its value, prints usage to stderr and
// exits with 2; --help or -h prints it to stdout and exits with 0.
int main(int argc, char** argv)
{
    std::string enginePath = ORVANEL_DEFAULT_ENGINE;
    std::string sndfilePath = ORVANEL_DEFAULT_SNDFILE;
    std::vector<Command> commands;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--engine" && hasValue) {
            enginePath = argv[++i];
        } else if (arg == "--sndfile" && hasValue) {
            sndfilePath = argv[++i];
        } else if (arg == "--script" && hasValue) {
            std::ifstream in(argv[++i]);
            if (!in) {
                std::fprintf(stderr, "enginehost: cannot read %s\n", argv[i]);
                return 2;
            }
            std::ostringstream text;
            text << in.rdbuf();
            for (Command& c : EngineHost::ParseScript(text.str()))
                commands.push_back(std::move(c));
        } else if (arg == "-e" && hasValue) {
            Command c = EngineHost::ParseCommandLine(argv[++i], 0);
            if (!c.words.empty())
                commands.push_back(std::move(c));
        } else {
            std::fputs(EngineHost::Usage(), arg == "--help" || arg == "-h" ? stdout : stderr);
            return arg == "--help" || arg == "-h" ? 0 : 2;
        }
    }
    // With no commands the program exits with 2 before loading the engine library.
    if (commands.empty()) {
        std::fputs(EngineHost::Usage(), stderr);
        return 2;
    }
    Host host;
    // A library or entry point that fails to load exits with 1, with the reason already on stderr.
    if (!host.Load(enginePath, sndfilePath))
        return 1;
    for (const Command& c : commands) {
        try {
            // The first failing command ends the run with 1; returning destroys host, which
            // deletes the engines and frees the library.
            host.Run(c);
        } catch (const ScriptError& error) {
            std::fprintf(stderr, "enginehost: line %d: %s\n", c.line, error.what());
            return 1;
        }
    }
    return 0;
}
