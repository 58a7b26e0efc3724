// The server's messages that create world content, sent by the tests' own
// game server to a joined client: levels with their layers, signs and
// NPCs; NPC classes; players and NPCs; weapons; removals; explosions.
#include "client/net/world_fixture.h"

#include "engine/level/level.h"
#include "engine/tiles/tilemap.h"

using namespace WorldFixture;
using namespace TestServer;

namespace {

// A layer of w x h tiles whose cells count up from `first`.
LayerRecord countingLayer(int8_t index, uint32_t w, uint32_t h, uint32_t first)
{
    LayerRecord layer{index, 0, 0, w, h, {}};
    // Cells go row by row, so cell (x, y) holds first + y * w + x; in the 4 x 3 layer from 100,
    // cell (1, 2) holds 100 + 2 * 4 + 1 = 109, the value the first test checks.
    for (uint32_t i = 0; i < w * h; ++i)
        layer.cells.push_back(first + i);
    return layer;
}

using WorldMessagesTest = WorldTest;

TEST_F(WorldMessagesTest, ALevelComesWithItsLayersSignsAndNpcsAndIsReplacedByTheNext)
{
    ASSERT_TRUE(join());
    // The counter starts at 0 so that each created Door, whose onCreated adds one, can be counted
    // through the global.
    run("global doorsMade = 0;");
    const Bytes door = classCode("Door", "function onCreated() { global doorsMade = doorsMade + 1; }");
    // The Door class comes in the same batch ahead of the level, so the level's Door record can be
    // made with it; Ghost has no class yet, so only one NPC is expected below.
    deliver({npcClass("Door", door),
             level(kArena, "", 0, 0, 512, 384, "tiles.png", {countingLayer(0, 4, 3, 100), countingLayer(-1, 2, 2, 7)},
                   {{32, 48, 32, 16, "Welcome"}, {64, 16, 16, 16, "Shop"}},
                   {{"Door", 96, 112, 32, 48, "door.png"}, {"Ghost", 10, 10, 16, 16, "ghost.png"}})});

    Level *arena = levelNamed(kArena);
    ASSERT_NE(arena, nullptr);
    EXPECT_EQ(arena->loadState(), LEVEL_ACTIVE);
    EXPECT_EQ(arena->getWidth(), 512);
    EXPECT_EQ(arena->getHeight(), 384);
    EXPECT_EQ(arena->tilesetImageName().text(), "tiles.png");
    ASSERT_EQ(arena->tileLayers().size(), 2u);
    Tilemap *ground = arena->getTileLayer(0);
    ASSERT_NE(ground, nullptr);
    EXPECT_EQ(ground->widthTiles(), 4);
    EXPECT_EQ(ground->heightTiles(), 3);
    TileCell cell = 0;
    ASSERT_TRUE(ground->getCell(1, 2, cell));
    EXPECT_EQ(cell, 100u + 2 * 4 + 1) << "row by row, little-endian";
    ASSERT_NE(arena->getTileLayer(-1), nullptr) << "layer numbers are signed";
    ASSERT_EQ(arena->signs().size(), 2u);
    EXPECT_EQ(arena->signs()[0]->text(), "Welcome");
    EXPECT_EQ(arena->signs()[0]->getX(), 32);
    EXPECT_EQ(arena->signs()[1]->getHeight(), 16);

    // The record of a class the client has not received makes nothing.
    std::vector<ScriptableLevelObject *> npcs = npcsIn(arena);
    ASSERT_EQ(npcs.size(), 1u);
    ScriptableLevelObject *doorNpc = npcs.front();
    EXPECT_EQ(doorNpc->npcClass()->name().text(), "Door");
    EXPECT_EQ(doorNpc->getX(), 96);
    EXPECT_EQ(doorNpc->getY(), 112);
    EXPECT_EQ(doorNpc->getWidth(), 32);
    EXPECT_EQ(doorNpc->imageName(), "door.png");
    // An NPC that comes from the level's own data is not a networked object, unlike those made by
    // addNpc with a network id.
    EXPECT_TRUE(doorNpc->fromLevelData());
    EXPECT_FALSE(doorNpc->isNetworked());
    EXPECT_EQ(global("doorsMade"), "1") << "made active at once";

    // The same level again: the rectangle stays, layer 0 is replaced, layer
    // -1 stays, and the signs and NPCs are the new message's alone.
    deliver({npcClass("Ghost", classCode("Ghost", "")),
             level(kArena, "", 0, 0, 64, 64, "tiles2.png", {countingLayer(0, 2, 2, 900)}, {{0, 0, 16, 16, "Only"}},
                   {{"Door", 16, 16, 16, 16, ""}, {"Ghost", 48, 48, 16, 16, "ghost.png"}})});
    EXPECT_EQ(arena->getWidth(), 512) << "a level that was filled keeps its rectangle";
    EXPECT_EQ(arena->tilesetImageName().text(), "tiles2.png");
    ASSERT_EQ(arena->tileLayers().size(), 2u);
    EXPECT_EQ(arena->getTileLayer(0)->widthTiles(), 2);
    ASSERT_TRUE(arena->getTileLayer(0)->getCell(0, 0, cell));
    EXPECT_EQ(cell, 900u);
    ASSERT_EQ(arena->signs().size(), 1u);
    EXPECT_EQ(arena->signs()[0]->text(), "Only");
    EXPECT_TRUE(doorNpc->hasFlags(ENTITY_REMOVED)) << "the first message's NPC went";
    npcs = npcsIn(arena);
    ASSERT_EQ(npcs.size(), 2u) << "one copy of the level's NPCs, with the class that came since";
    // Only the new Door ran onCreated, taking the counter from 1 to 2; the removed first Door adds
    // nothing more.
    EXPECT_EQ(global("doorsMade"), "2");
    // A game step also flushes removed entities, and the level must still hold exactly the two new
    // NPCs after it.
    tick();
    EXPECT_EQ(npcsIn(arena).size(), 2u);
}

TEST_F(WorldMessagesTest, PlayersAndNpcsAreMadeWithTheirPropertiesAndRemoved)
{
    ASSERT_TRUE(join());
    const Bytes chest =
        classCode("Chest", "function onCreated(gold, label) { global chestArgs = gold .. \" \" .. label; }");
    // Properties are a type byte followed by its value: 34 takes a nickname with a 16-bit length,
    // 19 takes one byte of direction.
    Bytes playerProps{34};  // nickname
    putStr16(playerProps, "Zed");
    putU8(playerProps, 19);  // direction
    putU8(playerProps, 3);
    // 47 takes an image name with an 8-bit length.
    Bytes npcProps{47};  // image
    putStr8(npcProps, "chest.png");
    // The NPC's two constructor arguments travel as serialized script values, an integer and a
    // text, which onCreated receives as gold and label; its x of -16 checks that negative
    // positions arrive unchanged.
    deliver({npcClass("Chest", chest), addPlayer(20, kArena, 100, 120, playerProps),
             addNpc(30, kArena, -16, 200, 32, 16, "Chest", {serializedInt(42), serializedText("gold")}, npcProps)});

    auto *zed = object<Player>(20);
    ASSERT_NE(zed, nullptr);
    EXPECT_EQ(zed->getKind(), ENTITY_KIND_PLAYER);
    EXPECT_EQ(zed->getLevelName().text(), kArena);
    EXPECT_EQ(zed->getX(), 100);
    EXPECT_EQ(zed->getY(), 120);
    EXPECT_EQ(zed->getNickname(), "Zed");
    EXPECT_EQ(zed->getDir(), 3);
    // The player gets the idle animation even though its properties name none.
    EXPECT_EQ(zed->getAniInstance()->spec().text(), "idle.gani");
    auto *chestNpc = object<ScriptableLevelObject>(30);
    ASSERT_NE(chestNpc, nullptr);
    EXPECT_EQ(chestNpc->getX(), -16);
    EXPECT_EQ(chestNpc->getWidth(), 32);
    EXPECT_EQ(chestNpc->imageName(), "chest.png");
    EXPECT_EQ(chestNpc->constructorArgCount(), 2u);
    EXPECT_EQ(chestNpc->getLevel(), levelNamed(kArena));

    // The arguments are looked for only after one game step, unlike the level's Door, whose
    // onCreated had run by the time its message was handled.
    tick();
    EXPECT_EQ(global("chestArgs"), "42 gold") << "the arguments reach onCreated";

    // A new object under a taken id replaces the old one.
    deliver(addNpc(20, kArena, 0, 0, 16, 16, "Chest"));
    // The old player is flagged as removed, and id 20 now finds the new NPC.
    EXPECT_TRUE(zed->hasFlags(ENTITY_REMOVED));
    ASSERT_NE(object<ScriptableLevelObject>(20), nullptr);

    // Id 31 names no object; its removal must change nothing, and the rest of the batch is still
    // handled.
    deliver({removeObject(20), removeObject(30), removeObject(31)});
    EXPECT_EQ(object(20), nullptr);
    EXPECT_EQ(object(30), nullptr);
    EXPECT_TRUE(chestNpc->hasFlags(ENTITY_REMOVED));
    tick();
    // After a step flushes the removals, the arena holds no scripted NPC, neither the chest nor
    // the one made under id 20.
    EXPECT_TRUE(npcsIn(levelNamed(kArena)).empty());
}

TEST_F(WorldMessagesTest, ObjectsWaitInALevelThatHasNotComeYet)
{
    ASSERT_TRUE(join());
    // Both objects name a level that has not been sent; the client makes it in state LEVEL_NEW to
    // hold them, and the NPC is made although its class does not exist.
    deliver({addPlayer(21, "later.nw", 40, 40), addNpc(22, "later.nw", 8, 8, 16, 16, "NoSuchClass")});
    Level *later = levelNamed("later.nw");
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->loadState(), LEVEL_NEW);
    ASSERT_NE(object<ScriptableLevelObject>(22), nullptr);
    EXPECT_EQ(object<ScriptableLevelObject>(22)->npcClass(), nullptr) << "made without the class it names";
    EXPECT_EQ(object(21)->getLevel(), later);

    // When the level's data arrives, the same Level object becomes active and keeps the waiting
    // player in its entity set.
    deliver(level("later.nw", "", 0, 0, 256, 256, "tiles.png", {countingLayer(0, 16, 16, 0)}));
    EXPECT_EQ(later->loadState(), LEVEL_ACTIVE);
    EXPECT_EQ(later->entities().count(object(21)), 1u);
}

TEST_F(WorldMessagesTest, AWarpIntoALevelNotSentYetEndsInItWhenItComes)
{
    ASSERT_TRUE(join());
    // The warp targets far.nw before it exists, so the player is left with no level; the position
    // 30, 40 is applied once far.nw arrives.
    deliver({addPlayer(23, kArena, 10, 10), warp(23, "far.nw", false, 30, 40)});
    EXPECT_EQ(object(23)->getLevel(), nullptr) << "parked under the name";
    deliver(level("far.nw", "", 0, 0, 256, 256, "tiles.png", {}));
    ASSERT_NE(object(23)->getLevel(), nullptr);
    EXPECT_EQ(object(23)->getLevel()->name().text(), "far.nw");
    EXPECT_EQ(object(23)->getX(), 30);
    EXPECT_EQ(object(23)->getY(), 40);
}

TEST_F(WorldMessagesTest, AWeaponBelongsToTheLocalPlayerOutsideEveryLevel)
{
    ASSERT_TRUE(join());
    // The Sling message is of kind 1 and makes no object; the Bow message is of kind 2 and makes
    // the object with network id 40 from the Bow class.
    deliver({npcClass("Bow", classCode("Bow", "function aim(power) { global aimed = power; }")), weapon("Sling", 1),
             weapon("Bow", 2, 40, "Bow")});
    Player *local = client->localPlayer;
    ASSERT_EQ(local->getWeaponCount(), 1) << "a weapon message of kind 1 makes no object";
    auto *bow = object<ScriptableLevelObject>(40);
    ASSERT_NE(bow, nullptr);
    EXPECT_EQ(local->getWeapon(0), bow);
    EXPECT_EQ(local->getSelectedWeapon(), 0);
    EXPECT_EQ(bow->owner(), local);
    EXPECT_EQ(bow->weaponName(), "Bow");
    EXPECT_TRUE(bow->hasFlags(ENTITY_OUTSIDE_LEVELS));
    EXPECT_EQ(bow->getLevel(), local->getLevel()) << "a held weapon is where its owner is";
    EXPECT_EQ(levelNamed(kArena)->entities().count(bow), 0u) << "and in no level's set";

    // Script events reach weapons by their index in the player's list: index 0 is the bow and sets
    // aimed to 7, while index 5 is past the single weapon, so the later value 9 is never applied.
    deliver({scriptEvent(0, 0, "aim", {serializedInt(7)}), scriptEvent(5, 0, "aim", {serializedInt(9)})});
    EXPECT_EQ(global("aimed"), "7") << "index 5 is beyond the list and finds nothing";

    // Removed by the server, it leaves the player's list.
    deliver(removeObject(40));
    EXPECT_EQ(local->getWeaponCount(), 0);
}

TEST_F(WorldMessagesTest, ExplosionsGoIntoTheirLevelAMissingOneIsMade)
{
    ASSERT_TRUE(join());
    // The bomb explosion goes into the arena; the sprite explosion names a level that was never
    // sent, which the client makes so that it can hold the burst.
    deliver({explosion(kArena, 2, 64, 64, 0xFF), spriteExplosion("unseen.nw", 32, 32, 3)});
    int blasts = 0, bursts = 0;
    for (AbstractLevelEntity *entity : levelNamed(kArena)->entities())
        blasts += entity->getKind() == ENTITY_KIND_BOMB_EXPLOSION ? 1 : 0;
    Level *unseen = levelNamed("unseen.nw");
    ASSERT_NE(unseen, nullptr);
    for (AbstractLevelEntity *entity : unseen->entities())
        bursts += entity->getKind() == ENTITY_KIND_SPRITE_EXPLOSION ? 1 : 0;
    EXPECT_EQ(blasts, 1);
    EXPECT_EQ(bursts, 1);
}

}  // namespace
