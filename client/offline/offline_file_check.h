// Whether a file named for an offline game can be played, decided before
// anything opens, so that a wrong name is one clear line rather than an
// empty game.
//
// The file must exist, be a regular file that can be read and is not
// empty, and hold what its name says, read by the game's own readers:
//   - a name ending in ".gmap" (exactly): a world map with a LEVELNAMES
//     block and a level in the cell under the start position, whose file
//     is found where the offline start looks for it (the current folder,
//     the world map's folder and every folder below it, "./world" and every
//     folder below it) and is itself a level;
//   - a name ending in ".lvl": a JSON level (type "level", version "1.0",
//     within the JSON level limits);
//   - any other name: a text level (first line "GLEVNW01").
// Only the first line of a text level is read; a world map is read whole
// up to kMaxCheckedWorldMapBytes.
#pragma once

#include <cstdint>
#include <string>

namespace OrvikOnline {

// World maps beyond this are not read by the check (nor played).
inline constexpr uintmax_t kMaxCheckedWorldMapBytes = 16u << 20;

// True when the file at `path` can be played with the local player
// starting at (startX, startY) world pixels; otherwise false with `reason`
// set to why not, in a few words for a message line ("there is no such
// file", "it is empty", ...).
bool checkOfflineFile(const std::string &path, double startX, double startY, std::string &reason);

}  // namespace OrvikOnline
