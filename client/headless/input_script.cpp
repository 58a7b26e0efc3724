/*
 * Parses an input script into a list of framed input events and turns each event into an SDL event
 * for a window. InputScript::parse splits the text into lines, skips blank and comment lines, and
 * hands each remaining line to parseLine. parseLine reads the frame number and event word through
 * a LineParser and appends one event, or several for a long text. The first bad line stops the
 * parse with its line number in the error, and events from earlier lines stay in the script.
 * makeSdlEvent fills a zeroed SDL_Event from one parsed event, stamped with the current ticks.
 */
#include "client/headless/input_script.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace OrvikOnline {

namespace {

// Bytes a text event holds, its terminating zero not counted.
constexpr size_t kTextEventBytes = SDL_TEXTINPUTEVENT_TEXT_SIZE - 1;
// Mouse positions beyond this are certainly typing errors.
constexpr long kMaxCoordinate = 1000000;

bool isSpace(char c)
{
    // Carriage returns count as spaces, so CRLF lines parse the same; '\n' never reaches here
    // since parse splits on it.
    return c == ' ' || c == '\t' || c == '\r';
}

// Splits off the next field; false at the end of the line.
bool nextField(const std::string &line, size_t &pos, std::string &field)
{
    while (pos < line.size() && isSpace(line[pos]))
        ++pos;
    if (pos >= line.size())
        return false;
    const size_t start = pos;
    while (pos < line.size() && !isSpace(line[pos]))
        ++pos;
    field = line.substr(start, pos - start);
    return true;
}

bool parseWhole(const std::string &field, long long low, long long high, long long &value)
{
    // An empty field would pass strtoll with value 0 and *end at the terminator, so it is refused
    // first.
    if (field.empty())
        return false;
    char *end = nullptr;
    errno = 0;
    value = std::strtoll(field.c_str(), &end, 10);
    // errno catches overflow, *end catches anything after the digits such as "12px", and the
    // caller's range does the rest: frame "0" or mouse button "6" fails.
    return errno == 0 && *end == '\0' && value >= low && value <= high;
}

// Reads one line's fields in order from a shared position, keeping the first failure's message in
// `error` for parseLine to pass on.
struct LineParser {
    const std::string &line;
    size_t pos = 0;
    std::string error;

    bool field(std::string &out, const char *what)
    {
        if (nextField(line, pos, out))
            return true;
        error = std::string("missing ") + what;
        return false;
    }

    bool number(int32_t &out, long low, long high, const char *what)
    {
        std::string text;
        long long value = 0;
        if (!field(text, what))
            return false;
        if (!parseWhole(text, low, high, value)) {
            error = std::string("bad ") + what + " '" + text + "'";
            return false;
        }
        out = static_cast<int32_t>(value);
        return true;
    }

    bool end()
    {
        std::string extra;
        // A stray field after the last expected one fails the line.
        if (!nextField(line, pos, extra))
            return true;
        error = "unexpected '" + extra + "' at the end";
        return false;
    }
};

bool parseLine(const std::string &line, std::vector<ScriptedInput> &events, std::string &error)
{
    LineParser p{line, 0, {}};
    ScriptedInput input;
    std::string frameText, verb;
    long long frame = 0;
    if (!p.field(frameText, "frame number") || !p.field(verb, "event")) {
        error = p.error;
        return false;
    }
    // The lower bound 1 refuses frame 0, and the bounds keep the value valid for the uint64_t
    // cast.
    if (!parseWhole(frameText, 1, INT64_MAX, frame)) {
        error = "bad frame number '" + frameText + "' (frames count from 1)";
        return false;
    }
    input.frame = static_cast<uint64_t>(frame);

    if (verb == "keydown" || verb == "keyup") {
        input.kind = verb == "keydown" ? InputKind::KeyDown : InputKind::KeyUp;
        std::string name;
        if (!p.field(name, "key name"))
            return error = p.error, false;
        // Names with a space ("Left Shift") are written as the rest of the line.
        std::string more;
        // Repeated spaces collapse, so "3 keydown Left   Shift" gives "Left Shift".
        while (nextField(line, p.pos, more))
            name += " " + more;
        input.scancode = SDL_GetScancodeFromName(name.c_str());
        if (input.scancode == SDL_SCANCODE_UNKNOWN) {
            error = "unknown key '" + name + "'";
            return false;
        }
        events.push_back(input);
        return true;
    }
    if (verb == "text") {
        input.kind = InputKind::Text;
        // The text is the rest of the line after one separator.
        size_t start = p.pos < line.size() ? p.pos + 1 : line.size();
        // After the verb p.pos sits on its separator and exactly one character is skipped, so "5
        // text  hi" keeps " hi" with its leading space.
        std::string text = line.substr(start);
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        if (text.empty()) {
            error = "missing text";
            return false;
        }
        // Long texts go as several events, split between characters.
        size_t at = 0;
        while (at < text.size()) {
            // Taking SDL2's 32-byte text field, 31 bytes go per event: a 70-byte ASCII text
            // becomes 31, 31 and 8.
            size_t length = std::min(kTextEventBytes, text.size() - at);
            // If the next piece would start on a UTF-8 continuation byte (10xxxxxx), this piece
            // shrinks, so no character is split between events.
            while (at + length < text.size() && length > 0 &&
                   (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80)
                --length;
            // Zero means a whole window of continuation bytes, which valid UTF-8 never has.
            if (length == 0) {
                error = "broken UTF-8 text";
                return false;
            }
            input.text = text.substr(at, length);
            events.push_back(input);
            at += length;
        }
        return true;
    }
    if (verb == "mousedown" || verb == "mouseup") {
        input.kind = verb == "mousedown" ? InputKind::MouseDown : InputKind::MouseUp;
        // Buttons run from 1 to 5 and coordinates within ±1000000; a missing or extra field fails
        // the line.
        if (!p.number(input.button, 1, 5, "mouse button") || !p.number(input.x, -kMaxCoordinate, kMaxCoordinate, "x") ||
            !p.number(input.y, -kMaxCoordinate, kMaxCoordinate, "y") || !p.end())
            return error = p.error, false;
        events.push_back(input);
        return true;
    }
    if (verb == "mousemove") {
        input.kind = InputKind::MouseMove;
        if (!p.number(input.x, -kMaxCoordinate, kMaxCoordinate, "x") ||
            !p.number(input.y, -kMaxCoordinate, kMaxCoordinate, "y") || !p.end())
            return error = p.error, false;
        events.push_back(input);
        return true;
    }
    error = "unknown event '" + verb + "' (keydown, keyup, text, mousedown, mouseup, mousemove)";
    return false;
}

}  // namespace

bool InputScript::parse(const std::string &text, InputScript &script, std::string &error)
{
    size_t lineNumber = 0;
    size_t start = 0;
    // A last line without '\n' runs to the end of the text; start then passes the size and the
    // loop stops, so a final '\n' adds no empty line.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;

        size_t first = 0;
        while (first < line.size() && isSpace(line[first]))
            ++first;
        // Skipped lines are still counted, so error line numbers match the file.
        if (first == line.size() || line[first] == '#')
            continue;
        if (line.find('\0') != std::string::npos) {
            error = "line " + std::to_string(lineNumber) + ": a NUL byte";
            return false;
        }
        std::string what;
        // Events are appended in file order, unsorted by frame, after whatever script.events
        // already holds.
        if (!parseLine(line, script.events, what)) {
            error = "line " + std::to_string(lineNumber) + ": " + what;
            return false;
        }
    }
    return true;
}

SDL_Event makeSdlEvent(const ScriptedInput &input, uint32_t windowId)
{
    SDL_Event event;
    // Zeroing first leaves every field not set below at zero, such as the motion's relative
    // movement and button state.
    std::memset(&event, 0, sizeof event);
    const uint32_t now = SDL_GetTicks();
    switch (input.kind) {
    case InputKind::KeyDown:
    case InputKind::KeyUp:
        event.type = input.kind == InputKind::KeyDown ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.timestamp = now;
        event.key.windowID = windowId;
        event.key.state = input.kind == InputKind::KeyDown ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = 0;
        event.key.keysym.scancode = input.scancode;
        // The key code comes from the scancode through the current keyboard layout, and no
        // modifier is reported.
        event.key.keysym.sym = SDL_GetKeyFromScancode(input.scancode);
        event.key.keysym.mod = KMOD_NONE;
        break;
    case InputKind::Text:
        event.type = SDL_TEXTINPUT;
        event.text.timestamp = now;
        event.text.windowID = windowId;
        // The copy is capped at kTextEventBytes, so the zeroed last byte stays the text's
        // terminator.
        std::memcpy(event.text.text, input.text.data(), std::min(input.text.size(), kTextEventBytes));
        break;
    case InputKind::MouseDown:
    case InputKind::MouseUp:
        event.type = input.kind == InputKind::MouseDown ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.timestamp = now;
        event.button.windowID = windowId;
        event.button.button = static_cast<uint8_t>(input.button);
        event.button.state = input.kind == InputKind::MouseDown ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = 1;
        event.button.x = input.x;
        event.button.y = input.y;
        break;
    case InputKind::MouseMove:
        event.type = SDL_MOUSEMOTION;
        event.motion.timestamp = now;
        event.motion.windowID = windowId;
        event.motion.x = input.x;
        event.motion.y = input.y;
        break;
    }
    return event;
}

}  // namespace OrvikOnline
