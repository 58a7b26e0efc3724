// The join statement: files read through the engine's file-system callback,
// tokenized and parsed in place, refused binaries, failures and recursion.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>

#include "vezudozu/parse_fixture.h"

namespace {

// Serves files from memory and counts opens and closes.
struct MemoryFiles {
    // Maps a path to its content. OPEN stores a pointer into this map, so an entry must not be
    // erased while open.
    std::map<std::string, std::string> files;
    int opens = 0;
    int closes = 0;

    // OPEN on an unknown path returns VEZ_ENOTFND without counting an open. READ copies size
    // bytes, and fails if there is no handle or size exceeds the content. CLOSE counts the close
    // and clears the handle. Any other operation returns VEZ_ENOTSUP.
    static int callback(void *user, vez_Context *, int operation, vez_FileRecord *file)
    {
        auto *self = static_cast<MemoryFiles *>(user);
        switch (operation) {
        case VEZ_FS_OPEN: {
            auto it = self->files.find(file->path);
            if (it == self->files.end())
                return VEZ_ENOTFND;
            ++self->opens;
            file->handle = &it->second;
            file->size = static_cast<int64_t>(it->second.size());
            return 0;
        }
        case VEZ_FS_READ: {
            auto *content = static_cast<std::string *>(file->handle);
            if (!content || file->size > static_cast<int64_t>(content->size()))
                return VEZ_EINPROC;
            std::memcpy(file->buffer, content->data(), static_cast<size_t>(file->size));
            return 0;
        }
        case VEZ_FS_CLOSE:
            ++self->closes;
            file->handle = nullptr;
            return 0;
        default:
            return VEZ_ENOTSUP;
        }
    }
};

class JoinTest : public ParseTest {
protected:
    // The base SetUp runs first, then the callback and its user pointer are installed.
    void SetUp() override
    {
        ParseTest::SetUp();
        S()->fileSys = MemoryFiles::callback;
        S()->fileSysUser = &fs;
    }
    void TearDown() override
    {
        // Every successful open must be matched by a close, including on failure paths.
        EXPECT_EQ(fs.opens, fs.closes);
        ParseTest::TearDown();
    }
    MemoryFiles fs;
};

// Each joined file becomes its own block. A non-string argument such as 1 yields nothing. Several
// files in one join under an 'if' are wrapped in one block. Opens add up to 1 + 2 + 3 + 1 = 7.
TEST_F(JoinTest, JoinedFilesStandForTheStatement)
{
    fs.files["a.vez"] = "x = 1;\nfunction f() {}";
    fs.files["b.vez"] = "y;";
    EXPECT_EQ(parse("join 'a.vez';"), "(block (block (exprs (= x 1)) (function (args) (use) (block) f)))");
    EXPECT_EQ(parse("z; join 'a.vez', 1, 'b.vez'; w;"),
              "(block (exprs z) (block (exprs (= x 1)) (function (args) (use) (block) f)) (block (exprs y)) (exprs w))");
    EXPECT_EQ(parse("if (c) join 'b.vez', 'b.vez'; else join 'b.vez';"),
              "(block (if c (block (block (exprs y)) (block (exprs y))) (block (exprs y))))");
    EXPECT_EQ(parse("function g() { join 'b.vez'; }"), "(block (function (args) (use) (block (block (exprs y))) g))");
    EXPECT_EQ(fs.opens, 7);
    EXPECT_TRUE(messages.empty());
}

TEST_F(JoinTest, JoinedTokensLiveAsLongAsTheTree)
{
    fs.files["lines.vez"] = "\n\nvalue;";
    vez_TokenList list = vez_Tokenize(C, "join 'lines.vez';", 17);
    vez_NodeArena *tree = vez_ParseTokens(C, list);
    vez_Free(C, list);  // the joined file's tokens belong to the tree
    ASSERT_NE(tree, nullptr);
    const vez_SyntaxNode *ident = tree->root->child->child->child;
    ASSERT_EQ(ident->kind, NODE_IDENT);
    EXPECT_TRUE(vez_TokenIs(ident->token, VEZ_TOK_NAME, "value"));
    EXPECT_EQ(vez_TokenLine(ident->token), 3);
    vez_FreeSyntaxTree(C, tree);
}

TEST_F(JoinTest, NestedJoins)
{
    fs.files["outer.vez"] = "a; join 'inner.vez'; b;";
    fs.files["inner.vez"] = "c;";
    // The inner file's block is spliced between the outer file's statements.
    EXPECT_EQ(parse("join 'outer.vez';"), "(block (block (exprs a) (block (exprs c)) (exprs b)))");
}

// Each self-join adds a nesting level, so the recursion ends at the limit. The number of opens is
// capped by VEZ_MAX_PARSE_DEPTH.
TEST_F(JoinTest, SelfJoinIsStoppedByTheNestingLimit)
{
    fs.files["self.vez"] = "join 'self.vez';";
    EXPECT_EQ(errorsOf("join 'self.vez';"), "[line 1] Code is nested too deeply (more than 200 levels)");
    EXPECT_LE(fs.opens, VEZ_MAX_PARSE_DEPTH);
}

TEST_F(JoinTest, FailuresFailTheCompile)
{
    fs.files["bad.vez"] = "\nx y;";
    fs.files["badtok.vez"] = "\n'open";
    // These files begin with fixed binary headers and are refused.
    fs.files["elf.so"] = std::string("\x7f" "ELF\x02\x01\x01", 7);
    fs.files["mz.exe"] = std::string("MZ\x90\x00" "x;", 6);
    fs.files["macho"] = std::string("\xcf\xfa\xed\xfe", 4) + "abcd";
    fs.files["java"] = std::string("\xca\xfe\xba\xbe", 4) + "x;";

    // Unreadable and refused files fail without a message of their own.
    const char *silent[] = {"join 'missing.vez';", "join 'elf.so';", "join 'mz.exe';", "join 'macho';",
                            "join 'java';"};
    for (const char *source : silent) {
        // Missing and refused files leave no message, yet the parse still fails.
        EXPECT_EQ(errorsOf(source), "") << source;
        EXPECT_EQ(parse(source), "<parse error>") << source;
    }
    // Errors inside a joined file carry that file's lines.
    EXPECT_EQ(errorsOf("join 'bad.vez';"), "[line 2] Missing operators or separators");
    EXPECT_EQ(errorsOf("join 'badtok.vez';"), "[line 2] end of string not found");
}

TEST_F(JoinTest, SmallFilesSkipTheBinaryCheck)
{
    // A 4-byte file starting with "MZ" and an empty file are both parsed as source.
    fs.files["four.vez"] = "MZ;\n";
    fs.files["empty.vez"] = "";
    EXPECT_EQ(parse("join 'four.vez', 'empty.vez';"), "(block (block (exprs MZ)) (block))");
}

TEST_F(JoinTest, FileNamesAreLimitedTo99Bytes)
{
    const std::string name99(99, 'n');
    fs.files[name99] = "ok;";
    EXPECT_EQ(parse("join '" + name99 + "';"), "(block (block (exprs ok)))");
    // A 100-byte name is refused before any open.
    EXPECT_EQ(errorsOf("join '" + name99 + "n';"), "[line 1] join: invalid file name (at most 99 bytes, no NUL)");
    // A NUL inside would cut the name short and open another file.
    fs.files["a"] = "x;";
    EXPECT_EQ(errorsOf("join 'a\\0b';"), "[line 1] join: invalid file name (at most 99 bytes, no NUL)");
    // Only the 99-byte file was opened, so neither refused name reached the callback.
    EXPECT_EQ(fs.opens, 1);
}

TEST_F(JoinTest, CharacterLiteralsAreNotFileNames)
{
    fs.files["a"] = "x;";
    // A 'c' literal is not taken as a file name: nothing is opened and the join yields an empty
    // block.
    EXPECT_EQ(parse("join 'a'c;"), "(block (block))");
    EXPECT_EQ(fs.opens, 0);
}

// Counts hook calls and is reset by the test that uses it. keepTokens returns 1 and the join
// proceeds, while refuseTokens returns 0 and the parse fails.
int hookCalls = 0;
int keepTokens(void *, vez_Context *, char **)
{
    ++hookCalls;
    return 1;
}
int refuseTokens(void *, vez_Context *, char **)
{
    ++hookCalls;
    return 0;
}

TEST_F(JoinTest, TokenHookSeesEveryJoinedFile)
{
    fs.files["a.vez"] = "x;";
    hookCalls = 0;
    S()->tokenHook = keepTokens;
    // The hook runs once per joined file, even when the same file is joined twice.
    EXPECT_EQ(parse("join 'a.vez', 'a.vez';"), "(block (block (exprs x)) (block (exprs x)))");
    EXPECT_EQ(hookCalls, 2);
    S()->tokenHook = refuseTokens;
    EXPECT_EQ(parse("join 'a.vez';"), "<parse error>");
    EXPECT_EQ(hookCalls, 3);
    // The hook is cleared so later parses run without it.
    S()->tokenHook = nullptr;
}

// The engine's default callback reads plain files.
TEST_F(ParseTest, JoinReadsFilesThroughTheDefaultCallback)
{
    // mkstemp replaces the X's with a unique name and opens the file.
    char path[] = "/tmp/vez_join_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string content = "joined = 1;";
    ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    close(fd);
    EXPECT_EQ(parse(std::string("join '") + path + "';"), "(block (block (exprs (= joined 1))))");
    std::remove(path);
    // After the file is removed, the same join must fail.
    EXPECT_EQ(parse(std::string("join '") + path + "';"), "<parse error>");
}

} // namespace
