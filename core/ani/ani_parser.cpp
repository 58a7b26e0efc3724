// Reading gani text: keyword lines (SPRITE, LOOP, SETBACKTO,
// SINGLEDIRECTION, DEFAULT<attribute>) and the frame block between "ANI"
// and "ANIEND". Numbers that are not numbers read as 0; no line is rejected
// for its content, and unknown keywords are ignored.
#include "core/ani/ani.h"
#include "core/ani/ani_commands.h"

#include "core/render/image.h"
#include "core/util/key_constants.h"
#include "core/resource/resource_manager.h"
#include "core/audio/sound.h"
#include "core/util/text_utils.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace OrvikOnline {

namespace {

const HashedString KEY_SPRITE("SPRITE");
const HashedString KEY_LOOP("LOOP");
const HashedString KEY_SETBACKTO("SETBACKTO");
const HashedString KEY_SINGLEDIRECTION("SINGLEDIRECTION");
const HashedString KEY_ANI("ANI");
const char DEFAULT_PREFIX[] = "DEFAULT";
const size_t DEFAULT_PREFIX_LENGTH = sizeof(DEFAULT_PREFIX) - 1;

// The words of a line split at spaces. The last word also loses trailing
// white space, so a keyword followed by a stray blank still reads.
std::vector<std::string> splitWords(const std::string &line)
{
    std::vector<std::string> words;
    splitString(line, " ", words);
    if (!words.empty()) {
        std::string &last = words.back();
        while (!last.empty() && std::isspace(static_cast<unsigned char>(last.back())))
            last.pop_back();
    }
    return words;
}

// atoi without its overflow: out-of-range values saturate.
int32_t toInt(const std::string &word)
{
    const long long value = std::strtoll(word.c_str(), nullptr, 10);
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

double toDouble(const std::string &word) { return std::atof(word.c_str()); }

// A WAIT of n frames lasts n x 50 ms, held in an int32: saturated, since a
// huge n would not fit.
int32_t waitMilliseconds(const std::string &word)
{
    const double ms = std::trunc(double(toInt(word)) * 50.0);
    if (ms >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (ms <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(ms);
}

void readSprite(const std::vector<std::string> &words, AniContent &content)
{
    auto sprite = std::make_unique<AniSprite>();
    const int32_t index = toInt(words[1]);
    sprite->sourceX = toInt(words[3]);
    sprite->sourceY = toInt(words[4]);
    sprite->sourceWidth = toInt(words[5]);
    sprite->sourceHeight = toInt(words[6]);
    if (words.size() >= 8)
        sprite->description = HashedString(words[7]);

    const HashedString word(words[2]);
    if (word == HS_SPRITES) {
        sprite->attribute = HS_CUSTOM;
        sprite->imageFile = HashedString("sprites.png");
    } else if (word == HS_BODY) {
        sprite->attribute = HS_BODY;
        content.usesBody = true;
    } else if (isAniAttributeWord(word)) {
        sprite->attribute = word;
    } else {
        sprite->attribute = HS_CUSTOM;
        sprite->imageFile = word;
    }
    // A redefinition replaces the earlier sprite. While parsing, sprites
    // hold no image yet (images are fetched when first drawn).
    content.sprites[index] = std::move(sprite);
}

void readDefaultImage(const std::vector<std::string> &words, AniContent &content, ResourceManager &manager)
{
    const HashedString attribute(words[0].substr(DEFAULT_PREFIX_LENGTH));
    content.defaultImages[attribute] = manager.get<Image>(HashedString(words[1]), true);
}

// One direction line: entries "sprite x y" separated by commas. A line with
// a single entry and no comma places nothing.
void readDirectionLine(const std::string &line, std::vector<AniPlacement> &placements)
{
    std::vector<std::string> entries;
    if (splitString(line, ",", entries) < 2)
        return;
    for (const std::string &entry : entries) {
        std::vector<std::string> words = splitWords(entry);
        if (words.size() >= 3)
            placements.push_back(AniPlacement{toInt(words[0]), toDouble(words[1]), toDouble(words[2])});
    }
}

void readCommandLine(const std::string &line, AniFrame &frame, ResourceManager &manager)
{
    const std::vector<std::string> words = splitWords(line);
    if (words.empty())
        return;
    const HashedString kind(words[0]);
    if (kind == HS_PLAYSOUND && words.size() >= 3) {
        // Loaded at once on this (loading) thread; the volume word is unused.
        if (ResourceRef<Sound> sound = manager.get<Sound>(HashedString(words[1]), false))
            frame.commands.push_back(std::make_unique<AniCommandPlaySound>(std::move(sound)));
    } else if (kind == HS_WAIT && words.size() >= 2) {
        frame.commands.push_back(std::make_unique<AniCommandWait>(waitMilliseconds(words[1])));
    }
}

// The frame block starting at `i`; returns the index of the first line
// after it. Frames are separated by exactly one empty line; the block ends
// at a line "ANIEND" where a frame would start, or at the end of the file.
size_t readFrameBlock(const std::vector<std::string> &lines, size_t i, AniContent &content,
                      ResourceManager &manager)
{
    while (i < lines.size()) {
        if (lines[i] == "ANIEND")
            return i + 1;
        auto frame = std::make_unique<AniFrame>();
        const int directionLines = content.singleDirection ? 1 : 4;
        for (int d = 0; d < directionLines && i < lines.size(); ++d, ++i)
            readDirectionLine(lines[i], frame->directions[d]);
        // Only a line of length 0 ends the commands; a line of spaces does not.
        for (; i < lines.size() && !lines[i].empty(); ++i)
            readCommandLine(lines[i], *frame, manager);
        content.frames.push_back(std::move(frame));
        ++i; // the empty line that ended the frame
    }
    return i;
}

} // namespace

void parseAniLines(const std::vector<std::string> &lines, AniContent &content, ResourceManager &manager)
{
    size_t i = 0;
    while (i < lines.size()) {
        const std::vector<std::string> words = splitWords(lines[i]);
        ++i;
        if (words.empty())
            continue;
        const HashedString keyword(words[0]);
        if (keyword == KEY_SPRITE) {
            if (words.size() >= 7)
                readSprite(words, content);
        } else if (keyword == KEY_LOOP) {
            content.loop = true;
        } else if (keyword == KEY_SETBACKTO) {
            if (words.size() >= 2)
                content.setBackTo = HashedString(words[1] + ".gani");
        } else if (keyword == KEY_SINGLEDIRECTION) {
            content.singleDirection = true;
        } else if (words[0].size() >= DEFAULT_PREFIX_LENGTH &&
                   words[0].compare(0, DEFAULT_PREFIX_LENGTH, DEFAULT_PREFIX) == 0) {
            if (words.size() >= 2)
                readDefaultImage(words, content, manager);
        } else if (keyword == KEY_ANI) {
            i = readFrameBlock(lines, i, content, manager);
        }
    }
}

} // namespace OrvikOnline
