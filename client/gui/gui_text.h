// Filling the fixed text buffers GUI text fields edit: the copy is bounded
// by the buffer, never ends inside a UTF-8 sequence, and every byte after
// the text is zero, so a field filled from a longer text (a history line,
// a server's text) holds a clean, terminated prefix of it.
#pragma once

#include <cstddef>
#include <string_view>

namespace OrvikOnline {

// The length of the longest prefix of the text of at most `limit` bytes
// that does not end inside a UTF-8 sequence.
size_t utf8PrefixLength(std::string_view text, size_t limit);

// Copies at most size - 1 bytes of the text (fewer when the cut would split
// a UTF-8 sequence) and zeroes the rest of the buffer; the number of text
// bytes copied. Nothing for a buffer of size 0.
size_t copyToTextBuffer(char *buffer, size_t size, std::string_view text);

template <size_t N>
size_t copyToTextBuffer(char (&buffer)[N], std::string_view text)
{
    return copyToTextBuffer(buffer, N, text);
}

}  // namespace OrvikOnline
