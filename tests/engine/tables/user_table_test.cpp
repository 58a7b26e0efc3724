// User tables: script reads and writes, write times, callbacks, a table
// that is gone, garbage collection and serialization.
#include "engine/engine_fixture.h"

#include "engine/tables/user_properties.h"
#include "engine/tables/user_table.h"

#include <cstring>

using namespace EngineTestSupport;

namespace {

// Fixture for the table tests: each test gets the engine's script root with the table script types
// registered and the server table reachable from scripts as the global `server`.
class UserTableTest : public EngineTest {
protected:
    void SetUp() override
    {
        // The table types are registered before the server table's script object is published, so
        // scripts can use it from the first run.
        registerTableScriptTypes(root());
        vez_SetGlobalByName(root(), "server", &engine.serverTable().scriptObject());
    }
    vez_Context *root() { return engine.scriptEngine(); }
    // Runs source text on a pooled context; script messages are collected.
    void run(const char *source)
    {
        // The sink is installed again on every run and appends each chunk of script error output
        // to `messages`, which tests compare against the empty string.
        root()->shared->errOutput = [](void *user, vez_Context *, const char *bytes, size_t n) {
            static_cast<std::string *>(user)->append(bytes, n);
        };
        root()->shared->errOutputUser = &messages;
        // The compile result is asserted before the call; a negative result fails the test, prints
        // the source and returns from run before callScript is reached.
        vez_Context *C = engine.takeScriptContext();
        ASSERT_GE(vez_CompileOrLoad(C, source, std::strlen(source)), 0) << source;
        engine.callScript(C, 0);
    }
    ScriptValue global(const char *name)
    {
        // v starts as null so it holds a defined value before the lookup.
        vez_Variable v = vez_MakeNull();
        vez_GetGlobalByName(root(), name, &v);
        // The result is handed to ScriptValue::adopt, so callers work with a ScriptValue rather
        // than a raw vez_Variable.
        return ScriptValue::adopt(root(), v);
    }
    ScriptValue read(UserTable &table, const char *key)
    {
        vez_Variable name = vez_MakeNull();
        // The key is turned into a script string because table.get takes a script value, not a C
        // string.
        vez_MakeStringBuf(root(), &name, key, static_cast<int>(std::strlen(key)));
        ScriptValue value = ScriptValue::adopt(root(), table.get(root(), name));
        // The key string is released only after get has returned and its result has been adopted.
        vez_ReleaseValue(root(), &name);
        return value;
    }
    static std::string text(const vez_Variable &v)
    {
        // The string is built from the stored length rather than read up to a terminator;
        // non-strings give a marker text so a mismatch shows in the failure output.
        return v.type == VT_STRING ? std::string(vez_StringBytes(v.u.s), v.u.s->length) : "<not a string>";
    }

    // Collects script error output across every run in one test.
    std::string messages;
};

TEST_F(UserTableTest, ScriptWriteStoresStampsAndTellsTheEngine)
{
    // The frame time 2.5 is what lastWrite is expected to report after the script write.
    frame(2.5);
    run("server.x = 5;");
    ScriptValue x = read(engine.serverTable(), "x");
    EXPECT_EQ(x.get().type, uint32_t(VT_INT));
    EXPECT_EQ(x.get().u.i, 5);
    EXPECT_EQ(engine.serverTable().lastWrite(), 2.5);
    // A script write is reported to the engine exactly once, carrying both the key string and the
    // integer value.
    ASSERT_EQ(engine.serverWrites.size(), 1u);
    EXPECT_EQ(text(engine.serverWrites[0].key), "x");
    EXPECT_EQ(engine.serverWrites[0].value.u.i, 5);

    // Dot and bracket reads must both find the same key, 5 + 5 = 10, and a key never written reads
    // as null.
    run("global seen = server.x + server[\"x\"]; global missing = server.nothing;");
    EXPECT_EQ(global("seen").get().u.i, 10);
    EXPECT_EQ(global("missing").get().type, uint32_t(VT_NULL));
    EXPECT_EQ(messages, "") << "reads of missing keys are quiet";
}

TEST_F(UserTableTest, SilentWritesStampWithoutTellingTheOwner)
{
    frame(4.0);
    const vez_Variable seven = vez_MakeInt(7);
    // The last argument true makes the write silent: the table is stamped with the frame time 4.0
    // but serverWrites stays empty.
    engine.serverTable().setByName(root(), "quiet", seven, true);
    EXPECT_TRUE(engine.serverWrites.empty());
    EXPECT_EQ(engine.serverTable().lastWrite(), 4.0);
    EXPECT_EQ(read(engine.serverTable(), "quiet").get().u.i, 7);
    // Reading a key that was never set gives a null value.
    EXPECT_TRUE(read(engine.serverTable(), "absent").isNull());
}

TEST_F(UserTableTest, CallbacksReachTheirHosts)
{
    // One host serves both callback kinds; each handler records the integer it receives, and the
    // player handler also records which entity it was called for.
    struct Host : IClientTableHost, IPlayerTableHost {
        void onClientTableChanged(vez_Context *, const vez_Variable &, const vez_Variable &value) override
        {
            clientValue = value.u.i;
        }
        void onPlayerTableChanged(vez_Context *, AbstractLevelEntity *p, const vez_Variable &,
                                  const vez_Variable &value) override
        {
            player = p;
            playerValue = value.u.i;
        }
        int64_t clientValue = 0, playerValue = 0;
        AbstractLevelEntity *player = nullptr;
    } host;
    ProbeEntity *somebody = add("somebody");
    // The client table reports to the host with no entity, the per-player table carries
    // `somebody`, and `plain` has no callback at all but must still store values.
    UserTable client(root(), std::make_unique<ClientTableCallback>(&host));
    UserTable perPlayer(root(), std::make_unique<PlayerTableCallback>(&host, somebody));
    UserTable plain(root(), nullptr);

    // Non-silent writes (false), so each callback that exists fires once.
    client.setByName(root(), "a", vez_MakeInt(1), false);
    perPlayer.setByName(root(), "b", vez_MakeInt(2), false);
    plain.setByName(root(), "c", vez_MakeInt(3), false);
    EXPECT_EQ(host.clientValue, 1);
    EXPECT_EQ(host.playerValue, 2);
    EXPECT_EQ(host.player, somebody);
    EXPECT_EQ(read(plain, "c").get().u.i, 3);
}

TEST_F(UserTableTest, ObjectOfATableThatIsGoneReadsNothingAndIgnoresWrites)
{
    auto table = std::make_unique<UserTable>(root(), nullptr);
    table->setByName(root(), "kept", vez_MakeInt(1), true);
    // The global keeps the script object alive while the table itself is destroyed on the next
    // line.
    vez_SetGlobalByName(root(), "held", &table->scriptObject());
    table.reset();
    // After the table is gone, the script write must have no effect and the read must give null.
    run("held.kept = 2; global after = held.kept;");
    EXPECT_EQ(global("after").get().type, uint32_t(VT_NULL));
}

TEST_F(UserTableTest, ValuesSurviveCollections)
{
    UserTable table(root(), nullptr);
    vez_Variable dict = vez_MakeNull();
    vez_CreateDict(root(), &dict, 0);
    table.setByName(root(), "nested", dict, true);
    // Once the test drops its own reference, only the table's copy keeps the dict alive through
    // the collections.
    vez_ReleaseValue(root(), &dict);
    // The lambda builds the string "kept"; its ScriptValue is a temporary destroyed at the end of
    // this statement, so the table must hold its own reference to the string.
    table.setByName(root(), "name", ScriptValue::adopt(root(), [&] {
                                        vez_Variable s = vez_MakeNull();
                                        vez_MakeStringBuf(root(), &s, "kept", 4);
                                        return s;
                                    }()).get(),
                    true);
    // Three collection passes; both values must still be readable afterwards.
    for (int i = 0; i < 3; ++i)
        vez_CollectGarbage(root()->shared, 1);
    EXPECT_EQ(text(read(table, "name").get()), "kept");
    EXPECT_EQ(read(table, "nested").get().type, uint32_t(VT_OBJECT));
}

TEST_F(UserTableTest, SerializesTheDictAsAValueTable)
{
    UserTable table(root(), nullptr);
    table.setByName(root(), "hp", vez_MakeInt(3), true);
    // serialize uses the script stack internally; the next check makes sure it leaves the stack
    // empty.
    const std::string bytes = table.serialize(root());
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(vez_AbsTop(root()), 0) << "the result is taken off the stack";

    vez_Variable data = vez_MakeNull();
    vez_MakeStringBuf(root(), &data, bytes.data(), static_cast<int>(bytes.size()));
    // A result of 1 is expected, after which the rebuilt dict is popped off the stack.
    ASSERT_EQ(vez_UnserializeExt(root(), &data, 0), 1);
    vez_Variable back = vez_MakeNull();
    vez_PopVariable(root(), &back);
    vez_ReleaseValue(root(), &data);
    ScriptValue held = ScriptValue::adopt(root(), back);
    vez_Variable hp = vez_MakeNull();
    // The property is pushed onto the stack and popped into hp, so the stack is balanced again.
    vez_PushPropertyByName(root(), &held.get(), "hp");
    vez_PopVariable(root(), &hp);
    EXPECT_EQ(hp.u.i, 3);
}

TEST_F(UserTableTest, UserPropertiesStampAndForwardWrites)
{
    // A stand-alone IUserProperties whose set and get keep a single integer, whatever key is used;
    // lastWrite comes from the interface, not from this struct.
    struct Properties : IUserProperties {
        void set(vez_Context *, const vez_Variable &, const vez_Variable &value) override { stored = value.u.i; }
        void get(vez_Variable *out, vez_Context *, const vez_Variable &) override { *out = vez_MakeInt(stored); }
        int64_t stored = 0;
    } properties;
    frame(1.5);
    vez_Variable object = vez_MakeNull();
    // The object wraps `properties` with UserPropertiesInterface; once the global holds it, the
    // local reference is released.
    vez_NewObject(root(), &object, &properties, &UserPropertiesInterface, 0);
    vez_SetGlobalByName(root(), "props", &object);
    vez_ReleaseValue(root(), &object);
    run("props.level = 12; global back = props.level;");
    EXPECT_EQ(properties.stored, 12);
    // The script write through the object stamps lastWrite with the frame time 1.5, as with
    // tables.
    EXPECT_EQ(properties.lastWrite, 1.5);
    EXPECT_EQ(global("back").get().u.i, 12);
    // Both script types are registered by name; the UserTable name must resolve to
    // UserTableInterface itself.
    EXPECT_NE(vez_FindType(root(), "UserProperties"), nullptr);
    EXPECT_EQ(vez_FindType(root(), "UserTable"), &UserTableInterface);
}

} // namespace
