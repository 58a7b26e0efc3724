// A movable object for fuzz targets: 16 x 16, an NPC with its own gani
// playback and client table, drawing nothing and doing nothing of its own
// on a tick. Made while an engine is current.
#pragma once

#include "core/ani/ani_instance.h"
#include "engine/core/orvik_engine.h"
#include "engine/movable/advanced_level_object.h"
#include "engine/tables/user_table.h"

namespace fuzz_mover {

using namespace OrvikOnline;

class FuzzMover : public AdvancedLevelObject {
public:
    FuzzMover(Level *level, double x, double y)
        : AdvancedLevelObject(level, x, y, 16, 16), m_ani(OrvikEngine::current()->resources()),
          m_table(OrvikEngine::current()->scriptEngine(), nullptr)
    {
    }
    AniInstance *getAniInstance() override { return &m_ani; }
    UserTable *getClientTable() override { return &m_table; }
    int32_t getKind() const override { return ENTITY_KIND_NPC; }
    void draw(DrawQueue &, const IRectangle &, double, double, double) override {}
    bool update(double) override { return false; }

private:
    AniInstance m_ani;
    UserTable m_table;
};

}  // namespace fuzz_mover
