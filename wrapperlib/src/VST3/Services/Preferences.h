#pragma once
// A slot's preferences; the plug-in object sets the folder its file is found from
// (the resources folder). Reading and writing come with the parameter model.

#include <string>

namespace Zentara::WrapperLib {

class Preferences {
public:
    void SetFilePath(const std::string& resourcesFolder) { mFilePath = resourcesFolder; }
    const std::string& GetFilePath() const { return mFilePath; }

private:
    std::string mFilePath;
};

}  // namespace Zentara::WrapperLib
