/*
 * Decides from the arguments whether the program starts, ends after printing the usage, or ends
 * with an error. Arguments are scanned in order. A help flag ends the scan at once, even when a
 * file came before it, but an unknown option met first is refused before any later help flag is
 * seen. Any other argument counts as a file. More than one file is refused, and a single file must
 * pass the offline check against the given start point.
 */
#include "client/app/command_line.h"

#include "client/offline/offline_file_check.h"
#include "core/resource/safe_file_name.h"

#include <cstdio>

namespace OrvikOnline {

const char *const kCommandLineUsage =
    "Usage: orvik [FILE]\n"
    "Plays FILE offline: a level (.nw, or .lvl for a JSON level) or a world map (.gmap).\n"
    "The offline start script (offlinescript.vez), the NPC classes (world/npcs/), the fonts\n"
    "(Fonts/) and clientConfig.json are those of the current folder. Without FILE the\n"
    "program shows the title screen (sign in and play online, or choose a file).\n"
    "  -h, --help  print this text and end\n";

CommandLineVerdict vetCommandLine(const std::vector<std::string> &args, double startX, double startY)
{
    std::vector<std::string> files;
    for (const std::string &arg : args) {
        if (arg == "-h" || arg == "--help") {
            std::fputs(kCommandLineUsage, stdout);
            std::fflush(stdout);
            return CommandLineVerdict::ShowedUsage;
        }
        // An empty argument is not an option, so it counts as a file name. A lone "-" counts as an
        // option and is refused.
        if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "Error: unknown option '%s' (orvik --help shows the usage)\n",
                         printableName(arg).c_str());
            return CommandLineVerdict::Refused;
        }
        files.push_back(arg);
    }
    if (files.size() > 1) {
        // For example, "orvik a.nw b.nw c.nw" names a.nw and reports 2 more.
        std::fprintf(stderr, "Error: one file at a time: '%s' and %zu more were given (orvik --help shows the usage)\n",
                     printableName(files.front()).c_str(), files.size() - 1);
        return CommandLineVerdict::Refused;
    }
    if (files.empty())
        return CommandLineVerdict::Play;
    std::string reason;
    if (!checkOfflineFile(files.front(), startX, startY, reason)) {
        std::fprintf(stderr, "Error: cannot play '%s': %s\n", printableName(files.front()).c_str(), reason.c_str());
        return CommandLineVerdict::Refused;
    }
    return CommandLineVerdict::Play;
}

}  // namespace OrvikOnline
