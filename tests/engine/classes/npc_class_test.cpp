/*
 * Tests NPC classes from the class file parser up to the engine. readNpcClassFile turns lines into
 * an NpcClassFile and isClassName gates names. NpcClassRegistry owns classes by name or by inline
 * code, keeping a replaced class only while an NpcClassUse holds it. The engine fixture runs in
 * its own working folder, so getNpcClass reads world/npcs/<name>.npc once setOffline or setServer
 * is called. Tests then call class functions through the script engine and read globals to see
 * which side's code ran.
 */
#include "engine/classes/class_test_support.h"
#include "engine/classes/npc_class_file.h"
#include "engine/classes/npc_class_registry.h"
#include "engine/engine_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ClassTestSupport;
using EngineTestSupport::TestEngine;

std::vector<std::string> lines(std::initializer_list<const char *> list)
{
    return std::vector<std::string>(list.begin(), list.end());
}

// --- The class file reader ---

TEST(NpcClassFile, HeaderMustBeExact)
{
    // Only the exact line "NPC001" is accepted: a trailing space, lower case, another number or no
    // lines at all are refused. A refused file leaves every field as it was.
    struct Case {
        std::vector<std::string> lines;
        bool accepted;
    } cases[] = {
        {lines({"NPC001"}), true},
        {lines({"NPC001 "}), false},
        {lines({"npc001"}), false},
        {lines({"NPC002", "IMAGE a.png"}), false},
        {{}, false},
    };
    for (const Case &c : cases) {
        NpcClassFile file;
        file.image = "untouched";
        EXPECT_EQ(readNpcClassFile(c.lines, file), c.accepted) << (c.lines.empty() ? "" : c.lines[0]);
        if (!c.accepted) {
            EXPECT_EQ(file.image, "untouched");
        }
    }
}

TEST(NpcClassFile, ReadsItsLines)
{
    NpcClassFile file;
    // IMAGE loses its control byte and spaces, and WEAPONNAME keeps the rest of its line.
    // IMAGESHAPE reads x3 as 0 and +4 as 4. SHAPE with one number, IMAGESHAPE with three,
    // lower-case keywords and unknown ones are all ignored, so earlier values stand.
    ASSERT_TRUE(readNpcClassFile(lines({"NPC001", "IMAGE  \x01sign.png", "WEAPONNAME Big Sword", "IMAGESHAPE 1 -2 x3 +4",
                                        "SHAPE 32 48", "SHAPE 5", "image lower.png", "WHATEVER 1 2",
                                        "IMAGESHAPE 1 2 3"}),
                                 file));
    EXPECT_EQ(file.image, "sign.png");
    EXPECT_EQ(file.weaponName, "Big Sword");
    ASSERT_TRUE(file.hasImageShape);
    EXPECT_EQ(file.imageShape[0], 1);
    EXPECT_EQ(file.imageShape[1], -2);
    EXPECT_EQ(file.imageShape[2], 0);
    EXPECT_EQ(file.imageShape[3], 4);
    EXPECT_EQ(file.shapeWidth, 32);
    EXPECT_EQ(file.shapeHeight, 48);
    EXPECT_TRUE(file.code.empty());
}

TEST(NpcClassFile, CodeBlocksRunToTheirEndLineOrTheEndOfTheFile)
{
    NpcClassFile file;
    // A block ends only at a line that is exactly its end keyword, so the indented one is code.
    // Each code line gains a line feed, and an unclosed CLIENTCODE takes in the rest of the file,
    // IMAGE line included.
    ASSERT_TRUE(readNpcClassFile(lines({"NPC001", "SERVERCODE", "function a() {}", "  SERVERCODEEND",
                                        "SERVERCODEEND", "IMAGE after.png", "CLIENTCODE", "x", "IMAGE inside.png"}),
                                 file));
    ASSERT_EQ(file.code.size(), 2u);
    EXPECT_EQ(file.code[0].side, NpcClassFile::Side::Server);
    EXPECT_EQ(file.code[0].code, "function a() {}\n  SERVERCODEEND\n");
    EXPECT_EQ(file.code[1].side, NpcClassFile::Side::Client);
    EXPECT_EQ(file.code[1].code, "x\nIMAGE inside.png\n");
    EXPECT_EQ(file.image, "after.png");
}

TEST(NpcClassFile, TrimWhitespaceDropsControlSpaceAndHighBytes)
{
    // Bytes up to the space and from 0x80 up are stripped from both ends, while inner spaces stay.
    EXPECT_EQ(trimWhitespace(" \t\xC3\xA9name.png\x80 \r"), "name.png");
    EXPECT_EQ(trimWhitespace("a b"), "a b");
    EXPECT_EQ(trimWhitespace("\x01\x02"), "");
}

TEST(NpcClassName, OnlyIdentifiers)
{
    // A name starts with a letter or underscore, holds only letters, digits and underscores, and
    // has 1 to 255 characters.
    for (const char *good : {"Door", "_x", "a1_B"})
        EXPECT_TRUE(isClassName(good)) << good;
    for (const char *bad : {"", "1a", "../x", "a {} evil(); class b", "a.b", "a-b", "x\n"})
        EXPECT_FALSE(isClassName(bad)) << bad;
    EXPECT_TRUE(isClassName(std::string(255, 'a')));
    EXPECT_FALSE(isClassName(std::string(256, 'a')));
}

TEST(NpcClassRegistry, CountsTheClassesHeldNotThoseReplaced)
{
    NpcClassRegistry registry;
    NpcClass *first = registry.addNamed(std::make_unique<NpcClass>(HashedString("Door")));
    // While firstInUse holds it, the replaced Door class stays owned by the registry, so first
    // remains readable.
    const NpcClassUse firstInUse(first);
    NpcClass *second = registry.addNamed(std::make_unique<NpcClass>(HashedString("Door")));
    registry.addInline("global a = 1;", std::make_unique<NpcClass>(HashedString("__Npc1")));
    registry.addInline("global a = 1;", std::make_unique<NpcClass>(HashedString("__Npc1")));
    EXPECT_EQ(registry.size(), 2u) << "one class under a name, one for a code";
    registry.addNamed(std::make_unique<NpcClass>(HashedString("Chest")));
    registry.addInline("global b = 1;", std::make_unique<NpcClass>(HashedString("__Npc2")));
    // Chest and a second code add one each: Door, the first code, Chest and the second code make
    // 4.
    EXPECT_EQ(registry.size(), 4u);
    EXPECT_EQ(registry.findNamed(HashedString("Door").hash()), second);
    EXPECT_EQ(first->name().text(), "Door") << "a replaced class stays owned";
}

TEST(NpcClassRegistry, AReplacedClassIsKeptOnlyWhileObjectsUseIt)
{
    NpcClassRegistry registry;
    NpcClass *used = registry.addNamed(std::make_unique<NpcClass>(HashedString("Door")));
    auto use = std::make_unique<NpcClassUse>(used);
    EXPECT_EQ(used->uses(), 1u);
    // A server sending one class again and again: the unused copies go.
    for (int i = 0; i < 100; ++i)
        registry.addNamed(std::make_unique<NpcClass>(HashedString("Door")));
    // Each re-registration replaces the current Door, and replacements without users are freed at
    // once, so only the class with a use is kept aside.
    EXPECT_EQ(registry.size(), 1u);
    EXPECT_EQ(registry.replacedKept(), 1u) << "only the class an object uses";
    EXPECT_EQ(used->name().text(), "Door");
    registry.markMissing(used);

    // Its last user gone, the next registration frees it.
    use.reset();
    // Registering any class, here under another name, is the moment replaced classes without users
    // are freed.
    registry.addNamed(std::make_unique<NpcClass>(HashedString("Chest")));
    EXPECT_EQ(registry.replacedKept(), 0u);
    EXPECT_FALSE(registry.isMissing(used)) << "a freed class leaves no mark a new one could take";
    // Door and Chest.
    EXPECT_EQ(registry.size(), 2u);

    // Uses move with their objects and are counted once.
    NpcClass *chest = registry.findNamed(HashedString("Chest").hash());
    NpcClassUse a(chest);
    NpcClassUse b(std::move(a));
    NpcClassUse c;
    c = std::move(b);
    // Moving transfers the single use, so the count stays 1 and the moved-from a is empty.
    EXPECT_EQ(chest->uses(), 1u);
    EXPECT_FALSE(a);
    EXPECT_EQ(c.get(), chest);
}

// --- Classes on an engine ---

class NpcClassTest : public ::testing::Test {
protected:
    // Members are built in order and destroyed in reverse: the folder becomes current before the
    // engine starts and is left only after the engine is gone; clock is passed by address.
    uint64_t clock = 1000;
    WorkingFolder folder;
    TestEngine engine{&clock};
};

// CR LF endings, a trailing space after the image, a closed client block and a server block that
// runs to the end of the file without its end line.
const char *kBothSides = "NPC001\r\n"
                         "IMAGE block.png \r\n"
                         "CLIENTCODE\r\n"
                         "function who() { global log = log $ \"client \"; }\r\n"
                         "CLIENTCODEEND\r\n"
                         "SERVERCODE\r\n"
                         "function who() { global log = log $ \"server \"; }\r\n";

TEST_F(NpcClassTest, ClassFileWithCrLfMakesBothClassObjects)
{
    // Class files are read from world/npcs/<name>.npc under the working folder, and only after
    // setOffline gives the engine local authority.
    folder.write("world/npcs/Block.npc", kBothSides);
    engine.setOffline();
    NpcClass *npcClass = engine.getNpcClass("Block");
    ASSERT_NE(npcClass, nullptr);
    EXPECT_EQ(npcClass->image(), "block.png");
    EXPECT_FALSE(isMissingNpcClass(engine, npcClass));
    EXPECT_TRUE(callMember(engine, npcClass->clientClass(), "who"));
    EXPECT_TRUE(callMember(engine, npcClass->serverClass(), "who"));
    // log starts as null and $ joins text, so the client call then the server call give "null" +
    // "client " + "server ".
    EXPECT_EQ(globalText(engine, "log"), "nullclient server ");
    // The class name does not stay in the global environment.
    EXPECT_EQ(globalText(engine, "Block"), "null");
    EXPECT_FALSE(npcClass->clientByteCode().empty());
    EXPECT_FALSE(npcClass->serverByteCode().empty());
    // Outside code runs untrusted from now on.
    EXPECT_TRUE(vez_IsUntrusted(engine.scriptEngine()));
    // Read once.
    EXPECT_EQ(engine.getNpcClass("Block"), npcClass);
}

TEST_F(NpcClassTest, ServerRoleCompilesClientCodeWithoutRunningIt)
{
    folder.write("world/npcs/Block.npc", kBothSides);
    engine.setServer(true);
    NpcClass *npcClass = engine.getNpcClass("Block");
    // In the server role the client code is compiled to byte code but its class object is never
    // built, while the server side is.
    EXPECT_FALSE(npcClass->clientByteCode().empty());
    EXPECT_EQ(npcClass->clientClass().type, VT_NULL);
    EXPECT_NE(npcClass->serverClass().type, VT_NULL);
}

TEST_F(NpcClassTest, MissingOrInvalidFilesStayEmptyButRegistered)
{
    folder.write("world/npcs/Bad.npc", "NPC001 \nIMAGE bad.png\n");
    folder.write("world/npcs/Empty.npc", "NPC001\n");
    engine.setOffline();
    // A missing file and one with a bad header both give a registered, empty class marked missing;
    // asking again returns the same class instead of reading again.
    for (const char *name : {"Nowhere", "Bad"}) {
        NpcClass *npcClass = engine.getNpcClass(name);
        ASSERT_NE(npcClass, nullptr) << name;
        EXPECT_TRUE(isMissingNpcClass(engine, npcClass)) << name;
        EXPECT_EQ(npcClass->image(), "");
        EXPECT_EQ(engine.getNpcClass(name), npcClass);
    }
    NpcClass *empty = engine.getNpcClass("Empty");
    // A valid header with no code is not missing; it just has no class objects.
    EXPECT_FALSE(isMissingNpcClass(engine, empty));
    EXPECT_EQ(empty->clientClass().type, VT_NULL);
}

TEST_F(NpcClassTest, WithoutLocalAuthorityOnlyRegisteredClassesAreFound)
{
    folder.write("world/npcs/Block.npc", kBothSides);
    // Without setOffline or setServer the file on disk is ignored, and only registered classes are
    // found.
    EXPECT_EQ(engine.getNpcClass("Block"), nullptr);
    NpcClass *sent = engine.registerNpcClass(std::make_unique<NpcClass>("Block"));
    EXPECT_EQ(engine.getNpcClass("Block"), sent);
    // A replaced class stays alive for the NPCs that use it.
    const NpcClassUse npcUsingIt(sent);
    NpcClass *again = engine.registerNpcClass(std::make_unique<NpcClass>("Block"));
    EXPECT_EQ(engine.getNpcClass("Block"), again);
    EXPECT_EQ(sent->name().text(), "Block");
}

TEST_F(NpcClassTest, NamesThatAreNoIdentifiersReachNeitherPathNorSource)
{
    // "../x" would read ./world/x.npc.
    folder.write("world/x.npc", "NPC001\nIMAGE evil.png\n");
    engine.setOffline();
    testing::internal::CaptureStdout();
    // The name is refused before any path is formed, with a message on stdout; a class is still
    // returned, with nothing read into it.
    NpcClass *pathClass = engine.getNpcClass("../x");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("refused class name"), std::string::npos);
    EXPECT_EQ(pathClass->image(), "");

    NpcClass injected(HashedString("a {} evil(); class b"));
    // A name that is no identifier also makes compiling fail, leaving no class object and no byte
    // code.
    EXPECT_FALSE(injected.compileServerCode(engine, "function f() {}"));
    EXPECT_EQ(injected.serverClass().type, VT_NULL);
    EXPECT_TRUE(injected.serverByteCode().empty());
}

TEST_F(NpcClassTest, InlineClassesAreKeyedByTheirWholeCode)
{
    const std::string code = "function onCreated() { global made = 1; }";
    NpcClass *first = engine.getInlineNpcClass(code);
    EXPECT_EQ(engine.getInlineNpcClass(code), first);
    // An inline class is named "__Npc" plus the decimal hash of its code; without a marker, all of
    // the code is server code.
    EXPECT_EQ(first->name().text(), "__Npc" + std::to_string(HashedString(code).hash()));
    EXPECT_NE(first->serverClass().type, VT_NULL);
    EXPECT_EQ(first->clientClass().type, VT_NULL);

    // Between 127 and 253 bytes only every second byte is hashed: two
    // codes that differ in an odd position share the hash, not the class.
    std::string a = "function f() { global which = \"a\"; }";
    a.resize(200, ' ');
    std::string b = a;
    ASSERT_EQ(b[31], 'a');
    b[31] = 'b';
    // Index 31 is odd and the padded length of 200 gives step 2, so the two codes hash alike. The
    // engine still keys inline classes on the whole code, and classB's f sets which to "b".
    ASSERT_EQ(HashedString(a).hash(), HashedString(b).hash());
    NpcClass *classA = engine.getInlineNpcClass(a);
    NpcClass *classB = engine.getInlineNpcClass(b);
    EXPECT_NE(classA, classB);
    callMember(engine, classB->serverClass(), "f");
    EXPECT_EQ(globalText(engine, "which"), "b");
}

TEST_F(NpcClassTest, InlineClientSideStartsAtTheMarker)
{
    NpcClass *npcClass = engine.getInlineNpcClass("function s() { global side = \"server\"; }\n"
                                                  "//clientside\nfunction c() { global side = \"client\"; }\n");
    // Code before the //clientside line goes to the server class and code after it to the client
    // class; neither side sees the other's functions.
    EXPECT_TRUE(callMember(engine, npcClass->clientClass(), "c"));
    EXPECT_FALSE(callMember(engine, npcClass->clientClass(), "s"));
    EXPECT_TRUE(callMember(engine, npcClass->serverClass(), "s"));
    EXPECT_FALSE(callMember(engine, npcClass->serverClass(), "c"));

    // The marker on the first line: the server class has an empty body.
    NpcClass *clientOnly = engine.getInlineNpcClass("//clientside\nfunction c() {}\n");
    EXPECT_NE(clientOnly->serverClass().type, VT_NULL);
    EXPECT_TRUE(member(engine, clientOnly->serverClass(), "c").isNull());
    EXPECT_FALSE(member(engine, clientOnly->clientClass(), "c").isNull());
}

TEST_F(NpcClassTest, CodeEndingInALineCommentCompiles)
{
    NpcClass *npcClass = engine.getInlineNpcClass("function s() {} // the last line, with no line feed");
    // A trailing line comment with no line feed, and code that is only a comment, still compile to
    // a server class.
    EXPECT_FALSE(member(engine, npcClass->serverClass(), "s").isNull());
    NpcClass *commentOnly = engine.getInlineNpcClass("// a sign post");
    EXPECT_NE(commentOnly->serverClass().type, VT_NULL);
}

TEST_F(NpcClassTest, CodeThatDoesNotCompileLeavesThatSideEmpty)
{
    // Each side compiles on its own: the broken server part leaves the server class null while the
    // client part after the marker still builds.
    NpcClass *npcClass = engine.getInlineNpcClass("function broken( {\n//clientside\nfunction c() {}\n");
    EXPECT_EQ(npcClass->serverClass().type, VT_NULL);
    EXPECT_NE(npcClass->clientClass().type, VT_NULL);
}

TEST_F(NpcClassTest, ByteCodeFromTheServerGoesThroughTheVerifier)
{
    NpcClass source(HashedString("Sent"));
    ASSERT_TRUE(source.compileClientCode(engine, "function hello() { global greeted = true; }", false));
    // The bytes are copied so they can be cut and damaged below while the source class stays as it
    // was.
    std::vector<char> bytes = source.clientByteCode();

    NpcClass sent(HashedString("Sent"));
    ASSERT_TRUE(sent.runByteCode(ClassSide::Client, engine, bytes.data(), bytes.size()));
    EXPECT_TRUE(callMember(engine, sent.clientClass(), "hello"));
    EXPECT_EQ(globalText(engine, "greeted"), "true");

    // A byte-code file cut short or with a damaged body is refused.
    NpcClass cut(HashedString("Sent"));
    EXPECT_FALSE(cut.runByteCode(ClassSide::Client, engine, bytes.data(), bytes.size() - 3));
    std::vector<char> damaged = bytes;
    // The damage starts at offset 20 and hits every seventh byte; the verifier must reject the
    // result without building the class.
    for (size_t i = 20; i < damaged.size(); i += 7)
        damaged[i] = static_cast<char>(0xff);
    NpcClass broken(HashedString("Sent"));
    EXPECT_FALSE(broken.runByteCode(ClassSide::Client, engine, damaged.data(), damaged.size()));
    EXPECT_EQ(broken.clientClass().type, VT_NULL);
    // The context pool got every context back.
    EXPECT_EQ(engine.runningContextCount(), 0u);
}

TEST_F(NpcClassTest, ClassCodeCannotReachFilesShellOrNativeModules)
{
    folder.write("secret.txt", "secret");
    // secret.txt exists in the working folder, so a null result shows refusal, not a missing file.
    folder.write("world/npcs/Probe.npc",
                 "NPC001\nSERVERCODE\n"
                 "function probe() {\n"
                 "  global doors = [include(\"io\"), include_library(\"os\"), include_shared(\"libc.so.6\"),\n"
                 "                  import_cfunc(\"libc.so.6\", \"system\"), eval_file(\"secret.txt\"),\n"
                 "                  include_file(\"secret.txt\", true)];\n"
                 "  global opened = typeof(io_file_open);\n"
                 "}\n");
    engine.setOffline();
    NpcClass *probe = engine.getNpcClass("Probe");
    ASSERT_TRUE(callMember(engine, probe->serverClass(), "probe"));
    // All six ways to load modules, native functions or files return null inside class code, and
    // io_file_open is not defined.
    EXPECT_EQ(globalText(engine, "doors"), "[null,null,null,null,null,null]");
    EXPECT_EQ(globalText(engine, "opened"), "null");
}

} // namespace
