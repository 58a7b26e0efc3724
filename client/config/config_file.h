// The settings file on disk ("clientConfig.json"), read at start-up and
// written back, which never loses what a person wrote in it:
//
//   - A file that is missing or blank gives the defaults; saving makes it.
//   - A file that is not valid JSON, or not a JSON object, gives the
//     defaults; it is moved aside at once to "<file>.bad" (or ".bad.2",
//     ".bad.3", ... : an older one is never replaced), and saving makes a
//     new file. One "Warning: " line names the file, where parsing stopped
//     (line and column) and where the file went.
//   - A file that exists but cannot be read (no permission, a folder, too
//     large), or a damaged one that cannot be moved aside, gives the
//     defaults and is never written over: saving does nothing (the one
//     warning at reading says so).
//   - A file its owner made read-only (or that this user cannot write) is
//     left as it is when saving, with a "Warning: " line.
//   - Saving writes a temporary file in the same folder, readable by its
//     owner only (it can hold a password), and renames it into place; a
//     save that fails is a "Warning: " line naming the file and the reason.
// Messages go to standard error.
#pragma once

#include "client/config/client_config.h"

#include <cstddef>
#include <string>

namespace OrvikOnline {

// A settings file larger than this is not one the program wrote: it is
// neither read nor written over.
inline constexpr size_t kMaxConfigFileBytes = 1u << 20;

class ConfigFile {
public:
    explicit ConfigFile(std::string path = CLIENT_CONFIG_FILE) : m_path(std::move(path)) {}

    const std::string &path() const { return m_path; }

    // The settings of the file, as above (defaults for what it lacks or
    // cannot give).
    ClientConfig load();
    // Writes every setting to the file; false when the settings were not
    // saved (with one warning line, unless reading already said so).
    bool save(const ClientConfig &config) const;
    // Whether saving leaves the file alone (it could not be read).
    bool leftAlone() const { return m_leftAlone; }

private:
    std::string m_path;
    bool m_leftAlone = false;
};

}  // namespace OrvikOnline
