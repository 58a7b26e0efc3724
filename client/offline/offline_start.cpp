// OrvikClient::startOffline: the offline game of a level or world map file,
// with the client as its own authority.
#include "client/offline/offline_start.h"

#include "client/app/orvik_client.h"
#include "client/offline/local_player_factory.h"
#include "core/util/key_constants.h"
#include "engine/level/level.h"
#include "engine/player/player.h"

#include <cstdio>

namespace OrvikOnline {

std::string fileNamePart(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderPart(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

bool isWorldMapPath(const std::string &path)
{
    const std::string name = fileNamePart(path);
    const size_t dot = name.find_last_of('.');
    return dot != std::string::npos && name.compare(dot, std::string::npos, ".gmap") == 0;
}

void OrvikClient::startOffline(const std::string &path, double x, double y)
{
    // 1. The level to load: the world map's level under the start, else
    // the file itself.
    std::string name = fileNamePart(path);
    std::string loadPath = path;
    if (isWorldMapPath(path)) {
        name = path;
        std::string levelName;
        if (findWorldMapStartLevel(*this, path, x, y, levelName)) {
            name = levelName;
            loadPath.clear();  // found through the search folders
        }
    }

    // 2. Where the game's files are found. Folders of earlier games stay.
    resources().setBaseDirectory("./");
    resources().addSearchFolder(".");
    resources().scanFolderTree(folderPart(path));
    resources().scanFolderTree("./world");

    // 3. From now on this client is the authority of its game.
    setOffline();

    // 4. and 5. The local player, then the offline start script, which can
    // already reach the player (not yet in a level).
    std::unique_ptr<Player> player = makeLocalPlayer(x, y);
    localPlayer = player.get();
    if (runScriptFile(kOfflineScript) < 0)
        std::fprintf(stderr, "Warning: the offline start script %s did not run\n", kOfflineScript);

    // 6. The level, with its NPCs created.
    Level *level = getLevel(HashedString(name), loadPath, true);

    // 7. The player's start state.
    player->setLevel(level);
    player->setNetworkId(kOfflinePlayerNetworkId);
    player->setNickname(m_config.nickname);
    player->setStatusFlags(PLAYER_STATUS_LOCAL);
    player->setTimer(HS_HIDE_NICK, Player::kHideNickTimerMs);
    AniInstance &ani = *player->getAniInstance();
    ani.setAni(HashedString("idle.gani"));
    player->setHeadImage(HashedString("head1.gif"));
    ani.setAttribute(HS_SWORD, HashedString("sword1.gif"));
    ani.setAttribute(HS_SHIELD, HashedString("shield1.gif"));
    ani.setAttribute(HS_BODY, HashedString("body1.png"));
    player->setStatInt(hashString("fullHearts"), 4);
    player->setStatReal(hashString("hearts"), 4.0);
    player->setStatInt(hashString("swordPower"), 1);
    player->setStatInt(hashString("shieldPower"), 1);
    player->setStatInt(hashString("glovePower"), 2);

    // 8. Active from the game screen's first tick.
    if (!addEntity(std::move(player), true)) {
        std::fprintf(stderr, "Error: the local player cannot be registered\n");
        localPlayer = nullptr;
    }

    // 9.
    setCurrentScreen(&OrvikClient::gameScreen);
}

}  // namespace OrvikOnline
