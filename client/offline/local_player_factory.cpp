#include "client/offline/local_player_factory.h"

#include "engine/player/player.h"

namespace OrvikOnline {

std::unique_ptr<Player> makeLocalPlayer(double x, double y)
{
    return std::make_unique<Player>(nullptr, x, y);
}

bool findWorldMapStartLevel(OrvikEngine &, const std::string &, double, double, std::string &)
{
    // World maps are read by the world-map code; until the engine reads
    // them, a world map path is read as a level.
    return false;
}

}  // namespace OrvikOnline
