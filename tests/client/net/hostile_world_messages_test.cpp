// What a hostile game server may send the world and object handlers: sizes
// that would wrap or allocate without bound, ids that are taken or are the
// local player's, messages cut short anywhere, lengths past the end,
// property ids an object does not have, and bytes that are no serialized
// value. Nothing of such a message is applied, one warning line names it,
// and the world goes on.
#include "client/net/world_fixture.h"

#include "client/net/level_message.h"
#include "client/net/world_support.h"
#include "engine/classes/npc_class_registry.h"
#include "engine/level/level.h"
#include "engine/tiles/tilemap.h"

using namespace WorldFixture;
using namespace TestServer;

namespace {

class HostileWorldTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        ASSERT_TRUE(join({addPlayer(20, kArena, 100, 100), addNpc(30, kArena, 200, 200, 16, 16, "")}));
        tick();
    }

    // Handles the message with standard error captured; what was printed.
    std::string handleCapturing(const Bytes &message)
    {
        testing::internal::CaptureStderr();
        handle(message);
        return testing::internal::GetCapturedStderr();
    }
};

// A level message up to its first layer's cells.
Bytes levelWithLayer(uint32_t levelWidth, uint32_t layerWidth, uint32_t layerHeight)
{
    Bytes m{4};
    putStr8(m, "arena.nw");
    putStr8(m, "");
    for (uint32_t v : {0u, 0u, levelWidth, 256u})
        putU24(m, v);
    putStr8(m, "tiles.png");
    putU8(m, 1);
    putU8(m, 0);
    for (uint32_t v : {0u, 0u, layerWidth, layerHeight})
        putU24(m, v);
    return m;
}

TEST_F(HostileWorldTest, LevelSizesAndCountsAreCheckedBeforeAnythingIsMade)
{
    Bytes manySigns = level(kArena, "", 0, 0, 256, 256, "tiles.png", {});
    manySigns.resize(manySigns.size() - 4);  // both counts
    putU16(manySigns, 65535);
    Bytes manyNpcs = level(kArena, "", 0, 0, 256, 256, "tiles.png", {});
    manyNpcs.resize(manyNpcs.size() - 2);
    putU16(manyNpcs, 1000);
    putBytes(manyNpcs, "0123456789");
    Bytes cutNpc = level(kArena, "", 0, 0, 256, 256, "tiles.png", {}, {}, {{"Door", 0, 0, 16, 16, "door.png"}});
    cutNpc.resize(cutNpc.size() - 3);
    Bytes shortCells = levelWithLayer(256, 1024, 1024);
    shortCells.resize(shortCells.size() + 100);

    const struct {
        const char *what;
        Bytes message;
    } cases[] = {
        {"a 65536 x 65536 layer, whose cell bytes wrap to 0 in 32 bits", levelWithLayer(256, 65536, 65536)},
        {"a 16777215-wide layer", levelWithLayer(256, 16777215, 1)},
        {"a layer whose cells are not in the message", shortCells},
        {"a level wider than any level", levelWithLayer(Level::kMaxSize + 1, 1, 1)},
        {"65535 signs announced, none sent", manySigns},
        {"1000 NPCs announced, ten bytes sent", manyNpcs},
        {"an NPC record cut short", cutNpc},
    };
    Level *arena = levelNamed(kArena);
    ASSERT_NE(arena, nullptr);
    for (const auto &c : cases) {
        const std::string err = handleCapturing(c.message);
        EXPECT_NE(err.find("Warning: LEVEL message:"), std::string::npos) << c.what << "\n" << err;
        EXPECT_EQ(arena->loadState(), LEVEL_NEW) << c.what;
        EXPECT_TRUE(arena->tileLayers().empty()) << c.what;
        EXPECT_TRUE(arena->signs().empty()) << c.what;
        EXPECT_EQ(arena->getWidth(), Level::kDefaultSize) << c.what;
    }

    // Levels of the largest size are taken until their areas together would
    // pass what one server may make.
    int accepted = 0;
    for (int i = 0; i < 20; ++i) {
        const std::string err = handleCapturing(
            level("big" + std::to_string(i) + ".nw", "", 0, 0, Level::kMaxSize, Level::kMaxSize, "t.png", {}));
        if (err.find("larger than") != std::string::npos)
            break;
        ++accepted;
    }
    EXPECT_GE(accepted, 14);
    EXPECT_LT(accepted, 20);
    EXPECT_LE(client->levelArea(), uint64_t(1) << 32);

    // The largest layer a level may have is taken.
    Bytes largest = levelWithLayer(256, Level::kMaxTiles, Level::kMaxTiles);
    largest.resize(largest.size() + size_t(Level::kMaxTiles) * Level::kMaxTiles * 4);
    putU16(largest, 0);
    putU16(largest, 0);
    handle(largest);
    ASSERT_NE(arena->getTileLayer(0), nullptr);
    EXPECT_EQ(arena->getTileLayer(0)->widthTiles(), Level::kMaxTiles);
}

TEST_F(HostileWorldTest, ATakenIdHoldsOneObjectAndTheLocalPlayerIsNeverReplaced)
{
    auto *first = object<Player>(20);
    deliver({addPlayer(20, kArena, 10, 10), addNpc(30, kArena, 20, 20, 16, 16, "")});
    EXPECT_TRUE(first->hasFlags(ENTITY_REMOVED));
    tick();
    int players = 0;
    for (AbstractLevelEntity *entity : levelNamed(kArena)->entities())
        players += entity->getKind() == ENTITY_KIND_PLAYER && entity != client->localPlayer ? 1 : 0;
    EXPECT_EQ(players, 1) << "no ghost of the first player stays in the level";
    EXPECT_EQ(object(20)->getX(), 10);

    Player *local = client->localPlayer;
    for (const Bytes &message : {addPlayer(kLocalId, kArena, 0, 0), addNpc(kLocalId, kArena, 0, 0, 16, 16, ""),
                                 weapon("Bow", 2, kLocalId, "Bow"), removeObject(kLocalId)}) {
        const std::string err = handleCapturing(message);
        EXPECT_NE(err.find("local player"), std::string::npos) << err;
    }
    tick();
    EXPECT_EQ(client->localPlayer, local);
    EXPECT_EQ(object(kLocalId), local);
    EXPECT_FALSE(local->hasFlags(ENTITY_REMOVED));
    EXPECT_EQ(local->getWeaponCount(), 0);

    // An id no object could be found by again makes none.
    const size_t before = client->entityCount();
    EXPECT_NE(handleCapturing(addPlayer(0, kArena, 0, 0)).find("id 0"), std::string::npos);
    EXPECT_EQ(client->entityCount(), before);
}

TEST_F(HostileWorldTest, MessagesCutAnywhereMakeNothingHalfRead)
{
    const Bytes chest = classCode("Chest", "function onCreated() { global chests = chests $ \"c\"; }");
    run("global chests = \"\";");
    const std::vector<Bytes> messages = {
        npcClass("Chest", chest, {0, 0, 16, 16}),
        level("cut.nw", "", 0, 0, 256, 256, "t.png", {{0, 0, 0, 2, 2, {1, 2, 3, 4}}}, {{0, 0, 16, 16, "sign"}},
              {{"Chest", 0, 0, 16, 16, "c.png"}}),
        addPlayer(60, kArena, 5, 5),
        addNpc(61, kArena, 5, 5, 16, 16, "Chest", {serializedInt(1)}),
        weapon("Bow", 2, 62, "Chest"),
        removeObject(20),
        explosion(kArena, 1, 10, 10, 0xFF),
        spriteExplosion(kArena, 10, 10, 2),
        playerMove(20, 1, 2, 3, 4, 1),
        lift(20, 30),
        npcMove(30, 1, 1, 1),
        warp(20, kArena, false, 3, 3),
        scriptEvent(-1, 30, "f", {serializedInt(1)}),
        playSound(20, "s.wav"),
        flagList({"a", "b"}),
        flag(true, "c"),
        objectTableValue(30, "k", serializedInt(3)),
        npcVariable(30, "v", serializedInt(3)),
        serverTableValue("k", serializedInt(3)),
    };
    for (const Bytes &message : messages) {
        for (size_t length = 1; length < message.size(); ++length) {
            SCOPED_TRACE(testing::Message() << "type " << int(message[0]) << " cut to " << length);
            const size_t entities = client->entityCount();
            testing::internal::CaptureStderr();
            handle(Bytes(message.begin(), message.begin() + length));
            testing::internal::GetCapturedStderr();
            EXPECT_EQ(client->entityCount(), entities) << "nothing is made from a message cut short";
            EXPECT_EQ(object(20)->getX(), 100);
            EXPECT_FALSE(object(20)->hasFlags(ENTITY_REMOVED));
        }
    }
    EXPECT_EQ(client->getNpcClass(HashedString("Chest")), nullptr);
    EXPECT_EQ(levelNamed("cut.nw"), nullptr) << "not even an empty level";
    EXPECT_FALSE(client->localPlayer->isFlagSet(hashString("c")));
    tick();
    EXPECT_EQ(global("chests"), "");
}

TEST_F(HostileWorldTest, PropertyListsStopAtAForeignIdOrAValueCutShort)
{
    // x, then a player's nickname, which an NPC has not: x is applied,
    // nothing after it.
    Bytes foreign{1, 0x40, 0, 0, 34, 1, 0, 'n', 2, 0x40, 0, 0};
    EXPECT_NE(handleCapturing(objectProps(30, foreign)).find("property 34"), std::string::npos);
    EXPECT_EQ(object(30)->getX(), 64);
    EXPECT_EQ(object(30)->getY(), 200);

    // A nickname whose length runs past the end is dropped whole.
    Bytes cut{19, 2, 34, 9, 0, 'Z', 'e', 'd'};
    EXPECT_NE(handleCapturing(objectProps(20, cut)).find("cut short"), std::string::npos);
    EXPECT_EQ(object<Player>(20)->getDir(), 2);
    EXPECT_EQ(object<Player>(20)->getNickname(), "");
}

TEST_F(HostileWorldTest, LengthsPastTheEndAndBytesThatAreNoValueApplyNothing)
{
    run("global heard = \"\";");
    deliver({npcClass("Ear", classCode("Ear", "function hear(a) { global heard = heard $ a; }")),
             addNpc(31, kArena, 0, 0, 16, 16, "Ear")});

    // An argument whose u24 length runs past the end.
    Bytes pastEnd = scriptEvent(-1, 31, "hear", {serializedInt(1)});
    pastEnd[pastEnd.size() - serializedInt(1).size() - 3] = 0xFF;
    EXPECT_NE(handleCapturing(pastEnd).find("Warning: SCRIPT_EVENT"), std::string::npos);
    // An argument that is no serialized value.
    EXPECT_NE(handleCapturing(scriptEvent(-1, 31, "hear", {{0xEE, 0xEE}})).find("not a serialized value"),
              std::string::npos);
    EXPECT_EQ(global("heard"), "");
    handle(scriptEvent(-1, 31, "hear", {serializedText("ok")}));
    EXPECT_EQ(global("heard"), "ok");

    const size_t before = client->entityCount();
    EXPECT_NE(handleCapturing(addNpc(32, kArena, 0, 0, 16, 16, "Ear", {{0xEE}})).find("not a serialized value"),
              std::string::npos);
    EXPECT_EQ(client->entityCount(), before);

    // Values that are not values store nothing.
    handleCapturing(npcVariable(31, "mood", {0xEE, 0x01}));
    handleCapturing(serverTableValue("weather", {0xEE}));
    vez_Context *C = client->scriptEngine();
    vez_Variable key = vez_MakeNull();
    vez_MakeStringBuf(C, &key, "weather", 7);
    ScriptValue heldKey = ScriptValue::adopt(C, key);
    EXPECT_EQ(client->serverTable().get(C, key).type, VT_NULL);

    // Byte code that does not verify makes a class without a client side.
    Bytes damaged = classCode("Bad", "function f() {}");
    for (size_t i = 20; i < damaged.size(); i += 5)
        damaged[i] = 0xFF;
    EXPECT_NE(handleCapturing(npcClass("Bad", damaged)).find("does not load"), std::string::npos);
    NpcClass *bad = client->getNpcClass(HashedString("Bad"));
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(bad->clientClass().type, VT_NULL);
}

TEST_F(HostileWorldTest, TheClassCapCountsTheClassesHeldNotThoseReplaced)
{
    const auto classNamed = [&](const std::string &name) { return client->getNpcClass(HashedString(name)); };
    handle(npcClass("Same", {}));
    NpcClass *first = classNamed("Same");
    ASSERT_NE(first, nullptr);
    deliver(addNpc(40, kArena, 0, 0, 16, 16, "Same"));
    ASSERT_EQ(object<ScriptableLevelObject>(40)->npcClass(), first);

    // One class sent more often than the cap: each copy replaces the last.
    for (size_t i = 0; i < kMaxServerClasses; ++i)
        handle(npcClass("Same", {}));
    EXPECT_NE(classNamed("Same"), first);
    EXPECT_EQ(object<ScriptableLevelObject>(40)->npcClass(), first) << "the object keeps the class it was made with";
    EXPECT_EQ(first->name().text(), "Same") << "and that class stays";
    EXPECT_EQ(client->npcClassRegistry().replacedKept(), 1u) << "the copies no object uses are freed";
    EXPECT_EQ(handleCapturing(npcClass("Fresh", {})), "");
    EXPECT_NE(classNamed("Fresh"), nullptr) << "a new class is still taken";

    // New classes are taken up to the cap, the next one is refused; a class
    // held can still be replaced.
    for (size_t held = client->npcClassRegistry().size(); held < kMaxServerClasses; ++held)
        handle(npcClass("C" + std::to_string(held), {}));
    EXPECT_EQ(client->npcClassRegistry().size(), kMaxServerClasses);
    const std::string err = handleCapturing(npcClass("OneTooMany", {}));
    EXPECT_NE(err.find("Warning: NPC_CLASS message:"), std::string::npos) << err;
    EXPECT_NE(err.find("OneTooMany refused"), std::string::npos) << err;
    EXPECT_EQ(classNamed("OneTooMany"), nullptr);
    NpcClass *fresh = classNamed("Fresh");
    EXPECT_EQ(handleCapturing(npcClass("Fresh", {}, {0, 0, 8, 8})), "");
    EXPECT_NE(classNamed("Fresh"), fresh);
    EXPECT_EQ(client->npcClassRegistry().size(), kMaxServerClasses);
}

}  // namespace
