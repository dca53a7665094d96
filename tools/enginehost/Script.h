#pragma once
// The enginehost script: one command per line, words separated by blanks,
// '#' starts a comment. See Usage() for the commands.

#include <string>
#include <vector>

namespace EngineHost {

struct Command {
    int line = 0;
    std::vector<std::string> words;
};

// Splits a script text into commands, dropping blank lines and comments.
std::vector<Command> ParseScript(const std::string& text);
Command ParseCommandLine(const std::string& text, int line);

const char* Usage();

}  // namespace EngineHost
