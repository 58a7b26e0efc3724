/*
 * Decides whether an offline file can be played by running it through the readers the game itself
 * uses, and reports the first failure as a short reason. checkOfflineFile always runs
 * checkPlainFile first, which also yields the size. A world map then goes to checkWorldMap, which
 * finds the level in the start cell and passes it to checkLevelFile, the same check a bare level
 * file gets. A failing level inside a world map has its own reason wrapped in the world map's
 * message.
 */
#include "client/offline/offline_file_check.h"

#include "client/offline/offline_start.h"
#include "core/resource/safe_file_name.h"
#include "core/resource/search_folders.h"
#include "core/util/data_stream.h"
#include "core/util/text_utils.h"
#include "engine/level/json_level_format.h"
#include "engine/level/text_level_format.h"
#include "engine/world/gmap_format.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace OrvikOnline {

namespace {

// Lines of a text level are read with this much room, as the level loader
// reads them.
constexpr size_t kLineCapacity = 65535;

// The file is there, a regular file, readable and not empty; `size` is its
// length.
bool checkPlainFile(const std::string &path, uintmax_t &size, std::string &reason)
{
    struct stat info;
    // stat follows the path; ENOENT gets its own wording, and any other errno is reported through
    // strerror.
    if (::stat(path.c_str(), &info) != 0) {
        reason =
            errno == ENOENT ? "there is no such file" : std::string("it cannot be read (") + std::strerror(errno) + ")";
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        reason = "it is a folder, not a level or world map file";
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        reason = "it is not a regular file";
        return false;
    }
    // Opening proves the file can be read; the stream is not used further and closes on return.
    // This comes before the size test, so an unreadable empty file reports the read failure.
    std::unique_ptr<FileStream> stream = FileStream::openRegular(path.c_str(), "rb");
    if (!stream) {
        reason = std::string("it cannot be read (") + std::strerror(errno) + ")";
        return false;
    }
    if (info.st_size == 0) {
        reason = "it is empty";
        return false;
    }
    size = static_cast<uintmax_t>(info.st_size);
    return true;
}

// A level file as the level loader reads it: by its name, a JSON level or
// a text level.
bool checkLevelFile(const std::string &path, const std::string &levelName, std::string &reason)
{
    uintmax_t size = 0;
    if (!checkPlainFile(path, size, reason))
        return false;
    // The name, not the content, picks the reader, so a JSON file under another name is judged as
    // a text level.
    if (isJsonLevelName(levelName)) {
        std::string error;
        if (!readJsonLevelFile(path, error)) {
            reason = "it is not a JSON level (" + error + ")";
            return false;
        }
        return true;
    }
    std::unique_ptr<FileStream> stream = FileStream::openRegular(path.c_str(), "r");
    std::vector<char> line(kLineCapacity);
    // Only the first line is read, into a buffer as large as the loader's, and parsed as a
    // one-line level; a missing stream, an unread line and a rejected header all give the same
    // reason.
    if (!stream || !stream->readLine(line.data(), line.size()) || !parseTextLevel({std::string(line.data())})) {
        reason = "it is not a level (a text level starts with the line GLEVNW01)";
        return false;
    }
    return true;
}

// The world map's level under the start, found where the offline start
// looks for it, and a level itself.
bool checkWorldMap(const std::string &path, uintmax_t size, double startX, double startY, std::string &reason)
{
    // The size from checkPlainFile bounds the read before any line is loaded.
    if (size > kMaxCheckedWorldMapBytes) {
        reason = "it is too large for a world map (over " + std::to_string(kMaxCheckedWorldMapBytes) + " bytes)";
        return false;
    }
    std::vector<std::string> lines;
    if (!readTextLines(path, lines)) {
        reason = "it cannot be read";
        return false;
    }
    const std::optional<GmapFile> map = parseGmap(lines);
    if (!map) {
        reason = "it is not a world map (its WIDTH or HEIGHT is out of range)";
        return false;
    }
    if (!map->hasLevelBlock) {
        reason = "it is not a world map (it has no LEVELNAMES block)";
        return false;
    }
    // The cell under the start (kept as doubles: any start converts).
    const double column = std::floor(startX / kWorldCellSize);
    const double row = std::floor(startY / kWorldCellSize);
    const GmapCell *start = nullptr;
    for (const GmapCell &cell : map->cells)
        if (static_cast<double>(cell.column) == column && static_cast<double>(cell.row) == row) {
            start = &cell;
            break;
        }
    if (!start) {
        char where[64];
        std::snprintf(where, sizeof where, "(%g, %g)", startX, startY);
        reason = std::string("the world map has no level at the start position ") + where;
        return false;
    }

    // These are the folders startOffline gives the resources, in the same order, so the check
    // looks where the game would look.
    SearchFolders folders;
    folders.add(".");
    folders.addTree(folderPart(path));
    folders.addTree("./world");
    // The printable form is only for messages; the lookup and the level check use the raw name, so
    // its extension still picks the reader.
    const std::string levelName = printableName(start->levelName);
    std::string levelPath;
    if (!folders.locate(start->levelName, levelPath)) {
        reason = "its level at the start position, " + levelName + ", cannot be found";
        return false;
    }
    std::string levelReason;
    if (!checkLevelFile(levelPath, start->levelName, levelReason)) {
        reason = "its level at the start position, " + levelName + ", cannot be played: " + levelReason;
        return false;
    }
    return true;
}

}  // namespace

bool checkOfflineFile(const std::string &path, double startX, double startY, std::string &reason)
{
    uintmax_t size = 0;
    if (!checkPlainFile(path, size, reason))
        return false;
    if (isWorldMapPath(path))
        return checkWorldMap(path, size, startX, startY, reason);
    return checkLevelFile(path, fileNamePart(path), reason);
}

}  // namespace OrvikOnline
