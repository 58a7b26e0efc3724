/*
 * Text helpers built on the file stream and on byte tests: reading lines through a fixed buffer,
 * splitting at a delimiter while trimming white space, and an exact equality test against a C
 * string.
 */
#include "core/util/text_utils.h"

#include "core/util/data_stream.h"

#include <cctype>
#include <cstring>
#include <memory>

namespace OrvikOnline {

bool readTextLines(const std::string &path, std::vector<std::string> &lines)
{
    std::unique_ptr<FileStream> stream(FileStream::openRegular(path.c_str(), "r"));
    if (!stream)
        return false;
    // readLine fills this buffer, and each entry is built from it up to its first NUL byte.
    std::vector<char> buffer(65535);
    while (stream->readLine(buffer.data(), buffer.size()))
        lines.emplace_back(buffer.data());
    return true;
}

namespace {
bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

bool hasNonSpace(const std::string &text, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i)
        if (!isSpace(text[i]))
            return true;
    return false;
}
} // namespace

size_t splitString(const std::string &text, const std::string &delimiter,
                   std::vector<std::string> &pieces)
{
    size_t count = 0;
    size_t pos = 0;
    // An empty delimiter would match everywhere without advancing.
    size_t found = delimiter.empty() ? std::string::npos : text.find(delimiter, pos);
    while (found != std::string::npos) {
        size_t end = found;
        // Trailing white space is trimmed back to pos and no further: "a , b" split at "," gives
        // "a" here, then " b" after the loop with its leading space kept.
        while (end > pos && isSpace(text[end - 1]))
            --end;
        if (end > pos) {
            pieces.push_back(text.substr(pos, end - pos));
            ++count;
        }
        // The search resumes after the whole delimiter: "a,,b" split at "," gives "a", drops the
        // empty piece between the commas, then gives "b".
        pos = found + delimiter.size();
        found = text.find(delimiter, pos);
    }
    if (hasNonSpace(text, pos, text.size())) {
        pieces.push_back(text.substr(pos));
        ++count;
    }
    return count;
}

int compareStringToCString(const std::string &string, const char *text)
{
    // A null text equals nothing, not even an empty string.
    if (!text)
        return 1;
    const size_t length = std::strlen(text);
    if (string.size() != length)
        return 1;
    // The sizes already match here, so memcmp over that length decides.
    return std::memcmp(string.data(), text, length) == 0 ? 0 : 1;
}

} // namespace OrvikOnline
