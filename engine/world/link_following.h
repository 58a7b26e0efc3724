// Taking level links: a mover that moved onto a link is warped to the
// link's destination, once. The warp sets ENTITY_WARPED, and the flag is
// cleared only when the mover stands on no link, so a mover arriving on a
// link is not sent back until it has stepped off every link.
#pragma once

#include <cstdint>

namespace OrvikOnline {

class AbstractLevelEntity;
class OrvikEngine;

enum class LinkStep : int32_t {
    NotOurs,      // no local authority, or the mover is in no level: the server decides
    NoLink,       // no link under the probe; the warped flag was cleared
    StillOnLink,  // on a link while the warped flag is set: nothing done
    Warped,       // sent to the link's destination
    WarpRefused,  // the destination refused the mover (a failed level)
};

// Probes the mover's rectangle moved by (aheadX, aheadY) pixels for a link
// of its level (the local player probes 1 pixel ahead in its direction of
// motion, NPCs following links 8 pixels) and takes it.
LinkStep followLevelLink(OrvikEngine &engine, AbstractLevelEntity &mover, double aheadX, double aheadY);

}  // namespace OrvikOnline
