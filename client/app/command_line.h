// The program's command line, read and checked before anything opens:
//
//     orvik [FILE]        play FILE offline (a level or a world map)
//     orvik -h | --help   print the usage on standard output and end (0)
//
// An argument that starts with '-' is an option; any other option, more
// than one file, or a file that cannot be played (see offline_file_check.h)
// is refused with one "Error: " line on standard error that names the
// argument and says why, and the program ends with a non-zero status.
#pragma once

#include <string>
#include <vector>

namespace OrvikOnline {

enum class CommandLineVerdict {
    Play,         // start: the file (if any) can be played
    ShowedUsage,  // the usage was asked for and printed: end, successfully
    Refused,      // one Error line printed: end with a failure
};

// The usage text printed for --help (several lines, ending in a newline).
extern const char *const kCommandLineUsage;

// Reads `args` (the arguments after the program's name) and checks the
// file against a start at (startX, startY) world pixels; prints the usage
// or the error line itself.
CommandLineVerdict vetCommandLine(const std::vector<std::string> &args, double startX, double startY);

}  // namespace OrvikOnline
