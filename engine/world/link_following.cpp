/*
 * Probes the mover's rectangle, shifted ahead, against its level's static grid for a level link
 * and warps it to the link's destination through OrvikEngine::warpEntity; ENTITY_WARPED blocks a
 * second warp until a probe finds no link.
 */
#include "engine/world/link_following.h"

#include "engine/core/orvik_engine.h"
#include "engine/entity/abstract_level_entity.h"
#include "engine/level/level.h"
#include "engine/level/level_link.h"

namespace OrvikOnline {

LinkStep followLevelLink(OrvikEngine &engine, AbstractLevelEntity &mover, double aheadX, double aheadY)
{
    Level *level = mover.getLevel();
    if (!engine.hasLocalAuthority() || !level)
        return LinkStep::NotOurs;
    const Rectangle probe(mover.getX() + aheadX, mover.getY() + aheadY, mover.getWidth(), mover.getHeight());
    auto *link = static_cast<LevelLink *>(level->staticGrid().findFirst(probe, true, isLevelLinkFilter, 0));
    if (!link) {
        mover.clearFlags(ENTITY_WARPED);
        return LinkStep::NoLink;
    }
    // The flag was set by the previous warp, since keepIfClose is passed false, so a mover landing
    // on a link stays there.
    if (mover.hasFlags(ENTITY_WARPED))
        return LinkStep::StillOnLink;
    // The destination is read before the warp moves the mover.
    const HashedString target = link->targetLevel();
    const double x = link->getDestX(mover);
    const double y = link->getDestY(mover);
    return engine.warpEntity(&mover, target, x, y, false) ? LinkStep::Warped : LinkStep::WarpRefused;
}

}  // namespace OrvikOnline
