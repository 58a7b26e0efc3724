/*
 * Supplies the two engine-side steps of an offline start: a player entity with a null connection,
 * and a world map's start level, which is queued for loading and named.
 */
#include "client/offline/local_player_factory.h"

#include "client/offline/offline_start.h"
#include "engine/core/orvik_engine.h"
#include "engine/level/level.h"
#include "engine/player/player_client.h"
#include "engine/world/overworld.h"

namespace OrvikOnline {

std::unique_ptr<Player> makeLocalPlayer(double x, double y)
{
    // Offline: no connection, so nothing the player sends leaves.
    return std::make_unique<PlayerClient>(nullptr, x, y);
}

bool findWorldMapStartLevel(OrvikEngine &engine, const std::string &path, double x, double y,
                            std::string &levelName)
{
    Overworld *world = engine.getOverworld(HashedString(fileNamePart(path)), path);
    if (!world)
        return false;
    // A one-pixel rectangle at the start selects the levels covering that point; each is queued,
    // and the first is named.
    const std::vector<Level *> levels = world->levelsIn(Rectangle(x, y, 1, 1));
    for (Level *level : levels)
        engine.requestLevelLoad(level);
    if (levels.empty())
        return false;
    levelName = levels.front()->name().text();
    return true;
}

} // namespace OrvikOnline
