#pragma once
// One plug-in instance hosted through JUCE's VST3 hosting, as a headless host drives it:
// prepared for a sample rate and a host block length, host parameters set by name,
// MIDI queued for the next block, output rendered block by block into a stereo take.
//
// Thread: everything runs on the thread that created JUCE's message manager (the host's
// message thread); processBlock is called there too, as an offline render does.

#include <juce_audio_processors/juce_audio_processors.h>

#include <iosfwd>
#include <map>
#include <memory>
#include <vector>

namespace Orvanel::TestHost {

class HostSession {
public:
    // Loads the first plug-in of the bundle (made absolute); null with `error` on failure.
    static std::unique_ptr<HostSession> Open(const juce::File& bundle, juce::String& error);
    ~HostSession();

    // Rate and block length of the next render; the plug-in is prepared again when they change.
    void SetRate(double rate) { mRate = rate; }
    void SetBlockSize(int frames) { mBlockSize = juce::jmax(1, frames); }
    double GetRate() const { return mRate; }
    int GetBlockSize() const { return mBlockSize; }

    // Host parameter by its name; null when the plug-in has none of that name.
    juce::AudioProcessorParameter* FindParameter(const juce::String& name) const;
    // Normalised value, reaching the plug-in at the start of the next block.
    bool SetParameter(const juce::String& name, float normalised);
    // The value the parameter gives for a display text (for example "-6" for a level).
    bool SetParameterText(const juce::String& name, const juce::String& text);

    // Delivered at sample offset 0 of the next block.
    void QueueMidi(const juce::MidiMessage& message) { mPendingMidi.addEvent(message, 0); }

    // Renders `frames` frames in host blocks of the block length, the last one shorter;
    // appends them to the take when `keep`. Gives the peak of the rendered frames.
    float Render(juce::int64 frames, bool keep = true);
    // Renders `milliseconds` of audio without keeping it, at about real-time pace and
    // pumping the host's messages between blocks, so the plug-in's own threads can apply
    // what they were sent.
    void Settle(int milliseconds);

    const std::vector<float>& GetLeft() const { return mLeft; }
    const std::vector<float>& GetRight() const { return mRight; }
    void ClearTake();
    // The take as a stereo 32-bit float WAV, written under a temporary name and renamed.
    bool WriteWav(const juce::File& file, juce::String& error) const;

    // Script commands, one per line ('#' starts a comment):
    //   rate HZ | block FRAMES | param NAME = VALUE | text NAME = TEXT | on KEY [VELOCITY]
    //   off KEY | render FRAMES | settle MS | wav FILE | clear
    // Relative files are taken from `folder`. Progress lines go to `log`.
    bool RunScript(const juce::String& script, const juce::File& folder, std::ostream& log, juce::String& error);

    juce::AudioPluginInstance& GetInstance() { return *mInstance; }
    int GetOutputChannels() const { return mChannels; }

private:
    HostSession() = default;
    bool RunCommand(const juce::String& line, const juce::File& folder, std::ostream& log, juce::String& error);
    void PrepareIfNeeded();

    juce::VST3PluginFormat mFormat;
    std::unique_ptr<juce::AudioPluginInstance> mInstance;
    std::map<juce::String, juce::AudioProcessorParameter*> mParameters;
    juce::MidiBuffer mPendingMidi;
    juce::AudioBuffer<float> mBuffer;
    std::vector<float> mLeft, mRight;
    double mRate = 48000.0;
    int mBlockSize = 512;
    double mPreparedRate = 0.0;
    int mPreparedBlockSize = 0;
    int mChannels = 2;
};

} // namespace Orvanel::TestHost
