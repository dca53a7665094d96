/*
 * Turns enginehost script text into Command records and supplies the program's usage text.
 * ParseScript splits the text into lines and hands each to ParseCommandLine, which cuts off any
 * comment and splits the rest into words. Commands keep the script line they came from, so the
 * host can report an error against that line. The usage text is a string literal, so the pointer
 * Usage returns stays valid for the whole run.
 */
#include "Script.h"

#include <sstream>

namespace EngineHost {

Command ParseCommandLine(const std::string& text, int line)
{
    Command command;
    command.line = line;
    // Everything from the first '#' to the end is dropped, so "render 100 32 # warm up" keeps only
    // three words, and a line holding only a comment gives an empty command.
    const std::string code = text.substr(0, text.find('#'));
    std::istringstream words(code);
    std::string word;
    // Stream extraction splits on any run of whitespace, so tabs and repeated blanks never produce
    // empty words.
    while (words >> word)
        command.words.push_back(word);
    return command;
}

std::vector<Command> ParseScript(const std::string& text)
{
    std::vector<Command> commands;
    std::istringstream lines(text);
    std::string line;
    // Numbering starts at 1 and counts every line, blank and comment lines included, so a reported
    // line matches the line in the script file.
    int number = 0;
    while (std::getline(lines, line)) {
        Command command = ParseCommandLine(line, ++number);
        if (!command.words.empty())
            commands.push_back(std::move(command));
    }
    return commands;
}

const char* Usage()
{
    // Adjacent literals join into one string; keep this text in step with the verbs that Host::Run
    // accepts.
    return "usage: enginehost [--engine LIB] [--sndfile LIB] [--script FILE] [-e COMMAND]...\n"
           "Loads the engine library, passes it the libsndfile path and runs the commands of the\n"
           "script file, then those given with -e, in order.\n"
           "\n"
           "commands (PARAM is a parameter name or index; names may contain blanks):\n"
           "  build                      print the engine's build text\n"
           "  factory [VERSION]          create an engine (default 50); prints 'engine N' or 'null'\n"
           "  delete [N]                 delete engine N (default: the current one)\n"
           "  use N                      make engine N the current one\n"
           "  count                      print the parameter count\n"
           "  index NAME                 print the index of a parameter name\n"
           "  set PARAM = VALUE          set a normalised value (also: set INDEX VALUE)\n"
           "  get PARAM                  print a normalised value\n"
           "  setdata PARAM = TEXT       set a data parameter from text\n"
           "  getdata PARAM              print a data parameter as text\n"
           "  midi BYTE...               send one MIDI message (decimal or 0x hex bytes)\n"
           "  tempo BPM                  set the tempo; prints the three tempo fields\n"
           "  rate HZ                    set the sample rate; prints samples per millisecond\n"
           "  render FRAMES BLOCK [WAV]  render FRAMES in blocks of BLOCK; writes a stereo float WAV\n"
           "  wav FILE                   write everything rendered since the last 'wav' as one WAV\n"
           "  wait MS                    sleep\n"
           "  getstate FILE              write the engine state (timbre text) to FILE\n"
           "  setstate FILE              apply the engine state in FILE\n"
           "  changes                    dump the value and data change lists\n"
           "  midiout                    dump the MIDI-out list\n"
           "  catalogue [FILE]           dump every parameter descriptor (tab-separated)\n"
           "  values [FILE]              dump the current value of every numeric parameter\n"
           "  show PARAM                 print the value, its display value and its text\n"
           "  display PARAM = VALUE      print the display value and text of a normalised value\n"
           "  normalize PARAM = DISPLAY  print the normalised value of a display value\n"
           "  setdisplay PARAM = DISPLAY set a parameter from a display value\n"
           "  format PARAM DISPLAY [W F P] print the text of a display value (width, fraction width, pad)\n"
           "  echo TEXT                  print TEXT\n";
}

}  // namespace EngineHost
