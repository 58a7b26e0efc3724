/*
 * Reads and writes the settings file for ConfigFile so that a damaged file is kept rather than
 * lost. load checks the path with stat, reads at most kMaxConfigFileBytes and hands the text to
 * ClientConfig::parse. Text that is not JSON, or not an object, is renamed to a free aside name; a
 * file that cannot be read or moved sets m_leftAlone instead. save then writes nothing while
 * m_leftAlone is set, warns about a read-only file, and otherwise calls ClientConfig::save, with
 * every problem reported as one line on standard error.
 */
#include "client/config/config_file.h"

#include "core/resource/safe_file_name.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OrvikOnline {

namespace {

// The aside names tried before giving up: ".bad", then ".bad.2" and on.
constexpr int kAsideNames = 100;

enum class Rename { Done, NameTaken, Failed };

// Renames `from` to `to` unless `to` exists (never replacing it, with no
// gap between the test and the rename).
Rename renameWithoutReplacing(const std::string &from, const std::string &to)
{
    // RENAME_NOREPLACE makes the rename fail with EEXIST instead of replacing, in the same call
    // that does the rename.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return Rename::Done;
    if (errno == EEXIST)
        return Rename::NameTaken;
    // EINVAL or ENOSYS mean this kernel or file system lacks the flag, so the link fallback is
    // tried; any other error is final.
    if (errno != EINVAL && errno != ENOSYS)
        return Rename::Failed;
    // A file system without that rename: a hard link never replaces either.
    if (::link(from.c_str(), to.c_str()) == 0)
        return ::unlink(from.c_str()) == 0 ? Rename::Done : Rename::Failed;
    // EEXIST from link means the name is taken, so the caller moves on to the next aside name.
    return errno == EEXIST ? Rename::NameTaken : Rename::Failed;
}

// Moves the file to the first free aside name; that name, or empty with
// errno set.
std::string moveAside(const std::string &path)
{
    for (int n = 1; n <= kAsideNames; ++n) {
        // n = 1 gives "<path>.bad" and n = 3 gives "<path>.bad.3".
        const std::string aside = path + ".bad" + (n == 1 ? std::string() : "." + std::to_string(n));
        switch (renameWithoutReplacing(path, aside)) {
        case Rename::Done:
            return aside;
        case Rename::NameTaken:
            continue;
        case Rename::Failed:
            return {};
        }
    }
    // Every name from .bad to .bad.100 was taken; EEXIST is the reason the caller's warning then
    // reports.
    errno = EEXIST;
    return {};
}

// Line and column (both from 1, the column in bytes) of a byte offset.
void lineAndColumn(const std::string &text, size_t offset, size_t &line, size_t &column)
{
    line = 1;
    column = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
}

std::string errorText(int error)
{
    return std::strerror(error);
}

}  // namespace

ClientConfig ConfigFile::load()
{
    // Reset at each load, so a file that could not be read last time can be saved once it loads.
    m_leftAlone = false;
    const std::string name = printableName(m_path);
    auto leaveAlone = [&](const std::string &why) {
        std::fprintf(stderr,
                     "Warning: %s %s; the default settings are used, and the file is left as it is "
                     "(settings are not saved)\n",
                     name.c_str(), why.c_str());
        m_leftAlone = true;
        return ClientConfig();
    };

    struct stat info;
    if (::stat(m_path.c_str(), &info) != 0) {
        // A missing file is not damage: defaults with no warning, and since m_leftAlone stays
        // false, save creates the file.
        if (errno == ENOENT)
            return ClientConfig();
        return leaveAlone("cannot be read (" + errorText(errno) + ")");
    }
    if (S_ISDIR(info.st_mode))
        return leaveAlone("is a folder, not a settings file");
    if (!S_ISREG(info.st_mode))
        return leaveAlone("is not a regular file");
    // A file over the limit is refused before any byte is read.
    if (static_cast<uintmax_t>(info.st_size) > kMaxConfigFileBytes)
        return leaveAlone("is larger than " + std::to_string(kMaxConfigFileBytes) + " bytes");

    std::string text;
    {
        std::FILE *file = std::fopen(m_path.c_str(), "rb");
        if (!file)
            return leaveAlone("cannot be read (" + errorText(errno) + ")");
        char buffer[4096];
        size_t got = 0;
        // The size is checked only before each read, so the text can pass the limit by up to one
        // buffer; the test after fclose catches that.
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0 && text.size() <= kMaxConfigFileBytes)
            text.append(buffer, got);
        const bool failed = std::ferror(file) != 0;
        // errno is taken before fclose, which could change it.
        const int readError = errno;
        std::fclose(file);
        if (failed)
            return leaveAlone("cannot be read (" + errorText(readError) + ")");
        if (text.size() > kMaxConfigFileBytes)
            return leaveAlone("is larger than " + std::to_string(kMaxConfigFileBytes) + " bytes");
    }

    ClientConfig config;
    size_t stopOffset = 0;
    std::string damage;
    switch (ClientConfig::parse(text, config, stopOffset)) {
    case ClientConfig::Parse::Settings:
    // A blank file gives the defaults and stays in place, to be written over by save.
    case ClientConfig::Parse::Blank:
        return config;
    case ClientConfig::Parse::NotJson: {
        size_t line = 0, column = 0;
        lineAndColumn(text, stopOffset, line, column);
        damage = "is not valid JSON (parsing stopped at line " + std::to_string(line) + ", column " +
                 std::to_string(column) + ")";
        break;
    }
    case ClientConfig::Parse::NotAnObject:
        damage = "is not a JSON object";
        break;
    }
    // Only damaged files get here; moving them aside keeps what was written while save makes a new
    // file.
    const std::string aside = moveAside(m_path);
    if (aside.empty())
        return leaveAlone(damage + " and cannot be moved aside (" + errorText(errno) + ")");
    std::fprintf(stderr, "Warning: %s %s; it was moved to %s and the default settings are used\n", name.c_str(),
                 damage.c_str(), printableName(aside).c_str());
    return ClientConfig();
}

bool ConfigFile::save(const ClientConfig &config) const
{
    // Said once, when it was read.
    if (m_leftAlone)
        return false;
    const std::string name = printableName(m_path);
    struct stat info;
    if (::stat(m_path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ((info.st_mode & S_IWUSR) == 0 || ::access(m_path.c_str(), W_OK) != 0)) {
        std::fprintf(stderr, "Warning: the settings were not saved: %s is read-only\n", name.c_str());
        return false;
    }
    // Cleared so that a failure which sets no errno is reported as EIO rather than as an older
    // error.
    errno = 0;
    if (!config.save(m_path)) {
        const int error = errno != 0 ? errno : EIO;
        std::fprintf(stderr, "Warning: the settings were not saved to %s (%s)\n", name.c_str(),
                     errorText(error).c_str());
        return false;
    }
    return true;
}

}  // namespace OrvikOnline
