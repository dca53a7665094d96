/*
 * Drives a plug-in through JUCE for scripted tests: Open loads the first plug-in type in a bundle
 * and indexes its parameters by name. RunScript hands each non-comment line to RunCommand, which
 * changes rate, block size and parameters, queues MIDI, renders, or writes a WAV. Rate and block
 * size only take effect when Render or Settle next calls PrepareIfNeeded, which re-prepares the
 * instance if either differs from the last preparation. Rendered frames build up in mLeft and
 * mRight until 'clear', and WriteWav saves them through a temporary file renamed into place.
 */
#include "HostSession.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <ostream>

namespace juce {
// JUCE's own message pump step (juce_events), public only with modal loops permitted.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace Orvanel::TestHost {

// Returns nullptr with error set if the bundle holds no plug-in or the instance cannot be made;
// when there are several types, only the first is used.
std::unique_ptr<HostSession> HostSession::Open(const juce::File& bundle, juce::String& error)
{
    std::unique_ptr<HostSession> session(new HostSession());
    juce::OwnedArray<juce::PluginDescription> types;
    // JUCE's scanner takes absolute paths only.
    session->mFormat.findAllTypesForFile(types, bundle.getFullPathName());
    if (types.isEmpty()) {
        error = "no plug-in found in " + bundle.getFullPathName();
        return nullptr;
    }
    session->mInstance = session->mFormat.createInstanceFromDescription(*types[0], session->mRate,
                                                                        session->mBlockSize, error);
    if (!session->mInstance) {
        error = "cannot instantiate " + types[0]->name + ": " + error;
        return nullptr;
    }
    for (auto* parameter : session->mInstance->getParameters())
        session->mParameters.emplace(parameter->getName(1024), parameter);
    // At least one channel, so Render always has channel 0 to read.
    session->mChannels = juce::jmax(1, session->mInstance->getTotalNumOutputChannels());
    return session;
}

HostSession::~HostSession()
{
    // Resources are released only if the instance was ever prepared.
    if (mInstance && mPreparedBlockSize > 0)
        mInstance->releaseResources();
}

juce::AudioProcessorParameter* HostSession::FindParameter(const juce::String& name) const
{
    const auto found = mParameters.find(name);
    return found == mParameters.end() ? nullptr : found->second;
}

bool HostSession::SetParameter(const juce::String& name, float normalised)
{
    auto* parameter = FindParameter(name);
    if (parameter == nullptr)
        return false;
    // Values are clamped to the normalised range, so 1.3 becomes 1.0.
    parameter->setValue(juce::jlimit(0.0f, 1.0f, normalised));
    return true;
}

bool HostSession::SetParameterText(const juce::String& name, const juce::String& text)
{
    auto* parameter = FindParameter(name);
    if (parameter == nullptr)
        return false;
    // The text is turned into a normalised value by the parameter's own parser.
    parameter->setValue(parameter->getValueForText(text));
    return true;
}

void HostSession::PrepareIfNeeded()
{
    // Does nothing when rate and block size are unchanged, so consecutive Render calls prepare
    // only once.
    if (mPreparedRate == mRate && mPreparedBlockSize == mBlockSize)
        return;
    // An earlier preparation is released before preparing again with the new settings.
    if (mPreparedBlockSize > 0)
        mInstance->releaseResources();
    // No inputs and mChannels outputs.
    mInstance->setPlayConfigDetails(0, mChannels, mRate, mBlockSize);
    mInstance->prepareToPlay(mRate, mBlockSize);
    mBuffer.setSize(mChannels, mBlockSize);
    mPreparedRate = mRate;
    mPreparedBlockSize = mBlockSize;
}

float HostSession::Render(juce::int64 frames, bool keep)
{
    PrepareIfNeeded();
    if (keep) {
        mLeft.reserve(mLeft.size() + static_cast<std::size_t>(frames));
        mRight.reserve(mRight.size() + static_cast<std::size_t>(frames));
    }
    float peak = 0.0f;
    for (juce::int64 done = 0; done < frames;) {
        // Frames go in blocks of at most mBlockSize: 1000 frames at a block size of 512 render
        // 512, then 488.
        const int n = static_cast<int>(juce::jmin<juce::int64>(mBlockSize, frames - done));
        // Resized to this block's length without reallocating, then cleared, so the plug-in always
        // gets silence as input.
        mBuffer.setSize(mChannels, n, false, false, true);
        mBuffer.clear();
        // Queued MIDI reaches only the first block of a render.
        mInstance->processBlock(mBuffer, mPendingMidi);
        // What the plug-in wrote into the buffer is its MIDI output, not input for the next block.
        mPendingMidi.clear();
        for (int ch = 0; ch < mChannels; ++ch)
            peak = juce::jmax(peak, mBuffer.getMagnitude(ch, 0, n));
        if (keep) {
            const float* left = mBuffer.getReadPointer(0);
            // A mono plug-in's single channel is copied to both sides of the take.
            const float* right = mBuffer.getReadPointer(mChannels > 1 ? 1 : 0);
            mLeft.insert(mLeft.end(), left, left + n);
            mRight.insert(mRight.end(), right, right + n);
        }
        done += n;
    }
    return peak;
}

void HostSession::Settle(int milliseconds)
{
    // A fixed number of blocks for the time, paced at about real time: what the plug-in
    // renders does not depend on how fast this machine is.
    PrepareIfNeeded();
    // 100 ms at 48000 Hz with blocks of 512 gives ceil(4800 / 512) = 10 blocks, and a pause of
    // int(10.67) = 10 ms after each; the pause is never below 1 ms.
    const auto blocks = static_cast<int>(std::ceil(juce::jmax(0, milliseconds) * mRate / 1000.0 / mBlockSize));
    const auto blockMs = static_cast<int>(1000.0 * mBlockSize / mRate);
    for (int i = 0; i < blocks; ++i) {
        Render(mBlockSize, false);
        // Handles every pending message between blocks, so work the plug-in posts to the message
        // thread runs while it settles.
        while (juce::dispatchNextMessageOnSystemQueue(true)) {
        }
        juce::Thread::sleep(juce::jmax(1, blockMs));
    }
}

void HostSession::ClearTake()
{
    mLeft.clear();
    mRight.clear();
}

bool HostSession::WriteWav(const juce::File& file, juce::String& error) const
{
    // The temporary file sits next to the target, and a stale one is removed first.
    const juce::File temporary = file.getSiblingFile(file.getFileName() + ".part");
    temporary.deleteFile();
    if (!file.getParentDirectory().createDirectory()) {
        error = "cannot create " + file.getParentDirectory().getFullPathName();
        return false;
    }
    {
        auto stream = std::make_unique<juce::FileOutputStream>(temporary);
        if (!stream->openedOk()) {
            error = "cannot write " + temporary.getFullPathName();
            return false;
        }
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(stream.get(), mPreparedRate > 0.0 ? mPreparedRate : mRate, 2, 32, {}, 0));
        if (!writer) {
            error = "cannot create a WAV writer";
            return false;
        }
        stream.release();   // owned by the writer from here
        const float* channels[2] = {mLeft.data(), mRight.data()};
        // mLeft's length is the frame count; Render grows mLeft and mRight together.
        if (!writer->writeFromFloatArrays(channels, 2, static_cast<int>(mLeft.size()))) {
            // The writer is destroyed before the file is deleted, so the file is no longer held
            // open.
            writer.reset();
            temporary.deleteFile();
            error = "short write to " + temporary.getFullPathName();
            return false;
        }
    }
    // The inner block has ended, so the writer is gone and the file closed before it is moved.
    if (!temporary.moveFileTo(file)) {
        temporary.deleteFile();
        error = "cannot rename " + temporary.getFullPathName() + " to " + file.getFullPathName();
        return false;
    }
    return true;
}

namespace {

// "NAME WITH BLANKS = VALUE" split at the first " = ".
bool SplitAssignment(const juce::String& rest, juce::String& name, juce::String& value)
{
    // at <= 0 rejects both a missing " = " (-1) and an empty name (0); "Cutoff = 0.5" splits at 6
    // into "Cutoff" and "0.5".
    const int at = rest.indexOf(" = ");
    if (at <= 0)
        return false;
    name = rest.substring(0, at).trim();
    value = rest.substring(at + 3).trim();
    return name.isNotEmpty() && value.isNotEmpty();
}

bool IsNumber(const juce::String& text)
{
    // Checks only the characters; getDoubleValue does the parsing afterwards.
    return text.isNotEmpty() && text.containsOnly("0123456789.-+eE");
}

} // namespace

bool HostSession::RunCommand(const juce::String& line, const juce::File& folder, std::ostream& log,
                             juce::String& error)
{
    // The verb runs up to the first blank; the rest, trimmed, is split into words and also kept
    // whole for names and file names that hold blanks.
    const juce::String verb = line.upToFirstOccurrenceOf(" ", false, false);
    const juce::String rest = line.fromFirstOccurrenceOf(" ", false, false).trim();
    juce::StringArray words;
    words.addTokens(rest, " ", "");
    words.removeEmptyStrings();
    const auto fail = [&](const juce::String& text) {
        error = text;
        return false;
    };
    // Word i as a number within [low, high].
    const auto number = [&](int i, double low, double high, double& out) {
        // A missing or non-numeric word fails just like a value outside [low, high].
        if (i >= words.size() || !IsNumber(words[i]))
            return false;
        out = words[i].getDoubleValue();
        return out >= low && out <= high;
    };

    double a = 0.0, b = 0.0;
    // Each branch checks its arguments before acting, so a rejected command leaves the session as
    // it was.
    if (verb == "rate") {
        if (!number(0, 8000.0, 384000.0, a))
            return fail("'rate' needs a sample rate from 8000 to 384000");
        SetRate(a);
    } else if (verb == "block") {
        if (!number(0, 1.0, 65536.0, a))
            return fail("'block' needs a frame count from 1 to 65536");
        // A fractional size is truncated: 256.7 becomes 256.
        SetBlockSize(static_cast<int>(a));
    } else if (verb == "param" || verb == "text") {
        juce::String name, value;
        if (!SplitAssignment(rest, name, value))
            return fail("'" + verb + "' needs NAME = VALUE");
        if (verb == "param" && !IsNumber(value))
            return fail("not a number: " + value);
        const bool known = verb == "param" ? SetParameter(name, value.getFloatValue()) : SetParameterText(name, value);
        if (!known)
            return fail("no host parameter named \"" + name + "\"");
    } else if (verb == "on" || verb == "off") {
        if (!number(0, 0.0, 127.0, a))
            return fail("'" + verb + "' needs a key from 0 to 127");
        // Velocity defaults to 100; note messages go on MIDI channel 1, and 'off' ignores any
        // further words.
        b = 100.0;
        if (verb == "on" && words.size() > 1 && !number(1, 1.0, 127.0, b))
            return fail("the velocity goes from 1 to 127");
        QueueMidi(verb == "on" ? juce::MidiMessage::noteOn(1, static_cast<int>(a), static_cast<juce::uint8>(b))
                               : juce::MidiMessage::noteOff(1, static_cast<int>(a)));
    } else if (verb == "render") {
        if (!number(0, 0.0, 1.0e9, a))
            return fail("'render' needs a frame count");
        // A fractional frame count is truncated.
        const float peak = Render(static_cast<juce::int64>(a));
        log << "rendered " << static_cast<juce::int64>(a) << " frames in blocks of " << mBlockSize << ", peak "
            << peak << "\n";
    } else if (verb == "settle") {
        if (!number(0, 0.0, 60000.0, a))
            return fail("'settle' needs milliseconds (up to 60000)");
        Settle(static_cast<int>(a));
    } else if (verb == "wav") {
        if (rest.isEmpty())
            return fail("'wav' needs a file");
        // The whole rest of the line is the file name, taken relative to the script's folder.
        const juce::File file = folder.getChildFile(rest);
        if (!WriteWav(file, error))
            return false;
        log << "wrote " << file.getFullPathName() << "\n";
    } else if (verb == "clear") {
        ClearTake();
    } else {
        return fail("unknown command '" + verb + "'");
    }
    return true;
}

bool HostSession::RunScript(const juce::String& script, const juce::File& folder, std::ostream& log,
                            juce::String& error)
{
    juce::StringArray lines;
    lines.addLines(script);
    for (int i = 0; i < lines.size(); ++i) {
        // Text from '#' on is dropped and the line trimmed; i + 1 gives a 1-based line number that
        // counts every line.
        const juce::String line = lines[i].upToFirstOccurrenceOf("#", false, false).trim();
        if (line.isEmpty())
            continue;
        if (!RunCommand(line, folder, log, error)) {
            // The first failing command stops the script, its error prefixed with that line
            // number.
            error = "line " + juce::String(i + 1) + ": " + error;
            return false;
        }
    }
    return true;
}

} // namespace Orvanel::TestHost
