/*
 * Reads the ORVIK_* environment settings into a HeadlessSettings, checking each in turn: the frame
 * count, the input script, the screenshot path, then the server to join. The first bad setting
 * stops the read with a one-line error, and any settings read before it stay stored. An empty
 * value counts as unset. Every setting except ORVIK_CONNECT marks the run active.
 */
#include "client/headless/headless_settings.h"

#include "core/util/file_access.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace OrvikOnline {

namespace {

// Input files beyond this are not input scripts.
constexpr uintmax_t kMaxInputFileBytes = 16u << 20;

bool endsWithPng(const std::string &path)
{
    // A path such as "SHOT.PNG" passes, because the last four characters are compared lowercased.
    if (path.size() < 4)
        return false;
    std::string tail = path.substr(path.size() - 4);
    for (char &c : tail)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".png";
}

// Whether a file can be made at `path`: its folder exists and is
// writable, and the path itself is not a folder.
bool canWriteFile(const std::string &path)
{
    // The error_code overloads make a failed check read as false instead of throwing.
    std::error_code error;
    const std::filesystem::path file(path);
    if (std::filesystem::is_directory(file, error))
        return false;
    std::filesystem::path folder = file.parent_path();
    // A bare name such as "shot.png" has an empty parent and is checked against the current
    // folder.
    if (folder.empty())
        folder = ".";
    if (!std::filesystem::is_directory(folder, error))
        return false;
    // An existing file must itself be writable; a new one needs a writable folder.
    if (std::filesystem::exists(file, error))
        return ::access(path.c_str(), W_OK) == 0;
    return ::access(folder.c_str(), W_OK) == 0;
}

}  // namespace

bool parseHostAndPort(const std::string &text, std::string &host, int32_t &port)
{
    // The last colon splits "[::1]:14804" before the port rather than inside the address; a colon
    // at the start leaves no host.
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    std::string name = text.substr(0, colon);
    if (name.front() == '[') {
        // "[]" is too short; "[::1]" becomes "::1".
        if (name.size() < 3 || name.back() != ']')
            return false;
        name = name.substr(1, name.size() - 2);
    } else if (name.find(':') != std::string::npos) {
        return false;  // an IPv6 address needs its brackets
    }
    const std::string digits = text.substr(colon + 1);
    // At most five digits keep atoi in range; "0" and "70000" then fail the check below.
    if (digits.empty() || digits.size() > 5)
        return false;
    for (char c : digits)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    const int value = std::atoi(digits.c_str());
    if (value < 1 || value > 65535)
        return false;
    // host and port are written only on success.
    host = name;
    port = value;
    return true;
}

bool HeadlessSettings::read(HeadlessSettings &settings, std::string &error,
                            const std::function<const char *(const char *)> &getenv)
{
    auto get = [&](const char *name) -> const char * {
        const char *value = getenv ? getenv(name) : std::getenv(name);
        return value && *value ? value : nullptr;
    };

    if (const char *frames = get("ORVIK_FRAMES")) {
        char *end = nullptr;
        errno = 0;
        const unsigned long long n = std::strtoull(frames, &end, 10);
        // strtoull accepts a sign and wraps "-1" to a huge value, so a leading sign is refused.
        // errno catches overflow, *end catches trailing text such as "10x", and n == 0 catches a
        // zero count.
        if (frames[0] == '-' || frames[0] == '+' || errno != 0 || *end != '\0' || n == 0) {
            error = std::string("ORVIK_FRAMES must be a whole number of frames, at least 1 (got '") + frames + "')";
            return false;
        }
        settings.frames = n;
        settings.active = true;
    }

    if (const char *input = get("ORVIK_INPUT")) {
        std::error_code fsError;
        // A missing file fails file_size; a folder fails is_regular_file.
        const uintmax_t size = std::filesystem::file_size(input, fsError);
        if (fsError || !std::filesystem::is_regular_file(input, fsError)) {
            error = std::string("ORVIK_INPUT: cannot read the input file '") + input + "'";
            return false;
        }
        // The size is checked before reading, so a file over 16 MiB is never read.
        if (size > kMaxInputFileBytes) {
            error = std::string("ORVIK_INPUT: the input file '") + input + "' is too large";
            return false;
        }
        const std::string text = readWholeFile(input);
        // A read that returns anything other than the reported size is taken as a failure.
        if (text.size() != size) {
            error = std::string("ORVIK_INPUT: cannot read the input file '") + input + "'";
            return false;
        }
        std::string what;
        if (!InputScript::parse(text, settings.input, what)) {
            error = std::string("ORVIK_INPUT: ") + input + ": " + what;
            return false;
        }
        settings.active = true;
    }

    if (const char *shot = get("ORVIK_SCREENSHOT")) {
        if (!endsWithPng(shot)) {
            error = std::string("ORVIK_SCREENSHOT must name a .png file (got '") + shot + "')";
            return false;
        }
        if (!canWriteFile(shot)) {
            error = std::string("ORVIK_SCREENSHOT: cannot write '") + shot + "'";
            return false;
        }
        settings.screenshotPath = shot;
        settings.active = true;
    }

    if (const char *server = get("ORVIK_CONNECT")) {
        if (!parseHostAndPort(server, settings.connectHost, settings.connectPort)) {
            error = std::string("ORVIK_CONNECT must be HOST:PORT with a port from 1 to 65535 (got '") + server + "')";
            return false;
        }
    }
    return true;
}

}  // namespace OrvikOnline
