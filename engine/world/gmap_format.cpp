/*
 * Parses world-map text. parseGmap reads keyword lines until the first LEVELNAMES, then takes
 * every line up to LEVELNAMESEND as one row of names, splitting each row with parseLevelNamesLine.
 * WIDTH and HEIGHT are kept as 64-bit values and are only checked and narrowed when the block
 * starts, so keyword lines after that point do not change the size the rows are placed against.
 * Names past that size are counted in cellsOutside, not kept.
 */
#include "engine/world/gmap_format.h"

#include "core/util/text_utils.h"

#include <cstdio>
#include <cstdlib>

namespace OrvikOnline {

namespace {

bool isBlank(char c)
{
    // Every byte up to 32, control bytes included, is blank; the unsigned cast stops bytes of 128
    // and above, which are negative where char is signed, from counting as blank.
    return static_cast<unsigned char>(c) <= 32;
}

// The leading decimal integer of a word (strtoll's reading), else 0; values
// beyond 64 bits saturate and stay out of range for the size check.
int64_t leadingInteger64(const std::string &word)
{
    // "12abc" gives 12, "abc" gives 0, and "-5" gives -5, which sizeInRange refuses; an overflow
    // saturates to the long long limits.
    const long long value = std::strtoll(word.c_str(), nullptr, 10);
    return static_cast<int64_t>(value);
}

bool sizeInRange(int64_t levels)
{
    return levels >= 0 && levels <= kMaxLevelsPerSide;
}

}  // namespace

size_t parseLevelNamesLine(const std::string &line, std::vector<std::string> &names)
{
    size_t added = 0;
    size_t i = 0;
    const size_t n = line.size();
    for (;;) {
        std::string name;
        while (i < n && line[i] != ',' && isBlank(line[i]))
            ++i;
        if (i < n && line[i] == '"') {
            ++i;
            while (i < n) {
                if (line[i] == '"') {
                    if (i + 1 < n && line[i + 1] == '"') {
                        name += '"';
                        i += 2;
                        continue;
                    }
                    // A lone quote closes the name; a name with no closing quote runs to the end
                    // of the line.
                    ++i;
                    break;
                }
                name += line[i++];
            }
            while (i < n && line[i] != ',' && isBlank(line[i]))
                ++i;
            // For "a" b , this appends "b ", giving "ab ", so trailing blanks are kept on this
            // path.
            while (i < n && line[i] != ',')
                name += line[i++];
        } else {
            const size_t start = i;
            while (i < n && line[i] != ',')
                ++i;
            size_t end = i;
            while (end > start && isBlank(line[end - 1]))
                --end;
            name.assign(line, start, end - start);
        }
        names.push_back(std::move(name));
        ++added;
        // A trailing comma loops once more and adds an empty name, so "a," gives two names.
        if (i >= n)
            return added;
        ++i;  // the comma: another name follows, perhaps an empty one
    }
}

std::optional<GmapFile> parseGmap(const std::vector<std::string> &lines)
{
    GmapFile file;
    int64_t width = 0, height = 0;
    bool inBlock = false;
    int64_t row = 0;
    std::vector<std::string> words;
    std::vector<std::string> names;
    // Line 1 is a header of any content.
    for (size_t index = 1; index < lines.size(); ++index) {
        const std::string &line = lines[index];
        if (inBlock) {
            if (line == "LEVELNAMESEND") {
                inBlock = false;
                continue;
            }
            // Every line in the block counts as a row; an empty line gives one empty name and so
            // an all-empty row. A non-empty line below the height adds one to cellsOutside,
            // however many names it holds.
            if (row < file.heightLevels) {
                names.clear();
                parseLevelNamesLine(line, names);
                for (size_t column = 0; column < names.size(); ++column) {
                    // Empty names are skipped but still take up their column.
                    if (names[column].empty())
                        continue;
                    if (column >= static_cast<size_t>(file.widthLevels)) {
                        ++file.cellsOutside;
                        continue;
                    }
                    file.cells.push_back(
                        GmapCell{static_cast<int32_t>(column), static_cast<int32_t>(row), std::move(names[column])});
                }
            } else if (!line.empty()) {
                ++file.cellsOutside;
            }
            ++row;
            continue;
        }
        words.clear();
        splitString(line, " ", words);
        if (words.empty())
            continue;
        const std::string &keyword = words[0];
        if (keyword == "WIDTH" && words.size() >= 2) {
            width = leadingInteger64(words[1]);
        } else if (keyword == "HEIGHT" && words.size() >= 2) {
            height = leadingInteger64(words[1]);
        } else if (keyword == "TILESETIMAGE" && words.size() >= 2) {
            file.tilesetImage = words[1];
        } else if (keyword == "LEVELNAMES" && !file.hasLevelBlock) {
            if (!sizeInRange(width) || !sizeInRange(height)) {
                std::printf("BAD WORLD MAP: size %lld x %lld levels is outside 0 to %d\n",
                            static_cast<long long>(width), static_cast<long long>(height), kMaxLevelsPerSide);
                return std::nullopt;
            }
            file.widthLevels = static_cast<int32_t>(width);
            file.heightLevels = static_cast<int32_t>(height);
            file.hasLevelBlock = true;
            inBlock = true;
        }
    }
    return file;
}

}  // namespace OrvikOnline
