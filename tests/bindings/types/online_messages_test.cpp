// Online, the calls that the server decides travel as messages through the
// local player's send operation, which hands them to the engine's send hook
// with its connection: trigger and triggerPlayer of an NPC, and dropItem of
// a player. The bytes are checked as the server reads them.
#include "bindings/types/level_object_types.h"
#include "client/net/connection.h"
#include "engine/engine_fixture.h"
#include "engine/npc/scriptable_level_object.h"
#include "engine/player/player_client_server.h"
#include "vezudozu/serial/vez_vezon.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace OrvikOnline;
using EngineTestSupport::TestEngine;

// The engine's send hook keeps what the local player sends on its
// connection instead of queueing it.
class WireEngine : public TestEngine {
public:
    using TestEngine::TestEngine;
    // Checks that each message goes on the fixture's connection, then records its bytes and its
    // unreliable flag instead of sending it.
    void sendOnConnection(Connection &connection, const ByteBuffer &message, bool unreliable) override
    {
        EXPECT_EQ(&connection, expectedConnection);
        sent.emplace_back(message.data(), message.data() + message.size());
        unreliableFlags.push_back(unreliable);
    }
    Connection *expectedConnection = nullptr;
    std::vector<std::vector<uint8_t>> sent;
    std::vector<bool> unreliableFlags;
};

class OnlineMessages : public ::testing::Test {
protected:
    // Sets up scripting and sends script output into out through the static current pointer, since
    // the lambda captures nothing. It then adds an NPC and a local player on the fixture's
    // connection, and exposes that player as the script global player.
    OnlineMessages()
    {
        engine.initScripting();
        vez_Context *root = engine.scriptEngine();
        root->shared->output = [](void *, vez_Context *, const char *bytes, size_t length) {
            current->out.append(bytes, length);
        };
        current = this;
        // addEntity takes ownership of the NPC; npc stays a plain pointer to it.
        npc = new ScriptableLevelObject(nullptr, 0, 0, 16, 16, engine.getInlineNpcClass("function f() {}\n"));
        // 0x030201 appears little-endian as 1, 2, 3 in each network-id header below.
        npc->setNetworkId(0x030201);
        EXPECT_TRUE(engine.addEntity(std::unique_ptr<AbstractLevelEntity>(npc), false));
        engine.expectedConnection = &connection;
        auto made = std::make_unique<PlayerClientServer>(&connection, 0, 0);
        local = made.get();
        EXPECT_TRUE(engine.addEntity(std::move(made), false));
        // Sends go through this local player; with it null, nothing is sent.
        engine.localPlayer = local;
        vez_SetGlobalByName(root, "player", &local->scriptObject());
    }
    ~OnlineMessages() override { current = nullptr; }

    // Compiles source and runs it with npc as this, on the client side unless told otherwise.
    void run(const std::string &source, bool clientSide = true)
    {
        vez_Context *C = engine.takeScriptContext();
        ASSERT_EQ(vez_CompileOrLoad(C, source.data(), source.size()), VEZ_SUCCESS) << source;
        vez_PushVariable(C, &npc->scriptSelf());
        engine.callScriptWithThis(npc->scriptSelf(), clientSide, C, 0);
    }

    // The message split as the server reads a trigger: the header bytes up
    // to the count, and each argument (last value first) unserialized and
    // printed as VEZON text.
    struct Trigger {
        std::vector<uint8_t> header;
        std::vector<std::string> arguments;
    };
    Trigger readTrigger(const std::vector<uint8_t> &bytes)
    {
        Trigger trigger;
        // Byte 1 gives the target kind. A weapon index (1) takes 2 bytes, so the name length is at
        // 4; a network id takes 3, so it is at 5.
        size_t at = bytes.at(1) == 1 ? 4 : 5;
        // Skips the length byte and the name. For onHit, at goes from 5 to 11, the count sits at
        // 11, and the header is 12 bytes long.
        at += 1 + bytes.at(at);
        const size_t count = bytes.at(at++);
        trigger.header.assign(bytes.begin(), bytes.begin() + at);
        vez_Context *C = engine.scriptEngine();
        for (size_t i = 0; i < count; ++i) {
            // Each value begins with a 3-byte little-endian length.
            const size_t length = bytes.at(at) | bytes.at(at + 1) << 8 | bytes.at(at + 2) << 16;
            at += 3;
            // A zero length marks a value with no serialized form. It is recorded as (empty) and
            // takes no further bytes.
            if (length == 0) {
                trigger.arguments.push_back("(empty)");
                continue;
            }
            vez_Variable data = vez_MakeNull();
            vez_MakeString(C, &data, reinterpret_cast<const char *>(bytes.data() + at), uint32_t(length));
            at += length;
            // The unserialized value is popped off the stack, then serialized as VEZON text and
            // popped again as a string.
            vez_UnserializeExt(C, &data, 0);
            vez_ReleaseValue(C, &data);
            vez_Variable value = vez_MakeNull();
            vez_PopVariable(C, &value);
            vez_SerializeMode3(C, &value, nullptr, 0);
            vez_Variable text = vez_MakeNull();
            vez_PopVariable(C, &text);
            trigger.arguments.emplace_back(vez_StringBytes(text.u.s), text.u.s->length);
            vez_ReleaseValue(C, &text);
            vez_ReleaseValue(C, &value);
        }
        // Every byte must be consumed; a wrong length or trailing bytes show up here.
        EXPECT_EQ(at, bytes.size());
        return trigger;
    }

    static OnlineMessages *current;
    std::string out;
    uint64_t clock = 1000;
    // Declared after clock, which it points to. Members are built in declaration order, so clock
    // exists first.
    WireEngine engine{&clock};
    Connection connection;
    ScriptableLevelObject *npc = nullptr;
    PlayerClientServer *local = nullptr;
};

OnlineMessages *OnlineMessages::current = nullptr;

using Bytes = std::vector<uint8_t>;

TEST_F(OnlineMessages, TriggerSendsTheValuesLastFirst)
{
    run("this.trigger(\"onHit\", 1, \"two\", [3]);");
    ASSERT_EQ(engine.sent.size(), 1u);
    // Triggers are sent reliably.
    EXPECT_FALSE(engine.unreliableFlags[0]);
    const Trigger trigger = readTrigger(engine.sent[0]);
    // The header is 11, target kind 0, network id 1, 2, 3, name length 5, onHit and count 3.
    EXPECT_EQ(trigger.header, (Bytes{11, 0, 1, 2, 3, 5, 'o', 'n', 'H', 'i', 't', 3}));
    // The arguments come back last first: [3], then "two", then 1.
    EXPECT_EQ(trigger.arguments, (std::vector<std::string>{"[3]", "\"two\"", "1"}));
}

TEST_F(OnlineMessages, TriggerRunsNothingHere)
{
    // Online, trigger only sends a message. Nothing prints, and a trigger with no values ends with
    // count 0.
    run("function here() { println(\"ran\"); } this.trigger(\"f\");", false);
    EXPECT_EQ(out, "");
    ASSERT_EQ(engine.sent.size(), 1u);
    EXPECT_EQ(engine.sent[0], (Bytes{11, 0, 1, 2, 3, 1, 'f', 0}));
}

TEST_F(OnlineMessages, AHeldWeaponIsNamedByItsIndex)
{
    // Owned by the local player with weapon index 2, the NPC is named by that index, so its header
    // is 11, 1, 2, 0.
    npc->setOwner(local);
    npc->setWeaponIndex(2);
    run("this.trigger(\"f\", true);");
    npc->setOwner(nullptr);
    ASSERT_EQ(engine.sent.size(), 1u);
    const Trigger trigger = readTrigger(engine.sent[0]);
    EXPECT_EQ(trigger.header, (Bytes{11, 1, 2, 0, 1, 'f', 1}));
    EXPECT_EQ(trigger.arguments, (std::vector<std::string>{"true"}));
}

TEST_F(OnlineMessages, AValueWithoutSerializedFormTravelsEmpty)
{
    // this.hide has no serialized form, so it travels with length 0 and reads back as (empty),
    // after the 2 that was sent first.
    run("this.trigger(\"f\", this.hide, 2);");
    ASSERT_EQ(engine.sent.size(), 1u);
    EXPECT_EQ(readTrigger(engine.sent[0]).arguments, (std::vector<std::string>{"2", "(empty)"}));
}

TEST_F(OnlineMessages, TriggerPlayerSendsTheValuesWithoutThePlayer)
{
    // The player argument picks who is triggered and is not among the sent values: count 1,
    // argument 5.
    run("this.triggerPlayer(player, \"g\", 5);");
    ASSERT_EQ(engine.sent.size(), 1u);
    const Trigger trigger = readTrigger(engine.sent[0]);
    EXPECT_EQ(trigger.header, (Bytes{11, 0, 1, 2, 3, 1, 'g', 1}));
    EXPECT_EQ(trigger.arguments, (std::vector<std::string>{"5"}));
}

TEST_F(OnlineMessages, ANameItsLengthCannotSayIsNotSent)
{
    testing::internal::CaptureStdout();
    // The 256-byte name is refused with a printed notice and nothing is sent. The 255-byte name is
    // sent with 255 in its name length byte.
    run("s = \"\"; for (i = 0; i < 256; i++) s = s $ \"n\"; this.trigger(s, 1);");
    run("s = \"\"; for (i = 0; i < 255; i++) s = s $ \"n\"; this.trigger(s, 1);");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "TRIGGER NOT SENT: name longer than 255 bytes\n");
    ASSERT_EQ(engine.sent.size(), 1u);
    // For a network-id target, byte 5 is the name length.
    EXPECT_EQ(engine.sent[0].at(5), 255);
}

TEST_F(OnlineMessages, NothingIsSentWithoutALocalPlayer)
{
    // With no local player, neither trigger nor triggerPlayer sends anything.
    engine.localPlayer = nullptr;
    run("this.trigger(\"f\", 1); this.triggerPlayer(player, \"f\");");
    EXPECT_TRUE(engine.sent.empty());
}

TEST_F(OnlineMessages, DropItemSendsDirectionAndName)
{
    // The player's direction 2 becomes the direction byte of each drop message.
    local->setDir(2);
    run("player.dropItem(\"bomb\"); player.dropItem(\"\");");
    ASSERT_EQ(engine.sent.size(), 2u);
    EXPECT_EQ(engine.sent[0], (Bytes{19, 2, 4, 'b', 'o', 'm', 'b'}));
    // An empty name sends only the id, the direction and a 0 length.
    EXPECT_EQ(engine.sent[1], (Bytes{19, 2, 0}));
    EXPECT_FALSE(engine.unreliableFlags[0]);

    testing::internal::CaptureStdout();
    // A 256-byte item name is refused with a notice, and the sent count stays at 2.
    run("s = \"\"; for (i = 0; i < 256; i++) s = s $ \"i\"; player.dropItem(s);");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "DROP ITEM NOT SENT: name longer than 255 bytes\n");
    EXPECT_EQ(engine.sent.size(), 2u);
}

} // namespace
