/*
 * Gives each harness a temporary module tree, points the known-folder variables and the engine
 * trace into it, copies in the processor module and the chosen engine, then loads the module and
 * takes its factory. Create yields version-9 processors. The probes read back what the fake engine
 * saw by loading its file again and calling its test exports. Destruction frees the factory, then
 * the module, then the tree.
 */
#include "support/ModuleHarness.h"

#include "platform/Platform.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;
using namespace Zentara::Processor;

namespace Harness {

namespace {

const fs::path kStage = ORVANEL_STAGE_DIR;
const fs::path kFakeEngine = FAKE_ENGINE_FILE;

fs::path FreshRoot()
{
    std::random_device random;
    // The random suffix normally gives each harness a folder of its own.
    const fs::path root = fs::temp_directory_path() / ("orvanel-processor-" + std::to_string(random()));
    fs::create_directories(root);
    return root;
}

}  // namespace

bool ModuleHarness::RealEngineBuilt()
{
    return fs::exists(kStage / "x64" / "COrvanelWin64.so");
}

ModuleHarness::ModuleHarness(EngineKind engine) : mRoot(FreshRoot()), mModuleFolder(mRoot / "a" / "b")
{
    for (const char* name : {"programdata", "appdata", "documents", "desktop"})
        fs::create_directories(mRoot / name);
    setenv("ZENTARA_PROGRAMDATA", (mRoot / "programdata").c_str(), 1);
    setenv("ZENTARA_APPDATA", (mRoot / "appdata").c_str(), 1);
    setenv("ZENTARA_DOCUMENTS", (mRoot / "documents").c_str(), 1);
    setenv("ZENTARA_DESKTOP", (mRoot / "desktop").c_str(), 1);
    // The fake engine's load and unload lines go to trace.txt in the tree, where Trace reads them.
    setenv(FakeEngine::kTraceVariable, (mRoot / "trace.txt").c_str(), 1);

    const fs::path module = kStage / "orvanelProcessor.so";
    // Without a staged module, or for Real without a built engine, the constructor returns with no
    // factory, so Ready() is false; EngineKind::None copies no engine at all.
    if (!fs::exists(module))
        return;
    fs::create_directories(mModuleFolder / "x64");
    fs::copy_file(module, mModuleFolder / "orvanelProcessor.so");
    if (engine == EngineKind::Fake) {
        fs::copy_file(kFakeEngine, EngineFile());
    } else if (engine == EngineKind::Real) {
        if (!RealEngineBuilt())
            return;
        fs::copy_file(kStage / "x64" / "COrvanelWin64.so", EngineFile());
    }

    std::string error;
    mModule = Zentara::Platform::LoadModule(mModuleFolder / "orvanelProcessor.so", &error);
    // Once the module file is present, a failed load or a missing entry symbol throws instead of
    // leaving a half-ready harness.
    if (!mModule)
        throw std::runtime_error("cannot load the processor module: " + error);
    mEntry = reinterpret_cast<GetProcessorFactoryFunction>(Zentara::Platform::FindSymbol(mModule, kGetProcessorFactoryName));
    if (!mEntry)
        throw std::runtime_error("the processor module does not export GetProcessorFactory");
    mFactory = mEntry();
}

ModuleHarness::~ModuleHarness()
{
    // The factory is deleted while its module is still loaded, since its code lives there.
    delete mFactory;
    if (mModule)
        Zentara::Platform::FreeModule(mModule);
    unsetenv(FakeEngine::kTraceVariable);
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    fs::remove_all(mRoot, ec);
}

ProcessorPtr ModuleHarness::Create()
{
    IProcessor* p = mFactory->CreateProcessor();
    auto* v9 = dynamic_cast<IProcessor_V9*>(p);
    if (!v9) {
        // A processor that is not version 9 is deleted here so it does not leak when the exception
        // is thrown.
        delete p;
        throw std::runtime_error("the processor is not of interface version 9");
    }
    return ProcessorPtr(v9);
}

std::vector<std::string> ModuleHarness::Trace() const
{
    std::vector<std::string> lines;
    std::ifstream in(mRoot / "trace.txt");
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

template <typename F>
F ModuleHarness::Probe(const char* name, void** handle) const
{
    // The same file is already loaded by the module: this only counts a reference.
    *handle = Zentara::Platform::LoadModule(EngineFile());
    if (!*handle)
        throw std::runtime_error("the fake engine is not loadable");
    return reinterpret_cast<F>(Zentara::Platform::FindSymbol(*handle, name));
}

FakeEngine::Record* ModuleHarness::LastRecord() const
{
    void* handle = nullptr;
    auto f = Probe<FakeEngine::LastRecordFunction>("FakeEngineLastRecord", &handle);
    FakeEngine::Record* record = f();
    // The probe's extra reference is dropped right after the call. The module's own reference
    // keeps the engine loaded, so the record stays valid while its engine lives.
    Zentara::Platform::FreeModule(handle);
    return record;
}

std::u16string ModuleHarness::SoundFilePath() const
{
    void* handle = nullptr;
    auto f = Probe<FakeEngine::SoundFilePathFunction>("FakeEngineSoundFilePath", &handle);
    std::u16string path = f();
    Zentara::Platform::FreeModule(handle);
    return path;
}

int ModuleHarness::LiveEngines() const
{
    void* handle = nullptr;
    auto f = Probe<FakeEngine::LiveEnginesFunction>("FakeEngineLiveEngines", &handle);
    const int n = f();
    Zentara::Platform::FreeModule(handle);
    return n;
}

bool Block::RunThrough(IProcessor_V9& p)
{
    float* outputs[2] = {left.data(), right.data()};
    ZentaraProcessData data{};
    data.mOutputs = outputs;
    data.mNumOutputs = 2;
    // The frame count comes from left; right must be at least as long.
    data.mNumFrames = static_cast<std::uint32_t>(left.size());
    data.mNumMidiPackets = static_cast<std::uint32_t>(midi.size());
    data.mMidiPackets = midi.empty() ? nullptr : midi.data();
    data.mSampleRate = sampleRate;
    data.mTempo = tempo;
    return p.Process(&data);
}

ZentaraMIDIPacket Midi(std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
{
    return ZentaraMIDIPacket{{status, data1, data2, 0}, 0, 3};
}

int FindParameter(IProcessor_V9& p, const std::string& name)
{
    ParameterDescriptor d{};
    for (int i = 0; i < p.GetParameterCount(); ++i) {
        // Indices whose descriptor cannot be read are skipped, and the first name match wins.
        if (p.GetParameterDescriptor(static_cast<std::uint32_t>(i), &d) && name == d.mName)
            return i;
    }
    return -1;
}

}  // namespace Harness
