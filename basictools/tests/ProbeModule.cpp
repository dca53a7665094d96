// A module with its own copy of the resource lookup, loaded from temporary trees.
#include "basictools/Resources.h"

#include <cstring>
#include <string>

namespace {

int CopyOut(const std::string& text, char* buffer, std::size_t size)
{
    if (size == 0)
        return -1;
    std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(text.size());
}

}  // namespace

// The search folders, one per line.
extern "C" __attribute__((visibility("default"))) int ProbeSearchFolders(char* buffer, std::size_t size)
{
    Zentara::Resources* r = Zentara::Resources::GetInstance();
    r->EnsureInitialised();
    std::string text;
    for (const std::string& f : r->GetSearchFolders())
        text += f + "\n";
    return CopyOut(text, buffer, size);
}

// The folder FindFile answers for the name, or "<none>".
extern "C" __attribute__((visibility("default"))) int ProbeFindFile(const char* name, char* buffer, std::size_t size)
{
    Zentara::Resources* r = Zentara::Resources::GetInstance();
    r->EnsureInitialised();
    std::string folder;
    bool found = r->FindFile(name, folder, false);
    return CopyOut(found ? folder : "<none>", buffer, size);
}

extern "C" __attribute__((visibility("default"))) void ProbeAddNewResourcesPath(const char* path)
{
    Zentara::Resources::GetInstance()->AddNewResourcesPath(path);
}
