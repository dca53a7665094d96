// Fonts by name: system typefaces, the skin's font files, and what is missing.

#include "GUI/PluginMessageThread.h"
#include "GUI/ZFont.h"

#include "TestEnvironment.h"

#include "basictools/CException.h"
#include "basictools/Resources.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>

namespace Zentara::Orvanel {
namespace {

using JuceZentaraLib::ZFont;

// With the plug-in's message thread running, as while a plug-in object lives.
void OnMessageThread(const std::function<void()>& job)
{
    // AcquireGuiLayer is paired with the ReleaseGuiLayer below, so the layer is held only while
    // the job runs.
    WrapperLib::AcquireGuiLayer();
    std::promise<void> done;
    // The lambda captures job and done by reference, so the function must not return before the
    // job has run; the wait below keeps them alive until then.
    juce::MessageManager::callAsync([&] {
        job();
        done.set_value();
    });
    // Ten seconds bounds a message thread that never runs the job, so the test fails instead of
    // hanging.
    EXPECT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    WrapperLib::ReleaseGuiLayer();
}

TEST(ZFontTest, SystemFontsAreSharedAndMissingFilesThrow)
{
    Testing::TestRoot();
    OnMessageThread([] {
        ZFont& fonts = *ZFont::GetInstance();
        const std::string sans = juce::Font::getDefaultSansSerifFontName().toStdString();
        const auto first = fonts.GetFont(sans);
        EXPECT_EQ(fonts.GetFont(sans), first);   // the same shared object
        try {
            fonts.GetFont("NoSuchFont.ttf");
            ADD_FAILURE() << "a missing font must throw";
        } catch (const CException& e) {
            // The message must name both the requested file and the fonts/ folder it was looked
            // for in.
            EXPECT_NE(std::string(e.what()).find("Font NoSuchFont.ttf not existing on folder fonts/"),
                      std::string::npos);
        }
    });
}

TEST(ZFontTest, SkinFontsComeFromTheResourceFolder)
{
    const std::filesystem::path source = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // A real TrueType file is needed to copy into the skin folder; machines without it skip rather
    // than fail.
    if (!std::filesystem::exists(source))
        GTEST_SKIP() << "no DejaVu font on this machine";
    const std::filesystem::path folder = Testing::DescriptionFolder() / "fonts";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(source, folder / "SkinFont.ttf", std::filesystem::copy_options::overwrite_existing);
    // A zero-byte file, which cannot load as a font.
    std::ofstream(folder / "Empty.ttf");
    // Adds the description folder to the resource paths before any GetFont call, so its fonts/
    // subfolder is searched.
    Resources::GetInstance()->AddNewResourcesPath(Testing::DescriptionFolder().string());
    OnMessageThread([] {
        ZFont& fonts = *ZFont::GetInstance();
        const auto skin = fonts.GetFont("SkinFont.ttf");
        EXPECT_FLOAT_EQ(skin->getHeight(), 14.0f);
        // GetRequestedName maps the typeface's own name back to the file name the font was asked
        // for by.
        EXPECT_EQ(fonts.GetRequestedName(skin->getTypefaceName().toStdString()), "SkinFont.ttf");
        EXPECT_EQ(fonts.GetFont("SkinFont.ttf"), skin);
        // A file that holds no font: JUCE's default font, not kept.
        const auto fallback = fonts.GetFont("Empty.ttf");
        // A second request gives a different object, so the fallback is not cached, unlike the
        // skin and system fonts.
        EXPECT_NE(fonts.GetFont("Empty.ttf"), fallback);
    });
}

} // namespace
} // namespace Zentara::Orvanel
