#include "client/platform/file_dialog.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace OrvikOnline {

namespace {

// The error texts of the dialog layer.
constexpr const char *kCouldNotCreate = "Could not create dialog.";
constexpr const char *kShowFailed = "File dialog box show failed.";
constexpr const char *kNoPath = "Could not get file path for selected.";
constexpr const char *kNoDialogProgram = "No file dialog: neither zenity nor kdialog was found on PATH.";

// A path longer than this is not one a dialog prints.
constexpr size_t kMaxOutputBytes = 64 * 1024;

std::string &lastError()
{
    static std::string error;
    return error;
}

FileDialogResult fail(const std::string &why)
{
    lastError() = why.substr(0, kFileDialogErrorBytes);
    return FileDialogResult::Error;
}

// The full path of `name` in a folder of PATH, when it is an executable
// regular file there; empty otherwise.
std::string findOnPath(const char *name)
{
    const char *path = std::getenv("PATH");
    if (!path)
        return {};
    std::string_view folders(path);
    while (true) {
        const size_t colon = folders.find(':');
        std::string folder(folders.substr(0, colon));
        if (folder.empty())
            folder = ".";
        const std::string candidate = folder + "/" + name;
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string_view::npos)
            return {};
        folders.remove_prefix(colon + 1);
    }
}

// An entry's patterns as the dialog programs take them: separated by
// spaces, and "*" for every file.
std::string dialogPatterns(const FileTypeEntry &entry)
{
    std::string patterns = entry.pattern;
    for (char &c : patterns)
        if (c == ';')
            c = ' ';
    return patterns == "*.*" ? "*" : patterns;
}

// The dialog program's words for the type list.
std::string zenityFilter(const FileTypeEntry &entry)
{
    return "--file-filter=" + entry.name + " | " + dialogPatterns(entry);
}

std::string kdialogFilter(const std::vector<FileTypeEntry> &types)
{
    std::string filter;
    for (const FileTypeEntry &entry : types) {
        if (!filter.empty())
            filter += '\n';
        filter += dialogPatterns(entry) + "|" + entry.name;
    }
    return filter;
}

// Runs `program` with `args` (args[0] is its name), standard input from
// /dev/null, standard error discarded, and collects its standard output.
// False when it could not be started; `status` is its wait status.
bool runDialog(const std::string &program, const std::vector<std::string> &args, std::string &output, int &status)
{
    // Everything the child needs is made before the fork: between fork and
    // exec only async-signal-safe calls run.
    std::vector<char *> argv;
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return false;
    }
    if (pid == 0) {
        const int devNull = ::open("/dev/null", O_RDWR);
        if (devNull < 0 || ::dup2(devNull, 0) < 0 || ::dup2(pipeFds[1], 1) < 0 || ::dup2(devNull, 2) < 0)
            ::_exit(127);
        // The game's sockets and files stay with the game.
        ::close_range(3, ~0u, 0);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    output.clear();
    bool tooLong = false;
    char buffer[4096];
    while (true) {
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        if (output.size() + size_t(got) > kMaxOutputBytes)
            tooLong = true;  // read on, so that the dialog is not blocked
        else
            output.append(buffer, size_t(got));
    }
    ::close(pipeFds[0]);
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            status = -1;
            break;
        }
    }
    if (tooLong)
        output.clear();
    return true;
}

// The answer of the test seam, when it is set.
bool seamAnswer(std::string &path, FileDialogResult &result)
{
    const char *answer = std::getenv("ORVIK_FILE_DIALOG_RESULT");
    if (!answer || !*answer)
        return false;
    const std::string_view text(answer);
    constexpr std::string_view choose = "choose:";
    if (text == "cancel") {
        result = FileDialogResult::Cancelled;
    } else if (text == "error") {
        result = fail(kShowFailed);
    } else if (text.substr(0, choose.size()) == choose && text.size() > choose.size()) {
        path = std::string(text.substr(choose.size()));
        result = FileDialogResult::Chosen;
    } else {
        result = fail("ORVIK_FILE_DIALOG_RESULT must be cancel, error or choose:<path>");
    }
    return true;
}

}  // namespace

std::vector<FileTypeEntry> fileDialogTypes(std::string_view filterList)
{
    std::vector<FileTypeEntry> types;
    while (!filterList.empty()) {
        const size_t semicolon = filterList.find(';');
        std::string_view group = filterList.substr(0, semicolon);
        std::string patterns;
        while (!group.empty()) {
            const size_t comma = group.find(',');
            const std::string_view extension = group.substr(0, comma);
            if (!extension.empty()) {
                if (!patterns.empty())
                    patterns += ';';
                patterns += "*.";
                patterns += extension;
            }
            if (comma == std::string_view::npos)
                break;
            group.remove_prefix(comma + 1);
        }
        if (!patterns.empty())
            types.push_back({patterns, patterns});
        if (semicolon == std::string_view::npos)
            break;
        filterList.remove_prefix(semicolon + 1);
    }
    types.push_back({"*.*", "*.*"});
    return types;
}

FileDialogResult openFileDialog(std::string &path)
{
    FileDialogResult seam{};
    if (seamAnswer(path, seam))
        return seam;

    const std::vector<FileTypeEntry> types = fileDialogTypes(kGameFileFilter);
    std::vector<std::string> args;
    std::string program = findOnPath("zenity");
    if (!program.empty()) {
        args = {"zenity", "--file-selection", "--title=Open"};
        for (const FileTypeEntry &entry : types)
            args.push_back(zenityFilter(entry));
    } else if (!(program = findOnPath("kdialog")).empty()) {
        args = {"kdialog", "--title", "Open", "--getopenfilename", ".", kdialogFilter(types)};
    } else {
        return fail(kNoDialogProgram);
    }

    std::string output;
    int status = 0;
    if (!runDialog(program, args, output, status))
        return fail(std::string(kCouldNotCreate) + " " + std::strerror(errno));
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 1))
        return fail(kShowFailed);
    if (WEXITSTATUS(status) == 1)
        return FileDialogResult::Cancelled;
    // One path and its line feed.
    if (!output.empty() && output.back() == '\n')
        output.pop_back();
    if (output.empty() || output.find('\0') != std::string::npos)
        return fail(kNoPath);
    path = std::move(output);
    return FileDialogResult::Chosen;
}

bool desktopFileDialogAvailable()
{
    const char *seam = std::getenv("ORVIK_FILE_DIALOG_RESULT");
    return (seam && *seam) || !findOnPath("zenity").empty() || !findOnPath("kdialog").empty();
}

const std::string &fileDialogLastError()
{
    return lastError();
}

}  // namespace OrvikOnline
