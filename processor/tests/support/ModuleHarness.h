#pragma once
// Loads orvanelProcessor.so by path, as the processor host does, from a module tree
// laid out in a fresh temporary folder, and drives its processors.
//
//   <root>/a/b/orvanelProcessor.so
//   <root>/a/b/x64/COrvanelWin64.so    the fake engine, the real one, or none
//
// Every known folder points into <root>, so nothing outside it is searched.

#include "fakeengine/FakeEngine.h"
#include "processor/IProcessor.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Harness {

enum class EngineKind { Fake, None, Real };

struct ProcessorDeleter {
    void operator()(Zentara::Processor::IProcessor* p) const { delete p; }
};
using ProcessorPtr = std::unique_ptr<Zentara::Processor::IProcessor_V9, ProcessorDeleter>;

class ModuleHarness {
public:
    explicit ModuleHarness(EngineKind engine);
    ~ModuleHarness();
    ModuleHarness(const ModuleHarness&) = delete;
    ModuleHarness& operator=(const ModuleHarness&) = delete;

    // False when the module (or, for EngineKind::Real, the real engine) is not built.
    bool Ready() const { return mFactory != nullptr; }
    static bool RealEngineBuilt();

    Zentara::Processor::IProcessorFactory& Factory() { return *mFactory; }
    Zentara::Processor::GetProcessorFactoryFunction Entry() const { return mEntry; }
    ProcessorPtr Create();

    const std::filesystem::path& Root() const { return mRoot; }
    std::filesystem::path EngineFile() const { return mModuleFolder / "x64" / "COrvanelWin64.so"; }

    // Lines "load" and "unload" the fake engine library wrote so far.
    std::vector<std::string> Trace() const;

    // Fake-engine probes; call them only while a processor holds an engine.
    FakeEngine::Record* LastRecord() const;
    std::u16string SoundFilePath() const;
    int LiveEngines() const;

private:
    template <typename F>
    F Probe(const char* name, void** handle) const;

    std::filesystem::path mRoot;
    std::filesystem::path mModuleFolder;
    void* mModule = nullptr;
    Zentara::Processor::GetProcessorFactoryFunction mEntry = nullptr;
    Zentara::Processor::IProcessorFactory* mFactory = nullptr;
};

// One block through IProcessor_V8::Process with two output channels.
struct Block {
    std::vector<float> left, right;
    std::vector<Zentara::Processor::ZentaraMIDIPacket> midi;
    float tempo = 120.0f;
    float sampleRate = 44100.0f;

    explicit Block(std::uint32_t frames, float fill = 0.0f) : left(frames, fill), right(frames, fill) {}
    bool RunThrough(Zentara::Processor::IProcessor_V9& p);
};

Zentara::Processor::ZentaraMIDIPacket Midi(std::uint8_t status, std::uint8_t data1, std::uint8_t data2);

// The processor's index of a parameter name, or -1.
int FindParameter(Zentara::Processor::IProcessor_V9& p, const std::string& name);

}  // namespace Harness
