// The application object's settings file: read once at start-up, written
// back whole (every key, in file order) when the settings are to be kept.
#include "client/app/orvik_client.h"

namespace OrvikOnline {

void OrvikClient::loadConfig(const std::string &path)
{
    m_config = ClientConfig::load(path);
}

bool OrvikClient::saveConfig(const std::string &path) const
{
    return m_config.save(path);
}

}  // namespace OrvikOnline
