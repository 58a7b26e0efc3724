// Feeds arbitrary bytes, as a file named for an offline game, to the check
// the program makes of its command line's file before anything opens: the
// first byte picks the kind of name (text level, JSON level, world map).
// The check reads level and world-map files from outside; it must answer
// every file with a verdict, and a refusal with a reason, without crashing,
// hanging or reading beyond its limits. A world map's start level is
// looked for in the fuzzer's own empty folder.
#include "client/offline/offline_file_check.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace OrvikOnline;

namespace {

std::string g_folder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The check looks in the current folder (and "./world"): a fresh one.
    char pattern[] = "/tmp/offline-file-fuzz-XXXXXX";
    if (!mkdtemp(pattern) || chdir(pattern) != 0)
        std::abort();
    g_folder = pattern;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static const char *const names[] = {"level.nw", "level.lvl", "map.gmap", "level.nw"};
    const std::string path = names[data[0] & 3];
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    if (size > 1 && std::fwrite(data + 1, 1, size - 1, file) != size - 1)
        std::abort();
    std::fclose(file);

    std::string reason;
    const bool playable = checkOfflineFile(path, 1000.0, 1000.0, reason);
    if (playable != reason.empty())
        std::abort();
    std::remove(path.c_str());
    return 0;
}
