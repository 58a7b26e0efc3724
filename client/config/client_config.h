// The client's settings, kept in one JSON file ("clientConfig.json" in the
// current folder): the last server typed in, window and frame-rate
// settings, the UDP port range, the sign-in fields and the offline start.
//
// The keys are listed once, in file order, in ORVIK_CONFIG_KEYS; reading,
// defaults and writing are generated from that list. Reading matches keys
// without regard to case (WindowWidth sets windowWidth). A value of the
// wrong JSON type counts as missing and takes the default; a file that is
// missing, empty, not JSON or not a JSON object gives every key its
// default. Integers take the number's integer value (fraction dropped,
// saturated at the ends of the int range); the offline start position is
// rounded to single precision, and a number beyond that range counts as
// missing.
//
// The file can hold a password in plain text, so it is written readable by
// its owner only (mode 0600), through a temporary file renamed into place.
#pragma once

#include <cstdint>
#include <string>

namespace OrvikOnline {

// key, kind, default; the key is also the member's name.
#define ORVIK_CONFIG_KEYS(X)          \
    X(host, Text, "127.0.0.1")        \
    X(port, Int, 14804)               \
    X(fullScreen, Flag, false)        \
    X(vsync, Flag, false)             \
    X(windowWidth, Int, 800)          \
    X(windowHeight, Int, 600)         \
    X(minUDPPort, Int, 14804)         \
    X(maxUDPPort, Int, 2000)          \
    X(username, Text, "")             \
    X(password, Text, "")             \
    X(nickname, Text, "")             \
    X(offlineLevel, Text, "")         \
    X(offlineStartX, SingleReal, 0.0) \
    X(offlineStartY, SingleReal, 0.0) \
    X(maxFrameRate, Int, 0)           \
    X(movementTween, Int, 2)

// The member type of each kind of key.
namespace ConfigKind {
using Text = std::string;
using Int = int32_t;
using Flag = bool;
using SingleReal = double;  // read as a single-precision number
}  // namespace ConfigKind

struct ClientConfig {
#define ORVIK_CONFIG_MEMBER(key, kind, value) ConfigKind::kind key = value;
    ORVIK_CONFIG_KEYS(ORVIK_CONFIG_MEMBER)
#undef ORVIK_CONFIG_MEMBER

    // Milliseconds per frame: 1000 / maxFrameRate in single precision, or
    // 0 (no limit) when maxFrameRate is below 1.
    float frameTime() const;

    // What JSON text read as settings turned out to be.
    enum class Parse {
        Settings,     // a JSON object: its keys were read
        Blank,        // nothing but white space (an empty file)
        NotJson,      // parsing stopped at `stopOffset`
        NotAnObject,  // valid JSON, but not an object
    };
    // Every member from the JSON text into `config` (defaults for what it
    // lacks, or for all of them unless the result is Settings); for
    // NotJson, `stopOffset` is the byte offset where parsing stopped.
    static Parse parse(const std::string &text, ClientConfig &config, size_t &stopOffset);
    // Every member from the JSON text (defaults for what it lacks).
    static ClientConfig fromJson(const std::string &text);
    // The 16 keys in file order, formatted.
    std::string toJson() const;

    // Reads the file (defaults when it cannot be read).
    static ClientConfig load(const std::string &path);
    // Replaces the file, mode 0600; false when it cannot be written.
    bool save(const std::string &path) const;
};

// The file the program reads at start and writes back.
inline constexpr const char *CLIENT_CONFIG_FILE = "clientConfig.json";

}  // namespace OrvikOnline
