// orvanel_testhost: a headless VST3 host for the plug-in bundle.
//
//   orvanel_testhost list   <bundle>                   factory classes, plug-in types, parameters
//   orvanel_testhost render <bundle> <out.wav> [seconds] [note]
//                                                      plays one note and writes the output
//   orvanel_testhost state  <bundle>                   sets two parameters, saves the state, restores it into a
//                                                      new instance and compares the values and a second save
//   orvanel_testhost play   <bundle> <script> [out.wav]
//                                                      runs a script of host commands (HostSession.h)
//                                                      and writes everything it rendered
//
// Paths are made absolute (JUCE's scanner needs them). Exit code 0 on success, 3 when
// 'play' cannot load the plug-in.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include "HostSession.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

namespace {

using Orvanel::TestHost::HostSession;

constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 512;
// Exit code of 'play' when the bundle cannot be loaded (run.sh falls back on it).
constexpr int kCannotLoad = 3;

int Fail(const juce::String& message)
{
    std::cerr << "error: " << message << std::endl;
    return 1;
}

juce::String Field(const char* text, std::size_t width)
{
    return juce::String::fromUTF8(text, static_cast<int>(strnlen(text, width)));
}

// The class id in the SDK's text form (the bytes as stored, on this platform).
juce::String ClassIdText(const Steinberg::TUID id)
{
    juce::String text;
    for (int i = 0; i < 16; ++i)
        text << juce::String::toHexString(static_cast<unsigned char>(id[i])).paddedLeft('0', 2).toUpperCase();
    return text;
}

juce::File ModuleFileOf(const juce::File& bundle)
{
    return bundle.getChildFile("Contents").getChildFile("x86_64-linux").getChildFile(bundle.getFileNameWithoutExtension() + ".so");
}

// Every class of the module's factory, read straight from its entry point: JUCE lists
// only the audio classes, hosts also read the compatibility class.
bool ListFactoryClasses(const juce::File& bundle)
{
    juce::DynamicLibrary module;
    if (!module.open(ModuleFileOf(bundle).getFullPathName()))
        return false;
    using EntryFunction = bool (*)(void*);
    using ExitFunction = bool (*)();
    using FactoryFunction = Steinberg::IPluginFactory* (*)();
    auto entry = reinterpret_cast<EntryFunction>(module.getFunction("ModuleEntry"));
    auto exit = reinterpret_cast<ExitFunction>(module.getFunction("ModuleExit"));
    auto getFactory = reinterpret_cast<FactoryFunction>(module.getFunction("GetPluginFactory"));
    if (!entry || !exit || !getFactory || !entry(module.getNativeHandle()))
        return false;

    Steinberg::IPluginFactory* factory = getFactory();
    if (!factory) {
        exit();
        return false;
    }
    Steinberg::PFactoryInfo info{};
    factory->getFactoryInfo(&info);
    std::cout << "Factory: vendor \"" << Field(info.vendor, sizeof(info.vendor)) << "\" flags " << info.flags << "\n";

    Steinberg::IPluginFactory2* factory2 = nullptr;
    factory->queryInterface(Steinberg::IPluginFactory2::iid, reinterpret_cast<void**>(&factory2));
    const Steinberg::int32 count = factory->countClasses();
    for (Steinberg::int32 i = 0; i < count; ++i) {
        Steinberg::PClassInfo2 c{};
        if (!factory2 || factory2->getClassInfo2(i, &c) != Steinberg::kResultOk)
            continue;
        std::cout << "Class " << i << ": \"" << Field(c.name, sizeof(c.name)) << "\" category \""
                  << Field(c.category, sizeof(c.category)) << "\" subcategories \""
                  << Field(c.subCategories, sizeof(c.subCategories)) << "\" version \""
                  << Field(c.version, sizeof(c.version)) << "\" sdk \"" << Field(c.sdkVersion, sizeof(c.sdkVersion))
                  << "\" cid " << ClassIdText(c.cid) << "\n";
    }
    if (factory2)
        factory2->release();
    factory->release();
    exit();
    return true;
}

std::unique_ptr<juce::AudioPluginInstance> Load(juce::VST3PluginFormat& format, const juce::File& bundle,
                                                juce::PluginDescription& description)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, bundle.getFullPathName());
    if (types.isEmpty())
        return nullptr;
    description = *types[0];
    juce::String error;
    auto instance = format.createInstanceFromDescription(description, kSampleRate, kBlockSize, error);
    if (!instance)
        std::cerr << "load failed: " << error << std::endl;
    return instance;
}

int List(const juce::File& bundle)
{
    if (!ListFactoryClasses(bundle))
        return Fail("cannot read the factory of " + bundle.getFullPathName());

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, bundle.getFullPathName());
    for (const auto* t : types)
        std::cout << "Plugin: \"" << t->name << "\" category \"" << t->category << "\" version \"" << t->version
                  << "\" vendor \"" << t->manufacturerName << "\" instrument " << (t->isInstrument ? 1 : 0) << "\n";
    if (types.isEmpty())
        return Fail("no plug-in found in " + bundle.getFullPathName());

    juce::PluginDescription description;
    auto instance = Load(format, bundle, description);
    if (!instance)
        return Fail("cannot instantiate " + description.name);
    const auto& parameters = instance->getParameters();
    std::cout << "Parameters: " << parameters.size() << "\n";
    for (auto* p : parameters)
        std::cout << "  " << p->getParameterIndex() << ": " << p->getName(64) << " = " << p->getText(p->getValue(), 32)
                  << "\n";
    std::cout << "Outputs: " << instance->getTotalNumOutputChannels() << "\n";
    return 0;
}

int Render(const juce::File& bundle, const juce::File& output, double seconds, int note)
{
    juce::String error;
    auto session = HostSession::Open(bundle, error);
    if (!session)
        return Fail(error);
    session->SetRate(kSampleRate);
    session->SetBlockSize(kBlockSize);
    const auto total = static_cast<juce::int64>(seconds * kSampleRate);
    session->QueueMidi(juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(100)));
    float peak = session->Render(total / 2);
    session->QueueMidi(juce::MidiMessage::noteOff(1, note));
    peak = juce::jmax(peak, session->Render(total - total / 2));
    if (!session->WriteWav(output, error))
        return Fail(error);
    std::cout << "Rendered " << total << " frames, " << session->GetOutputChannels() << " channels, peak " << peak
              << " to " << output.getFullPathName() << "\n";
    return 0;
}

// Runs a script of host commands (HostSession::RunScript) and writes the whole take.
int Play(const juce::File& bundle, const juce::File& script, const juce::File& output)
{
    if (!script.existsAsFile())
        return Fail("no such script: " + script.getFullPathName());
    juce::String error;
    auto session = HostSession::Open(bundle, error);
    if (!session) {
        Fail(error);
        return kCannotLoad;
    }
    if (!session->RunScript(script.loadFileAsString(), juce::File::getCurrentWorkingDirectory(), std::cout, error))
        return Fail(script.getFileName() + ": " + error);
    if (output != juce::File()) {
        if (!session->WriteWav(output, error))
            return Fail(error);
        const auto [low, high] = std::minmax_element(session->GetLeft().begin(), session->GetLeft().end());
        const bool silent = session->GetLeft().empty() || (*low == 0.0f && *high == 0.0f);
        std::cout << "Wrote " << session->GetLeft().size() << " frames" << (silent ? " (silent)" : "") << " to "
                  << output.getFullPathName() << "\n";
    }
    return 0;
}

// Values the 'state' command sets before saving: an engine parameter and a processor
// (effect) parameter, away from their defaults.
struct StateProbe {
    const char* name;
    float value;
};
constexpr StateProbe kStateProbes[] = {{"PartialVolume 1", 0.75f}, {"Effect3_DRYWET", 0.125f}};

// The plug-in's own value of a host parameter, read through its edit controller.
bool ReadPluginValue(HostSession& session, const juce::String& name, double& value)
{
    auto* parameter = session.FindParameter(name);
    auto* component = static_cast<Steinberg::FUnknown*>(session.GetInstance().getPlatformSpecificData());
    if (parameter == nullptr || component == nullptr)
        return false;
    Steinberg::FUnknownPtr<Steinberg::Vst::IEditController> controller(component);
    if (!controller)
        return false;
    auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameter);
    if (hosted == nullptr)
        return false;
    const auto id = static_cast<Steinberg::Vst::ParamID>(hosted->getParameterID().getLargeIntValue());
    value = controller->getParamNormalized(id);
    return true;
}

int State(const juce::File& bundle)
{
    juce::String error;
    auto source = HostSession::Open(bundle, error);
    if (!source)
        return Fail(error);
    for (const StateProbe& probe : kStateProbes)
        if (!source->SetParameter(probe.name, probe.value))
            return Fail(juce::String("no host parameter named ") + probe.name);
    // Host values reach the plug-in with the next blocks.
    source->Settle(100);
    juce::MemoryBlock saved;
    source->GetInstance().getStateInformation(saved);

    // Restored into a new instance, as a host reopening the project does. The plug-in
    // applies a state on its own message thread; saving again waits for that apply.
    auto restored = HostSession::Open(bundle, error);
    if (!restored)
        return Fail("cannot instantiate a second plug-in: " + error);
    restored->GetInstance().setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    restored->Settle(200);
    juce::MemoryBlock again;
    restored->GetInstance().getStateInformation(again);

    bool same = true;
    for (const StateProbe& probe : kStateProbes) {
        double value = -1.0;
        if (!ReadPluginValue(*restored, probe.name, value))
            return Fail(juce::String("cannot read ") + probe.name);
        const bool match = std::abs(value - probe.value) < 1e-6;
        same = same && match;
        std::cout << "Restored " << probe.name << " = " << value << (match ? "" : " (expected " + std::to_string(probe.value) + ")")
                  << "\n";
    }
    std::cout << "State: saved " << saved.getSize() << " bytes, after restore " << again.getSize() << " bytes, "
              << (saved == again ? "identical" : "different") << ", values " << (same ? "restored" : "lost") << "\n";
    return saved == again && same ? 0 : 1;
}

int Usage()
{
    std::cerr << "usage: orvanel_testhost list <bundle>\n"
                 "       orvanel_testhost render <bundle> <out.wav> [seconds] [note]\n"
                 "       orvanel_testhost state <bundle>\n"
                 "       orvanel_testhost play <bundle> <script> [out.wav]\n"
                 "script commands: rate HZ, block FRAMES, param NAME = VALUE, text NAME = TEXT,\n"
                 "  on KEY [VELOCITY], off KEY, render FRAMES, settle MS, wav FILE, clear\n";
    return 2;
}

}  // namespace

int main(int argc, char* argv[])
{
    // Not a JUCE application: without this a fresh X server stops the process when a window opens.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI juce;

    if (argc < 3)
        return Usage();
    const juce::String command = argv[1];
    const juce::File bundle = juce::File::getCurrentWorkingDirectory().getChildFile(argv[2]);
    if (!bundle.exists()) {
        Fail("no such bundle: " + bundle.getFullPathName());
        return command == "play" ? kCannotLoad : 1;
    }

    if (command == "list")
        return List(bundle);
    if (command == "render" && argc >= 4) {
        const double seconds = argc >= 5 ? juce::String(argv[4]).getDoubleValue() : 2.0;
        const int note = argc >= 6 ? juce::String(argv[5]).getIntValue() : 60;
        return Render(bundle, juce::File::getCurrentWorkingDirectory().getChildFile(argv[3]),
                      seconds > 0.0 ? seconds : 2.0, juce::jlimit(0, 127, note));
    }
    if (command == "state")
        return State(bundle);
    if (command == "play" && argc >= 4) {
        const juce::File cwd = juce::File::getCurrentWorkingDirectory();
        return Play(bundle, cwd.getChildFile(argv[3]), argc >= 5 ? cwd.getChildFile(argv[4]) : juce::File());
    }
    return Usage();
}
