// The program's headless seam: environment settings read at start-up that
// let a test, a benchmark or a script run the real program without a
// person and without a window manager. They are not configuration keys.
//
//   ORVIK_FRAMES=N            run N frames (N >= 1), then quit as a closed
//                             window does (configuration written, exit 0)
//   ORVIK_INPUT=FILE          input events to push, one a line with its
//                             frame (see input_script.h)
//   ORVIK_SCREENSHOT=FILE.png the last frame, read back from the renderer
//   ORVIK_CONNECT=HOST:PORT   straight to the connecting screen for that
//                             game server (an IPv6 address in brackets:
//                             [::1]:14804), with the configured user name
//                             and nickname
//
// With any of the first three set, every frame is one game step (step 1.0) and the
// frame loop never sleeps, so a run is repeatable and fast. A bad setting
// (N not a number, an input file that is missing or malformed, a
// screenshot path that cannot be written) is one clear line and a
// non-zero exit before the first frame.
#pragma once

#include "client/headless/input_script.h"

#include <cstdint>
#include <functional>
#include <string>

namespace OrvikOnline {

struct HeadlessSettings {
    // Frames to run; 0 runs until the window is closed.
    uint64_t frames = 0;
    InputScript input;
    std::string screenshotPath;
    // ORVIK_CONNECT: the game server to join at start-up (empty: none).
    std::string connectHost;
    int32_t connectPort = 0;
    // Whether any setting was given: fixed step, no pacing sleep.
    bool active = false;

    // Reads the settings through `getenv` (the process environment by
    // default). False with `error` set (one line, no newline) for a bad
    // setting; the input file is read and checked here.
    static bool read(HeadlessSettings &settings, std::string &error,
                     const std::function<const char *(const char *)> &getenv = nullptr);
};

}  // namespace OrvikOnline

namespace OrvikOnline {

// "host:port" or "[v6 address]:port" split into its parts; false for
// anything else (no port, a port outside 1..65535, an empty host).
bool parseHostAndPort(const std::string &text, std::string &host, int32_t &port);

}  // namespace OrvikOnline
