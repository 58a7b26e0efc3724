// Offline play: what the start of an offline game decides from the path it
// is given, apart from the engine (kept pure so it is tested alone).
#pragma once

#include <string>

namespace OrvikOnline {

// The file-name part of a path (after the last '/').
std::string fileNamePart(const std::string &path);
// The folder part of a path ("." for a bare file name).
std::string folderPart(const std::string &path);
// Whether the path names a world map: its file name's extension, from the
// last dot, is exactly ".gmap" (".GMAP" is not).
bool isWorldMapPath(const std::string &path);

}  // namespace OrvikOnline
