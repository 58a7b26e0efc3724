// The Npc natives of look, blocking, effects, drawing and life.
#include "bindings/types/npc_script_methods.h"

#include "bindings/common/script_input.h"
#include "bindings/types/member_values.h"
#include "bindings/types/npc_method_prologue.h"
#include "bindings/types/script_args.h"
#include "core/audio/sound.h"
#include "engine/core/orvik_engine.h"
#include "engine/explosion/kelvo_sprite_explosion.h"
#include "engine/level/level.h"
#include "engine/player/player.h"

#include <memory>
#include <string>

namespace OrvikOnline {

namespace {

// Dereferences the current engine without a test, so every native here needs an engine to be
// current when it runs.
OrvikEngine &engine()
{
    return *OrvikEngine::current();
}

// Filter for the grid search in testForPlayer: it keeps players only, and skips the entity whose
// address is passed as self.
bool isPlayerEntity(AbstractLevelEntity *candidate, uint64_t self)
{
    return candidate->getKind() == ENTITY_KIND_PLAYER && reinterpret_cast<uint64_t>(candidate) != self;
}

// Re-buckets a reshaped NPC in the grid of its level (the world map's for
// a level placed in one), unless it is removed or in no level.
void updateGridPlaceOf(ScriptableLevelObject *npc)
{
    if (!npc->hasFlags(ENTITY_OUTSIDE_LEVELS) && npc->getLevel() && !npc->hasFlags(ENTITY_REMOVED))
        npc->updateGridPlace();
}

// Shared body of draw and drawDefault: the drawing function is chosen at compile time. Depth
// starts at 0, so it stays 0 when the optional third number is left out.
template <void (*Draw)(ScriptableLevelObject &, DrawQueue &, const IRectangle &, double, double, double)>
int drawNative(vez_Context *C)
{
    double x = 0, y = 0, depth = 0;
    ScriptableLevelObject *npc = beginNpcMethod(C, "@vrr|r", &x, &y, &depth);
    // Nothing is drawn without a live NPC or without a script draw queue from the engine.
    DrawQueue *queue = npc ? engine().scriptDrawQueue() : nullptr;
    // Both positions must pass isScriptPosition, and depth must stay within the 1e9 limit; any
    // failing value skips the draw.
    if (!queue || !isScriptPosition(x) || !isScriptPosition(y) || !withinLimit(depth, 1e9))
        return 0;
    Draw(*npc, *queue, engine().getViewRect(), x, y, depth);
    return 0;
}

void drawWhole(ScriptableLevelObject &npc, DrawQueue &queue, const IRectangle &view, double x, double y, double depth)
{
    npc.draw(queue, view, x, y, depth);
}

void drawDefaultLook(ScriptableLevelObject &npc, DrawQueue &queue, const IRectangle &view, double x, double y,
                     double depth)
{
    npc.drawDefault(queue, view, x, y, depth);
}

} // namespace

// Clears both visibility and solidity, which show sets back together. Neither one marks a property
// changed.
int npcHide(vez_Context *C)
{
    if (ScriptableLevelObject *npc = npcThisArgument(C)) {
        npc->setVisible(false);
        npc->setSolid(false);
    }
    return 0;
}

int npcShow(vez_Context *C)
{
    if (ScriptableLevelObject *npc = npcThisArgument(C)) {
        npc->setVisible(true);
        npc->setSolid(true);
    }
    return 0;
}

// Moves the NPC by the depth offset used for thrown objects and flags that property;
// drawUnderPlayer puts the offset back to 0 and flags it the same way.
int npcDrawOverPlayer(vez_Context *C)
{
    if (ScriptableLevelObject *npc = npcThisArgument(C)) {
        npc->setDepthOffset(ScriptableLevelObject::kThrownDepthOffset);
        npc->markChanged(NETPROP_DEPTH_OFFSET);
    }
    return 0;
}

int npcDrawUnderPlayer(vez_Context *C)
{
    if (ScriptableLevelObject *npc = npcThisArgument(C)) {
        npc->setDepthOffset(0);
        npc->markChanged(NETPROP_DEPTH_OFFSET);
    }
    return 0;
}

int npcDrawAsLight(vez_Context *C)
{
    if (ScriptableLevelObject *npc = npcThisArgument(C))
        npc->setLightEnabled(true);
    return 0;
}

int npcDontBlock(vez_Context *C)
{
    if (ScriptableLevelObject *npc = npcThisArgument(C))
        npc->setSolid(false);
    return 0;
}

// Reads argument 1 straight from the stack without the loader, so a missing or non-text argument
// leaves the image as it was.
int npcSetImage(vez_Context *C)
{
    ScriptableLevelObject *npc = npcThisArgument(C);
    std::string file;
    if (npc && vez_StackSize(C) > 1 && textValue(vez_PeekStackItem(C, 1), file))
        npc->setImageName(file);
    return 0;
}

int npcSetImagePart(vez_Context *C)
{
    const char *file = nullptr;
    int64_t x = 0, y = 0, width = 0, height = 0;
    ScriptableLevelObject *npc = beginNpcMethod(C, "@vsiiii", &file, &x, &y, &width, &height);
    if (!npc)
        return 0;
    npc->setImageName(textArgument(C, 1, file));
    // Each number is clamped to 32 bits, so an x of 5000000000 becomes 2147483647 and not a
    // wrapped value.
    npc->setImagePart(clampToInt32(x), clampToInt32(y), clampToInt32(width), clampToInt32(height));
    return 0;
}

int npcDestroy(vez_Context *C)
{
    if (ScriptableLevelObject *npc = npcThisArgument(C))
        engine().removeEntity(npc);
    return 0;
}

// Same removal as destroy, but it goes through the argument loader, so a call that fails to load
// does nothing.
int npcDestroyLocal(vez_Context *C)
{
    if (ScriptableLevelObject *npc = beginNpcMethod(C, "@v"))
        engine().removeEntity(npc);
    return 0;
}

int npcPutLeaps(vez_Context *C)
{
    int64_t kind = 0;
    double x = 0, y = 0;
    ScriptableLevelObject *npc = beginNpcMethod(C, "@virr", &kind, &x, &y);
    Level *level = npc ? npc->getLevel() : nullptr;
    if (!level || !isScriptPosition(x) || !isScriptPosition(y))
        return 0;
    // The explosion is created in the NPC's own level at the given point; the kind is passed on
    // unclamped.
    engine().addEntity(std::make_unique<KelvoSpriteExplosion>(level, x, y, kind), true);
    return 0;
}

int npcSetShadowSize(vez_Context *C)
{
    int64_t size = 0;
    if (ScriptableLevelObject *npc = beginNpcMethod(C, "@vi", &size))
        npc->setShadowSize(clampToInt32(size));
    return 0;
}

int npcSetShape(vez_Context *C)
{
    int64_t kind = 0, width = 0, height = 0;
    ScriptableLevelObject *npc = beginNpcMethod(C, "@viii", &kind, &width, &height);
    if (!npc)
        return 0;
    // After a resize the NPC covers a different area, so it is re-bucketed in the grid. Otherwise
    // grid searches such as testForPlayer would still find it by its old size.
    npc->setSize(clampToInt32(width), clampToInt32(height));
    updateGridPlaceOf(npc);
    return 0;
}

int npcPlaySound(vez_Context *C)
{
    const char *file = nullptr;
    ScriptableLevelObject *npc = beginNpcMethod(C, "@vs", &file);
    if (!npc)
        return 0;
    // The sound is looked up by the hash of its file name. When no resource comes back, nothing
    // plays.
    ResourceRef<Sound> sound = engine().resources().get<Sound>(HashedString(textArgument(C, 1, file)), true);
    if (sound)
        engine().playSound(sound.get(), npc->getLevel(), npc->getX(), npc->getY());
    return 0;
}

// Width and height start at -1, which means the NPC's own size. For a 32x32 NPC, testForPlayer(10,
// 20) tests a 32x32 area at (10, 20); an explicit -1 acts the same way.
int npcTestForPlayer(vez_Context *C)
{
    double x = 0, y = 0;
    int64_t width = -1, height = -1;
    ScriptableLevelObject *npc = beginNpcMethod(C, "@vrr|ii", &x, &y, &width, &height);
    Level *level = npc ? npc->getLevel() : nullptr;
    auto *grid = level ? level->entityGrid() : nullptr;
    if (!grid || !isScriptPosition(x) || !isScriptPosition(y))
        return 0;
    const Rectangle area(x, y, width == -1 ? npc->getWidth() : clampToInt32(width),
                         height == -1 ? npc->getHeight() : clampToInt32(height));
    // Passes the NPC's address as self so that isPlayerEntity can never return the caller. The
    // first match is returned as its script object; otherwise no value.
    AbstractLevelEntity *found = grid->findFirst(area, true, isPlayerEntity, reinterpret_cast<uint64_t>(npc));
    if (!found)
        return 0;
    return pushValue(C, ScriptableLevelObject::scriptObjectOf(found));
}

int npcEnableCharacter(vez_Context *C)
{
    ScriptableLevelObject *npc = beginNpcMethod(C, "@v");
    if (!npc)
        return 0;
    npc->setCharacterMode(true);
    // Character mode fixes the size at 32x32 and makes the NPC solid. Both changes are flagged,
    // and the grid place is updated only after the resize.
    npc->setSize(32, 32);
    npc->setSolid(true);
    npc->markChanged(NETPROP_SIZE);
    npc->markChanged(NETPROP_STATUS);
    updateGridPlaceOf(npc);
    npc->setAction(ACTION_IDLE);
    // Wakes the NPC so that the engine processes it in its new idle action.
    engine().wakeEntity(npc);
    return 0;
}

int npcDraw(vez_Context *C)
{
    return drawNative<drawWhole>(C);
}

int npcDrawDefault(vez_Context *C)
{
    return drawNative<drawDefaultLook>(C);
}

} // namespace OrvikOnline
