// Reading a parameter description of the product's size: 12 blocks of 100
// nested instances (2,400 declared host parameters plus 2,174 reserved and
// helper ones) and 200 internal parameters. Runs once per plug-in load.

#include "ZentaraProcessor/ContentLoader.h"

#include "Params/InstrumentParamDescArray.h"
#include "Params/ProcessorDescriptors.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

using namespace Zentara;
using namespace Zentara::WrapperLib;

namespace {

std::string MakeDescription()
{
    std::string xml = R"(<rootnode version="1.0.0">
  <processor instance="main" libname="orvanelProcessor" libpath="x86" libpath64="x64"/>
  <constants><double name="NbPartials" value="12"/><double name="NbFrames" value="100"/></constants>
  <item_list name="Waves"><item text="Sine"/><item text="Saw"/><item text="Square"/></item_list>
  <vst>
    <block name="Partial" nbblock="NbPartials" display_name="Partial ">
      <block name="Frame" nbblock="NbFrames">
        <param name="Level" display_name="Level IDX_Frame of IDX_Partial" mapping-min="-60" mapping-max="0"/>
        <param name="Wave"><item_list name="Waves"/></param>
      </block>
    </block>
    <param name="VST3_CtrlAllNotesOff" automatable="0"/>
    <param name="VST3_CtrlAllSoundsOff" automatable="0"/>
  </vst>
  <internal>
    <block name="Data" nbblock="200"><param name="Bytes" datasize="16" transmittedtoprocessor="0"/></block>
  </internal>
</rootnode>)";
    return xml;
}

void BM_ReadDescription(benchmark::State& state)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("orvanel_content_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string text = MakeDescription();
    std::uint32_t id = 70000;
    for (auto _ : state) {
        state.PauseTiming();
        // A new file and instrument per read: a path is read once per process.
        const std::filesystem::path path = folder / ("desc" + std::to_string(id) + ".xml");
        std::ofstream(path) << text;
        CSingleton<ProcessorDescriptors>::Destroy();
        ContentLoader loader(++id, true, {});
        state.ResumeTiming();
        const int result = loader.Load(path.string(), "");
        benchmark::DoNotOptimize(result);
        if (result != kContentReadOk)
            state.SkipWithError("the description did not load");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(InstrumentParamDescArray::GetInstance()->GetVstParamCount(id) +
                                                      InstrumentParamDescArray::GetInstance()->GetInternalParamCount(id)));
    std::filesystem::remove_all(folder);
}
// Every read keeps its tables for the process, so the run is kept short.
BENCHMARK(BM_ReadDescription)->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace

BENCHMARK_MAIN();
