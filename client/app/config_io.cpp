// The application object's settings file: read once at start-up, written
// back whole (every key, in file order) when the settings are to be kept.
// A file that could not be read is never written over (config_file.h).
#include "client/app/orvik_client.h"

namespace OrvikOnline {

void OrvikClient::loadConfig(const std::string &path)
{
    m_configFile = ConfigFile(path);
    m_config = m_configFile.load();
}

bool OrvikClient::saveConfig(const std::string &path) const
{
    // The file read at start-up keeps what was learned of it then.
    if (path == m_configFile.path())
        return m_configFile.save(m_config);
    return ConfigFile(path).save(m_config);
}

}  // namespace OrvikOnline
