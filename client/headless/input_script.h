// Scripted input for headless runs: a text file of input events, one a
// line, each pushed into SDL's event queue at the start of the frame it
// names (frames count from 1). Blank lines and lines starting with '#'
// are skipped. Forms (fields separated by spaces or tabs):
//
//   <frame> keydown <key>          a key pressed (SDL key name: Left, A, Space, Return, F7, ...)
//   <frame> keyup <key>            a key released
//   <frame> text <text>            text typed (the rest of the line, UTF-8)
//   <frame> mousedown <button> <x> <y>   a mouse button (1 left, 2 middle, 3 right) pressed at (x, y)
//   <frame> mouseup <button> <x> <y>     released
//   <frame> mousemove <x> <y>      the mouse moved to (x, y), window pixels
//
// Keys are named by SDL's scancode names, which are the key names of a US
// keyboard layout. A key held down by the script reads as held in the
// program's keyboard state until its keyup.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

namespace OrvikOnline {

enum class InputKind { KeyDown, KeyUp, Text, MouseDown, MouseUp, MouseMove };

struct ScriptedInput {
    uint64_t frame = 0;
    InputKind kind = InputKind::KeyDown;
    SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;
    std::string text;  // at most SDL's text-event size - 1 bytes, whole characters
    int32_t button = 0;
    int32_t x = 0;
    int32_t y = 0;
};

// Events in file order (a long text becomes several text events).
struct InputScript {
    std::vector<ScriptedInput> events;

    // Parses the file's text. False with `error` = "line N: what is wrong"
    // for the first malformed line; the events are then incomplete.
    static bool parse(const std::string &text, InputScript &script, std::string &error);
};

// The SDL event for a scripted input, addressed to the window.
SDL_Event makeSdlEvent(const ScriptedInput &input, uint32_t windowId);

}  // namespace OrvikOnline
