#pragma once
// Writes small parameter descriptions into a temporary folder, loads them with
// a fresh instrument id and reads back the result, the log and the error text.

#include "ZentaraProcessor/ContentLoader.h"

#include "LogCapture.h"

#include "Params/InstrumentParamDescArray.h"
#include "Params/ProcessorDescriptors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

namespace Zentara::WrapperLib::Testing {

// The processor and the two controllers every loadable description needs.
inline const char* const kMainProcessor =
    R"(<processor instance="main" libname="orvanelProcessor" libpath="x86" libpath64="x64"/>)";
inline const char* const kMandatoryVst =
    R"(<param name="VST3_CtrlAllNotesOff" automatable="0"/><param name="VST3_CtrlAllSoundsOff" automatable="0"/>)";

// A whole description: root attributes, top-level elements, and the bodies of
// the two sections. Mandatory controllers close the vst section.
inline std::string Description(const std::string& vst, const std::string& internal = {},
                               const std::string& top = {}, const std::string& rootAttributes = {},
                               const std::string& processors = kMainProcessor)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rootnode version=\"1.0.0\" " + rootAttributes + ">\n" +
           processors + "\n" + top + "\n<vst>\n" + vst + "\n" + kMandatoryVst + "\n</vst>\n<internal>\n" + internal +
           "\n</internal>\n</rootnode>\n";
}

// A parsed snippet and a parsing context over a private descriptor table.
struct Snippet {
    explicit Snippet(const std::string& xml) : document(xml, false, "snippet")
    {
        context.mDescriptorTable = &table;
    }
    XmlNode* Root() { return document.GetRoot(); }

    XMLDocument document;
    InstrumentParamDesc table;
    ContentLoader::ParsingContext context;
};

// The message of a CException without its "(source:line)" suffix.
inline std::string MessageOf(const std::exception& e)
{
    std::string text = e.what();
    const std::size_t open = text.rfind('(');
    if (open != std::string::npos && text.back() == ')' && text.find(':', open) != std::string::npos)
        text.erase(open);
    return text;
}

class ContentLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static std::atomic<int> counter{0};
        const int n = counter++;
        mFolder = std::filesystem::temp_directory_path() /
                  ("orvanel_content_" + std::to_string(::getpid()) + "_" + std::to_string(n));
        std::filesystem::remove_all(mFolder);
        std::filesystem::create_directories(mFolder);
        mInstrumentId = 50000 + 100 * static_cast<std::uint32_t>(n); // clear of other tests' ids
        CSingleton<ProcessorDescriptors>::Destroy();
        ContentLoader::SetHostTypeForTesting(0);
    }
    void TearDown() override
    {
        ContentLoader::SetHostTypeForTesting(std::nullopt);
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }

    std::string Write(const std::string& relative, const std::string& text)
    {
        const std::filesystem::path path = mFolder / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    // Loads the text as "<name>.xml"; a new file name per call, so each load reads.
    int Load(const std::string& text, bool readProcessors = true, std::vector<std::string> controllers = {},
             const std::string& name = {})
    {
        mPath = Write((name.empty() ? "desc" + std::to_string(mLoads) : name) + ".xml", text);
        ++mLoads;
        ++mInstrumentId;
        // One description per process, as in a plug-in. A load that reads no
        // processors finds them registered by an earlier one.
        CSingleton<ProcessorDescriptors>::Destroy();
        if (!readProcessors)
            ProcessorDescriptors::GetInstance()->Add("x64\\orvanelProcessor.dll", "main", true);
        ContentLoader loader(mInstrumentId, readProcessors, std::move(controllers));
        return loader.Load(mPath, "");
    }

    InstrumentParamDesc& Table() { return InstrumentParamDescArray::GetInstance()->Get(mInstrumentId); }

    const ParamDescriptor& Param(const std::string& name)
    {
        const std::optional<ParamId> id = Table().FindParameterId(name);
        EXPECT_TRUE(id.has_value()) << name;
        return id ? Table().GetDescriptor(*id) : Table().GetEmptyDescriptor();
    }

    // The message of the exception that ended the last load, without the
    // "(source:line)" the exception adds; empty when the load did not throw.
    std::string Error()
    {
        const std::string marker = "[XML] Error on parse file " + mPath + " : ";
        for (const std::string& line : mLog.Lines()) {
            const std::size_t at = line.find(marker);
            if (at == std::string::npos)
                continue;
            std::string message = line.substr(at + marker.size());
            while (!message.empty() && message.back() == '\n')
                message.pop_back();
            static const std::regex source(R"(\([^()]*:\d+\)$)");
            return std::regex_replace(message, source, "");
        }
        return {};
    }

    bool Logged(const std::string& text)
    {
        for (const std::string& line : mLog.Lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    LogCapture mLog;
    std::filesystem::path mFolder;
    std::string mPath;
    std::uint32_t mInstrumentId = 0;
    int mLoads = 0;
};

} // namespace Zentara::WrapperLib::Testing
