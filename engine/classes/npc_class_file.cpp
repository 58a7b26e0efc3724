/*
 * Parses the lines of an NPC class file into an NpcClassFile without touching the engine. Each
 * line is split at spaces and handled by its first word, and code blocks take every line up to
 * their end line. The result is built in a local and moved into `file` only at the end, so a
 * failed header check leaves `file` untouched.
 */
#include "engine/classes/npc_class_file.h"

#include "core/util/text_utils.h"
#include "engine/level/leading_number.h"

#include <cstring>

namespace OrvikOnline {

namespace {

bool isTrimmed(char c)
{
    // The cast to signed char makes bytes 128..255 negative, so they are trimmed along with
    // control bytes and space.
    return static_cast<signed char>(c) <= 32;
}

// Appends the lines after `start` up to the end line (or the end of the
// file), each with "\n"; the index of the end line (or the line count).
size_t readBlock(const std::vector<std::string> &lines, size_t start, const char *endLine, std::string &code)
{
    size_t i = start + 1;
    // The match is exact: an end line with trailing spaces does not end the block.
    for (; i < lines.size() && lines[i] != endLine; ++i) {
        code += lines[i];
        code += '\n';
    }
    // The caller sets i to this index, and its loop's ++i then steps past the end line, so that
    // line is never read as a command.
    return i;
}

} // namespace

std::string trimWhitespace(const std::string &text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isTrimmed(text[begin]))
        ++begin;
    while (end > begin && isTrimmed(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

bool readNpcClassFile(const std::vector<std::string> &lines, NpcClassFile &file)
{
    if (lines.empty() || lines[0] != kNpcClassFileHeader)
        return false;
    NpcClassFile read;
    std::vector<std::string> words;
    // The header line is handled like any other line; "NPC001" matches no command.
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        words.clear();
        splitString(line, " ", words);
        if (words.empty())
            continue;
        const std::string &first = words[0];
        if (first == "IMAGE" && words.size() >= 2) {
            read.image = trimWhitespace(words[1]);
            read.hasImage = true;
        } else if (first == "WEAPONNAME" && words.size() >= 2) {
            // Everything after the word and one separator, inner spaces kept.
            read.weaponName = line.size() > 11 ? line.substr(11) : std::string();
            read.hasWeaponName = true;
        } else if (first == "IMAGESHAPE" && words.size() >= 5) {
            read.hasImageShape = true;
            for (int k = 0; k < 4; ++k)
                read.imageShape[k] = leadingInteger(words[k + 1]);
        } else if (first == "SHAPE" && words.size() >= 3) {
            read.hasShape = true;
            read.shapeWidth = leadingInteger(words[1]);
            read.shapeHeight = leadingInteger(words[2]);
        } else if (first == "CLIENTCODE" || first == "SERVERCODE") {
            const bool client = first == "CLIENTCODE";
            NpcClassFile::CodeBlock block{client ? NpcClassFile::Side::Client : NpcClassFile::Side::Server, {}};
            i = readBlock(lines, i, client ? "CLIENTCODEEND" : "SERVERCODEEND", block.code);
            read.code.push_back(std::move(block));
        }
    }
    file = std::move(read);
    return true;
}

} // namespace OrvikOnline
