// Checks on file names that come from a server before they are joined to a
// folder of the local cache.
//
// A server may name any file, so a name is refused unless it stays inside
// the folder it is joined to and fits the one-byte length of a file request.
#pragma once

#include <string>

namespace OrvikOnline {

// Longest name a file request can carry (one length byte).
constexpr size_t MAX_FILE_NAME_LENGTH = 255;

// A relative path below a cache folder ('/' separates subfolders): not
// empty, at most 255 bytes, not absolute, and free of "..", '\\', ':', '@',
// NUL and other control bytes.
bool isSafeFileName(const std::string &name);

// One folder name (a server key naming its cache folder): a safe file name
// without '/'.
bool isSafeFolderName(const std::string &name);

// The name with control bytes shown as '?' and cut to 255 bytes, for a
// diagnostic line.
std::string printableName(const std::string &name);

// Where a file is written before it is renamed to `target`: in the same
// folder (so the rename is atomic), named by a 64-bit hash of the target's
// last part and ":partial". The name always fits a folder entry, however
// long the target's name, and holds ':', so it is never an accepted name
// (isSafeFileName) and never a file of the cache. One target always has the
// same temporary path.
std::string temporaryPathFor(const std::string &target);

} // namespace OrvikOnline
