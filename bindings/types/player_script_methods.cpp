// The 23 natives of the "Player" type.
#include "bindings/common/script_input.h"
#include "bindings/framework/level_object_method.h"
#include "bindings/messages/script_messages.h"
#include "bindings/types/level_object_types.h"
#include "bindings/types/member_values.h"
#include "bindings/types/player_script_type.h"
#include "bindings/types/script_args.h"
#include "engine/core/orvik_engine.h"
#include "engine/level/level.h"
#include "engine/level/sign.h"
#include "engine/npc/scriptable_level_object.h"
#include "engine/player/player.h"
#include "engine/script/game_events.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace OrvikOnline {

namespace {

// Dereferences the current engine without a check, so every native that calls this assumes an
// engine is running.
OrvikEngine &engine()
{
    return *OrvikEngine::current();
}

// Tiles that stop a player reading a sign from further away (the blocking
// mask of player actions).
constexpr uint32_t kSignTileMask = 2086;
// The timer of a dead player's respawn.
const HashedString kRespawnTimer("_respawn");

// Gives null unless the value's native object is exactly a Player. The void pointer is cast to
// AdvancedLevelObject first and only then to Player, so the cast to Player makes the
// base-to-derived adjustment from the type the native is held as.
Player *playerOfScriptValue(const vez_Variable &value)
{
    void *native = nativeOfExactType(value, &PlayerScriptInterface);
    return native ? static_cast<Player *>(static_cast<AdvancedLevelObject *>(native)) : nullptr;
}

// Fix-up and format; `this` must be exactly a "Player".
template <typename... Out>
Player *beginPlayerMethod(vez_Context *C, const char *format, Out... outs)
{
    vez_Variable self;
    // If loading fails, the native returns 0 and pushes nothing. The outs must follow the format's
    // items after self, in order.
    if (!loadMethodArgs(C, format, &self, outs...))
        return nullptr;
    return playerOfScriptValue(self);
}

// Seconds as timer milliseconds (truncated), held within what a timer
// holds; none for a value that is not finite.
bool secondsToMs(double seconds, int32_t &ms)
{
    // A NaN or an infinity is refused, and the caller then skips its action. For example, 1.5 s
    // gives 1500, -2 s clamps to 0, and 3e6 s (3e9 ms) clamps to INT32_MAX.
    if (!std::isfinite(seconds))
        return false;
    ms = static_cast<int32_t>(std::clamp(seconds * 1000.0, 0.0, double(INT32_MAX)));
    return true;
}

int pushScriptSelf(vez_Context *C, ScriptableLevelObject *npc)
{
    // A null object pushes nothing and returns 0, so the script gets no result at all rather than
    // a null value.
    return npc ? pushValue(C, npc->scriptSelf()) : 0;
}

// A native of one player operation without arguments or result.
template <void (Player::*Operation)()>
int simpleNative(vez_Context *C)
{
    // The operation runs only when self is a Player. The native pushes nothing either way.
    if (Player *player = beginPlayerMethod(C, "@v"))
        (player->*Operation)();
    return 0;
}

// One that gives a bool.
template <bool (*Operation)(Player &)>
int boolNative(vez_Context *C)
{
    Player *player = beginPlayerMethod(C, "@v");
    return player ? pushBool(C, Operation(*player)) : 0;
}

bool jumpOf(Player &player)
{
    return player.jump();
}
bool frozenOf(Player &player)
{
    return player.isFrozen();
}
bool pushAheadOf(Player &player)
{
    return player.pushObjectAhead();
}

bool isOtherPlayer(AbstractLevelEntity *candidate, uint64_t self)
{
    // The caller's own address comes in as the filter's integer context, so the calling player is
    // left out of its own hit list.
    return candidate->getKind() == ENTITY_KIND_PLAYER && reinterpret_cast<uint64_t>(candidate) != self;
}

bool isSign(StaticLevelEntity *candidate, uint64_t)
{
    return candidate->getStaticKind() == STATIC_KIND_SIGN;
}

} // namespace

int playerAddWeapon(vez_Context *C)
{
    const char *name = nullptr;
    Player *player = beginPlayerMethod(C, "@vs", &name);
    // Stack item 1 is the name argument. A string's own bytes are used, and the loader's text is
    // used only when the argument is not a string.
    return player ? pushScriptSelf(C, player->addWeaponByClass(HashedString(textArgument(C, 1, name)))) : 0;
}

int playerHasWeapon(vez_Context *C)
{
    const char *name = nullptr;
    Player *player = beginPlayerMethod(C, "@vs", &name);
    return player ? pushBool(C, player->hasWeapon(HashedString(textArgument(C, 1, name)))) : 0;
}

int playerGetWeapon(vez_Context *C)
{
    int64_t index = 0;
    Player *player = beginPlayerMethod(C, "@vi", &index);
    // An index below 0 or above INT32_MAX pushes nothing instead of being cut down into range.
    if (!player || index < 0 || index > INT32_MAX)
        return 0;
    return pushScriptSelf(C, player->getWeapon(static_cast<int32_t>(index)));
}

int playerFireSelectedWeapon(vez_Context *C)
{
    return simpleNative<&Player::fireSelectedWeapon>(C);
}

int playerGrab(vez_Context *C)
{
    Player *player = beginPlayerMethod(C, "@v");
    if (player)
        player->grab();
    return 0;
}

int playerSlay(vez_Context *C)
{
    return simpleNative<&Player::slay>(C);
}

int playerPull(vez_Context *C)
{
    return simpleNative<&Player::pull>(C);
}

int playerStand(vez_Context *C)
{
    return simpleNative<&Player::stand>(C);
}

int playerJump(vez_Context *C)
{
    return boolNative<jumpOf>(C);
}

int playerFrozen(vez_Context *C)
{
    return boolNative<frozenOf>(C);
}

int playerThrowCarry(vez_Context *C)
{
    Player *player = beginPlayerMethod(C, "@v");
    // Nothing is thrown when nothing is carried. The throw starts at the carried object's position
    // and goes in the direction the player faces.
    if (player && player->carried())
        player->throwCarriedFrom(player->carried()->getX(), player->carried()->getY(), player->getDir());
    return 0;
}

int playerFreeze(vez_Context *C)
{
    double seconds = 0;
    int32_t ms = 0;
    Player *player = beginPlayerMethod(C, "@vr", &seconds);
    if (!player || !secondsToMs(seconds, ms))
        return 0;
    // Both speeds are zeroed before the freeze, so the player does not keep its motion. A
    // non-finite duration returns earlier and leaves the speeds as they were.
    player->setHSpeed(0);
    player->setVSpeed(0);
    player->freeze(static_cast<uint32_t>(ms));
    return 0;
}

int playerHitPlayers(vez_Context *C)
{
    double power = 0, x = 0, y = 0;
    int64_t width = 16, height = 16;
    // Width and height start at 16 and keep that value when the loader does not write them.
    Player *player = beginPlayerMethod(C, "@vrrr|ii", &power, &x, &y, &width, &height);
    Level *level = player ? player->getLevel() : nullptr;
    auto *grid = level ? level->entityGrid() : nullptr;
    // Nothing happens if the player, its level or the entity grid is missing, or if power or
    // either coordinate is not a usable number.
    if (!grid || !std::isfinite(power) || !isScriptPosition(x) || !isScriptPosition(y))
        return 0;
    const Rectangle area(x, y, clampToInt32(width), clampToInt32(height));
    std::vector<AbstractLevelEntity *> hit;
    // The filter keeps only entities of the player kind other than the caller.
    grid->queryIntoList(area, true, hit, isOtherPlayer, reinterpret_cast<uint64_t>(player));
    for (AbstractLevelEntity *other : hit) {
        Rectangle overlap;
        // Each hit receives the overlap of the two players' own rectangles, not the queried area,
        // along with the hitting player and the power.
        intersectRectangles(*player, *other, overlap);
        other->onWasHit(overlap, player, power);
    }
    return 0;
}

int playerTestForSlay(vez_Context *C)
{
    double x = 0, y = 0;
    int64_t width = 0, height = 0;
    Player *player = beginPlayerMethod(C, "@vrrii", &x, &y, &width, &height);
    if (!player)
        return 0;
    Rectangle slash;
    // The result is true only while the action is ACTION_SLICE, a slash rectangle is given, and
    // that rectangle overlaps the area from the arguments.
    const bool slays = player->getAction() == ACTION_SLICE && player->getSlashRect(slash) &&
                       rectanglesOverlap(slash, Rectangle(x, y, clampToInt32(width), clampToInt32(height)));
    return pushBool(C, slays);
}

int playerSetFlag(vez_Context *C)
{
    const char *loaded = nullptr;
    Player *player = beginPlayerMethod(C, "@vs", &loaded);
    if (!player)
        return 0;
    const std::string name = textArgument(C, 1, loaded);
    // The flag key is the hash of the full name bytes, NULs included. The name itself is passed
    // along with the key.
    player->setFlag(hashBytes(name.data(), name.size()), name);
    return 0;
}

int playerUnsetFlag(vez_Context *C)
{
    const char *loaded = nullptr;
    Player *player = beginPlayerMethod(C, "@vs", &loaded);
    if (!player)
        return 0;
    const std::string name = textArgument(C, 1, loaded);
    player->unsetFlag(hashBytes(name.data(), name.size()));
    return 0;
}

int playerFlagSet(vez_Context *C)
{
    vez_Variable name = vez_MakeNull();
    Player *player = beginPlayerMethod(C, "@vv", &name);
    // Only a string value is looked up, by the hash that string already carries. Any other kind of
    // value pushes nothing.
    if (!player || name.type != VT_STRING)
        return 0;
    return pushBool(C, player->isFlagSet(name.u.s->hash));
}

int playerSetRespawn(vez_Context *C)
{
    double seconds = 0;
    int32_t ms = 0;
    Player *player = beginPlayerMethod(C, "@vr", &seconds);
    if (player && secondsToMs(seconds, ms))
        player->setTimer(kRespawnTimer, ms);
    return 0;
}

int playerLoadFromFile(vez_Context *C)
{
    if (Player *player = beginPlayerMethod(C, "@v"))
        player->loadFromFile(std::string());
    return 0;
}

int playerSaveToFile(vez_Context *C)
{
    if (Player *player = beginPlayerMethod(C, "@v"))
        player->saveToFile(std::string());
    return 0;
}

int playerDropItem(vez_Context *C)
{
    const char *loaded = nullptr;
    Player *player = beginPlayerMethod(C, "@vs", &loaded);
    if (!player)
        return 0;
    const std::string item = textArgument(C, 1, loaded);
    // With local authority, the drop goes to the game's event handler as (player object, item
    // name). Without it, the drop is sent as a message instead.
    if (engine().hasLocalAuthority()) {
        // The game's own rule decides what a dropped item becomes.
        if (!engine().hasGameEventHandler(GAME_EVENT_PLAYER_DROP_ITEM))
            return 0;
        vez_Variable name = vez_MakeNull();
        vez_MakeStringBuf(C, &name, item.data(), static_cast<int>(item.size()));
        const vez_Variable argv[2] = {player->scriptObject(), name};
        engine().fireGameEvent(GAME_EVENT_PLAYER_DROP_ITEM, 2, argv);
        // The name string made for the event is released as soon as the event has fired.
        vez_ReleaseValue(C, &name);
        return 0;
    }
    std::unique_ptr<ByteBuffer> message;
    const ScriptMessageResult result = buildDropItemMessage(player->getDir(), item, message);
    // A message that cannot be built is reported on standard output, and nothing is sent.
    if (result != ScriptMessageResult::Built) {
        std::printf("DROP ITEM NOT SENT: %s\n", describeScriptMessageResult(result));
        return 0;
    }
    player->sendPacket(*message, false);
    return 0;
}

int playerPushNearObject(vez_Context *C)
{
    return boolNative<pushAheadOf>(C);
}

int playerTestForSigns(vez_Context *C)
{
    double x = 0, y = 0;
    Player *player = beginPlayerMethod(C, "@vrr", &x, &y);
    Level *level = player ? player->getLevel() : nullptr;
    if (!level)
        return 0;
    // A position out of range answers false. A self that is not a player, or a player without a
    // level, pushes nothing at all.
    if (!isScriptPosition(x) || !isScriptPosition(y))
        return pushBool(C, false);
    CollisionQuery query;
    query.layer = player->layer();
    // The query covers an area the size of the player placed at (x, y), on the player's layer.
    query.area = Rectangle(x, y, player->getWidth(), player->getHeight());
    const bool blocked = level->findEntityInRect(query, blocksMoverFilter, reinterpret_cast<uint64_t>(player)) ||
                         level->testTileCollision(query, kSignTileMask);
    // A sign is searched for only when an entity or a masked tile blocks that area. The first sign
    // found in the static grid is the one used.
    StaticLevelEntity *found = blocked ? level->staticGrid().findFirst(query.area, true, isSign, 0) : nullptr;
    // A sign is read from below: its bottom edge at or above the player.
    if (!found || found->getY() + found->getHeight() > player->getY())
        return pushBool(C, false);
    // The sign's text is shown for the player, and the method answers true.
    engine().showSignText(player, -1, static_cast<Sign *>(found)->text());
    return pushBool(C, true);
}

} // namespace OrvikOnline
