// Damage, death and respawn of the player with a connection. With local
// authority (offline) the player decides them itself; online the server
// computes damage and sends the hearts, and a hurt only pushes.
#include "engine/player/player_client_server.h"

#include "core/util/rectangle.h"
#include "engine/core/orvik_engine.h"
#include "engine/script/game_events.h"

#include <algorithm>

namespace OrvikOnline {

namespace {

const HashedString kRespawnTimer("_respawn");
const uint32_t kHeartsHash = hashString(Stats::HEARTS);
const uint32_t kFullHeartsHash = hashString(Stats::FULL_HEARTS);

}  // namespace

bool PlayerClientServer::hurt(double dx, double dy, double power)
{
    if (getAction() == ACTION_DIE)
        return true;
    // The knock-back; the player's version also throws what it carries.
    if (!Player::hurt(dx, dy, power))
        return false;
    OrvikEngine &engine = *OrvikEngine::current();
    if (!engine.hasLocalAuthority())
        return true;
    markChanged(NETPROP_HURT, true);
    const double hearts = getStatReal(kHeartsHash, 0.0);
    if (hearts > power) {
        setStatReal(kHeartsHash, std::min(getStatReal(kFullHeartsHash, 0.0), hearts - power));
        markChanged(NETPROP_HEARTS, true);
        return true;
    }
    if (hearts > 0)
        die();
    return true;
}

void PlayerClientServer::die()
{
    OrvikEngine &engine = *OrvikEngine::current();
    setStatReal(kHeartsHash, 0.0);
    markChanged(NETPROP_HEARTS, true);
    if (engine.hasGameEventHandler(GAME_EVENT_PLAYER_DIES)) {
        engine.fireGameEvent(GAME_EVENT_PLAYER_DIES, 1, &scriptObject());
        return;
    }
    // Hearts are full again at once; the player comes back when
    // "_respawn" runs out.
    setStatReal(kHeartsHash, getStatReal(kFullHeartsHash, 0.0));
    setAction(ACTION_DIE);
    setHSpeed(0);
    setVSpeed(0);
    for (int32_t id : {NETPROP_HSPEED, NETPROP_VSPEED, NETPROP_ACTION, NETPROP_HEARTS})
        markChanged(id, true);
    setTimer(kRespawnTimer, kRespawnMs);
}

bool PlayerClientServer::onWasExploded(KelvoExplosion *, const IRectangle &area)
{
    if (OrvikEngine::current()->hasLocalAuthority())
        hurtFrom(area.getX() + area.getWidth() / 2.0, area.getY() + area.getHeight() / 2.0, 1);
    return true;
}

bool PlayerClientServer::onTimer(const HashedString &name)
{
    if (name.hash() != kRespawnTimer.hash())
        return Player::onTimer(name);
    OrvikEngine &engine = *OrvikEngine::current();
    if (engine.hasGameEventHandler(GAME_EVENT_PLAYER_RESPAWN)) {
        engine.fireGameEvent(GAME_EVENT_PLAYER_RESPAWN, 1, &scriptObject());
        return true;
    }
    setAction(ACTION_IDLE);
    markChanged(NETPROP_ACTION, true);
    return true;
}

}  // namespace OrvikOnline
