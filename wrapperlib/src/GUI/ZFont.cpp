/*
 * Lists the installed typeface names once, at construction. GetFont answers from a per-name cache.
 * A listed name becomes a Font naming that typeface; any other name is loaded from the resource
 * file fonts/<name> through LoadFont, which runs the case check on the resolved path before
 * reading. Each handed-out font's typeface name is mapped back to its first requested name for
 * GetRequestedName.
 */
#include "ZFont.h"

#include "basictools/CException.h"
#include "basictools/CLog.h"
#include "basictools/Resources.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace Zentara::JuceZentaraLib {

ZFont::ZFont()
{
    for (const juce::String& name : juce::Font::findAllTypefaceNames())
        mSystemTypefaces.push_back(name.toStdString());
    // JUCE's three default family names are appended so GetFont also treats them as system
    // typefaces.
    mSystemTypefaces.push_back(juce::Font::getDefaultSansSerifFontName().toStdString());
    mSystemTypefaces.push_back(juce::Font::getDefaultSerifFontName().toStdString());
    mSystemTypefaces.push_back(juce::Font::getDefaultMonospacedFontName().toStdString());
}

std::shared_ptr<juce::Font> ZFont::GetFont(const std::string& name)
{
    if (const auto it = mCache.find(name); it != mCache.end())
        return it->second;

    std::shared_ptr<juce::Font> font;
    if (std::find(mSystemTypefaces.begin(), mSystemTypefaces.end(), name) != mSystemTypefaces.end()) {
        font = std::make_shared<juce::Font>();
        font->setTypefaceName(name);
    } else {
        ZLOG("gui", kLogInfo, "Font ", name, " not available on the system");
        const juce::Typeface::Ptr typeface = LoadFont(name);
        if (typeface == nullptr) {
            ZLOG("gui", kLogError, "Font ", name, " could not be loaded.");
            // The fallback is a new default Font that is not cached, so each later request for
            // this name reads the file again.
            return std::make_shared<juce::Font>();
        }
        font = std::make_shared<juce::Font>(typeface);
        // Fonts made from a loaded typeface get height 14, horizontal scale 1 and no extra
        // kerning.
        font->setHeight(14.0f);
        font->setHorizontalScale(1.0f);
        font->setExtraKerningFactor(0.0f);
    }
    // try_emplace keeps the first mapping: if two requested names give the same typeface name,
    // GetRequestedName answers the earlier one.
    mRequestedNames.try_emplace(font->getTypefaceName().toStdString(), name);
    mCache[name] = font;
    return font;
}

juce::Typeface::Ptr ZFont::LoadFont(const std::string& name)
{
    const std::string relative = "fonts/" + name;
    std::string folder;
    if (!Resources::GetInstance()->FindFile(relative, folder, false))
        throw CException("Font " + name + " not existing on folder fonts/", "Zentara::JuceZentaraLib::ZFont::LoadFont",
                         122);
    // The path is the plain concatenation of the folder FindFile reports and "fonts/<name>".
    const std::string path = folder + relative;
    // The case check only logs; its result does not stop the load.
    CheckOnce(path);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw CException("Failed to open file " + path, "Zentara::JuceZentaraLib::ZFont::LoadFont", 128);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An empty file gives no typeface, which GetFont reports as not loadable.
    if (bytes.empty())
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor(bytes.data(), bytes.size());
}

std::string ZFont::GetRequestedName(const std::string& typefaceName) const
{
    const auto it = mRequestedNames.find(typefaceName);
    return it == mRequestedNames.end() ? std::string() : it->second;
}

} // namespace Zentara::JuceZentaraLib
