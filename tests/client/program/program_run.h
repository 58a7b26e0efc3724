// Running the built program headless in a folder, and reading the picture
// it leaves: what the program tests share.
#pragma once

#include "core/temp_folder.h"

#include <stb_image.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace program_run {

struct ProgramRun {
    int status = -1;  // the exit status, -1 when it did not exit
    std::string out;
    std::string err;
    std::vector<std::string> errLines;
};

// Runs the program (or `program`, such as tools/run) in `folder` with the
// environment settings and arguments, its output in stdout.txt and
// stderr.txt there; waits for it. The headless settings not given are
// unset; sound goes to SDL's dummy driver and drawing to its software
// renderer. `inChild`, when set, runs in the child just before the program
// starts (to set a limit, say).
inline ProgramRun runProgram(const std::string &folder,
                             const std::vector<std::pair<std::string, std::string>> &settings,
                             const std::vector<std::string> &args, const std::string &program = ORVIK_PROGRAM,
                             const std::function<void()> &inChild = {})
{
    const std::string outPath = folder + "/stdout.txt";
    const std::string errPath = folder + "/stderr.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(120);
        for (const char *name : {"ORVIK_FRAMES", "ORVIK_INPUT", "ORVIK_SCREENSHOT", "ORVIK_CONNECT", "ORVIK_PROGRAM",
                                 "ORVIK_LOGIN_URL", "ORVIK_FILE_DIALOG_RESULT"})
            unsetenv(name);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // A sanitizer build lists the leak suppressions it used on standard
        // error at exit; the program's own lines are what tests read there.
        const char *lsan = getenv("LSAN_OPTIONS");
        setenv("LSAN_OPTIONS", (std::string(lsan ? lsan : "") + ":print_suppressions=0").c_str(), 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        for (const auto &[name, value] : settings)
            setenv(name.c_str(), value.c_str(), 1);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0)
            _exit(121);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(program.c_str()));
        for (const std::string &arg : args)
            argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        if (inChild)
            inChild();
        execv(program.c_str(), argv.data());
        _exit(122);
    }
    ProgramRun run;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    run.out = TempFolder::read(outPath);
    run.err = TempFolder::read(errPath);
    std::istringstream lines(run.err);
    for (std::string line; std::getline(lines, line);)
        run.errLines.push_back(line);
    return run;
}

// An RGBA picture read back from a PNG file; empty when it could not be read.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;

    uint32_t at(int x, int y) const
    {
        const uint8_t *p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }
    // Pixels inside (x, y, w, h), clipped to the picture, for which `pick`
    // holds.
    template <typename Pick>
    int count(int x, int y, int w, int h, Pick pick) const
    {
        int n = 0;
        for (int yy = std::max(y, 0); yy < std::min(y + h, height); ++yy)
            for (int xx = std::max(x, 0); xx < std::min(x + w, width); ++xx)
                n += pick(at(xx, yy)) ? 1 : 0;
        return n;
    }
};

// Copies data/demo to `to` as a person's copy would be after the set-up:
// Liberation Sans standing in for the game's fonts (as tools/setup links
// them), no settings of a run in the source tree, and a 640 x 480 window.
// False when the demo world or the fonts are not there.
inline bool copyDemo(const std::filesystem::path &to)
{
    const std::filesystem::path demo = std::string(ORVIK_SOURCE_DIR) + "/data/demo";
    const std::string fonts = "/usr/share/fonts/truetype/liberation2";
    if (!std::filesystem::exists(demo / "world/demo.gmap") ||
        !std::filesystem::exists(fonts + "/LiberationSans-Regular.ttf"))
        return false;
    std::filesystem::create_directories(to);
    std::filesystem::copy(demo, to, std::filesystem::copy_options::recursive);
    std::filesystem::remove_all(to / "Fonts");
    std::filesystem::create_directories(to / "Fonts");
    std::filesystem::create_symlink(fonts + "/LiberationSans-Regular.ttf", to / "Fonts/arial.ttf");
    std::filesystem::create_symlink(fonts + "/LiberationSans-Bold.ttf", to / "Fonts/Arial Bold.ttf");
    std::filesystem::remove(to / "clientConfig.json");
    std::ofstream(to / "clientConfig.json") << R"({"windowWidth": 640, "windowHeight": 480})";
    return true;
}

inline Picture readPng(const std::string &path)
{
    Picture picture;
    int channels = 0;
    stbi_uc *pixels = stbi_load(path.c_str(), &picture.width, &picture.height, &channels, 4);
    if (pixels) {
        picture.rgba.assign(pixels, pixels + static_cast<size_t>(picture.width) * picture.height * 4);
        stbi_image_free(pixels);
    }
    return picture;
}

// Whether a line of the program's standard error starts with `start`.
inline bool hasLineStarting(const ProgramRun &run, const std::string &start)
{
    for (const std::string &line : run.errLines)
        if (line.rfind(start, 0) == 0)
            return true;
    return false;
}

// A login service address where nothing answers (a port bound, then
// closed).
inline std::string downLoginService()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

}  // namespace program_run
