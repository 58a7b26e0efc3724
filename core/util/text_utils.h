// Text helpers shared by the file readers: line lists, splitting, comparing.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace OrvikOnline {

// Appends every line of the plain (regular) file at `path` to `lines`,
// which keeps what it held. Lines are read through a 65535-byte buffer, so
// a physical line longer than 65534 bytes arrives as several entries.
// False, with `lines` untouched, when the file cannot be opened.
bool readTextLines(const std::string &path, std::vector<std::string> &lines);

// Splits `text` at each occurrence of `delimiter` and appends the pieces to
// `pieces` (which keeps what it held). Every piece but the last loses its
// trailing white space; empty and all-white-space pieces are dropped;
// leading white space is kept. An empty delimiter splits nothing: the whole
// text is the one (last) piece. Returns the number of pieces appended.
size_t splitString(const std::string &text, const std::string &delimiter,
                   std::vector<std::string> &pieces);

// 0 when `string` holds exactly the bytes of the NUL-terminated `text`,
// non-zero otherwise (no ordering).
int compareStringToCString(const std::string &string, const char *text);

} // namespace OrvikOnline
