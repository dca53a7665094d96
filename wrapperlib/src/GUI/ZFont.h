#pragma once
// The process's fonts: system typefaces by name, and typefaces of the skin read from
// the resource folder "fonts/", each made once and shared. Message thread only.

#include "CaseChecker.h"

#include "basictools/CSingleton.h"

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Zentara::JuceZentaraLib {

class ZFont : public CSingleton<ZFont>, public CaseChecker {
public:
    ZFont();

    // The cached font of `name`; else a system typeface of that name; else the skin's
    // file "fonts/<name>" (height 14). A file that exists but gives no typeface logs
    // "Font <name> could not be loaded." and answers JUCE's default font, not cached.
    // Throws CException when the file is missing or cannot be opened.
    std::shared_ptr<juce::Font> GetFont(const std::string& name);
    // The typeface of the resource file "fonts/<name>"; none when the bytes are no font.
    juce::Typeface::Ptr LoadFont(const std::string& name);

    // The requested name under which a typeface name was first handed out.
    std::string GetRequestedName(const std::string& typefaceName) const;
    // Empties the font cache (between two GUI builds).
    void ClearCache() { mCache.clear(); }

private:
    std::map<std::string, std::shared_ptr<juce::Font>> mCache;
    std::vector<std::string> mSystemTypefaces;
    std::unordered_map<std::string, std::string> mRequestedNames;
};

} // namespace Zentara::JuceZentaraLib
