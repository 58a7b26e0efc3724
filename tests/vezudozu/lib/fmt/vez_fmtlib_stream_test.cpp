// fmtstream: reading bytes, characters, class runs, numbers and expected
// text from strings, script functions and files; refills, read errors,
// refused arguments and the exact warnings.
#include <algorithm>
#include <iterator>

#include "vezudozu/fmt_fixture.h"
#include "vezudozu/lib/fmt/vez_fmtlib_stream.h"

namespace {

// Tests fmtstream objects, which read from a string (fmt_string_parser), from a script function
// asked for pieces (fmt_parser) or from a file object (fmt_file_parser). A stream keeps a buffer
// of chosen size that it refills from its source as methods read, peek, match character classes or
// parse numbers, and it tracks stream_offset and at_end. Script cases run through eval with their
// warnings captured. Other tests call the C methods directly with the stream as the first
// argument, inspect the string source's reader object, or feed the stream a fake file object built
// from a member table.
struct Case {
    const char *script;
    const char *result;
    const char *message;
};

class FmtStreamTest : public FmtTest {
protected:
    // Each script's result and warning are checked before the next script runs, and every script
    // builds its own stream.
    void check(const Case *cases, size_t n)
    {
        for (size_t i = 0; i < n; ++i) {
            EXPECT_EQ(eval(cases[i].script), cases[i].result) << cases[i].script;
            EXPECT_EQ(takeMessage(), cases[i].message) << cases[i].script;
        }
    }
};

TEST_F(FmtStreamTest, ReadsAStringStepByStep)
{
    // getchar(true) returns the next byte without moving stream_offset, which stays at 3, and a
    // successful check consumes its text. at_end is still false with the offset at 5 and turns
    // true only after read(1) finds nothing.
    EXPECT_EQ(eval("s = fmt_string_parser(\"hello\");"
                   "a = s.read(3); o = s.stream_offset; p = s.getchar(true); o2 = s.stream_offset;"
                   "c = s.check(\"lo\"); e1 = s.at_end; r = s.read(1); e2 = s.at_end;"
                   "return [a, o, p, o2, c, e1, r, e2, s.stream_offset];"),
              "[hel, 3, l, 3, true, false, , true, 5]");
    EXPECT_EQ(takeMessage(), "");
}

// A count after a class limits how many bytes readcc and skipcc take, so readcc("a", 3) leaves one
// a. At the end getchar gives the byte \xff. With its second argument true it gives the byte as a
// signed number instead: -1 at the end and -2 for \xfe.
TEST_F(FmtStreamTest, MethodsOnStringStreams)
{
    // Number readers stop at the first byte that does not fit and give 0 when nothing fits. With
    // false as their first argument they return the text read, putting 0x or 0o before hex and
    // octal digits, and a second number limits the digits taken. check can ignore case, or with
    // its third flag return the matched count. A failed check consumed nothing on HeLLo but
    // reached the end of the one-byte stream.
    const Case cases[] = {
        {"s = fmt_string_parser(\"ab,c\"); return [s.readcc(\"^,\"), s.getchar()];", "[ab, ,]", ""},
        {"s = fmt_string_parser(\"  \\t x\"); return [s.skipcc(\" \\t\"), s.getchar()];", "[4, x]", ""},
        {"s = fmt_string_parser(\"aaaa\"); return [s.readcc(\"a\", 3), s.read(9)];", "[aaa, a]", ""},
        {"s = fmt_string_parser(\"xyz\"); return [s.readcc(\"a-c\"), s.getchar()];", "[, x]", ""},
        {"s = fmt_string_parser(\"\"); return [s.getchar(), s.getchar(false, true), s.at_end];", "[\xff, -1, true]",
         ""},
        {"s = fmt_string_parser(\"\\xfe\"); return [s.getchar(true, true), s.getchar(false, true)];", "[-2, -2]",
         ""},
        {"s = fmt_string_parser(\"0x1Fz\"); return [s.read_int(), s.getchar()];", "[31, z]", ""},
        {"s = fmt_string_parser(\"-17 \"); return s.read_int();", "-17", ""},
        {"s = fmt_string_parser(\"ffz\"); return s.read_hex_int();", "255", ""},
        {"s = fmt_string_parser(\"ffz\"); return s.read_hex_int(false);", "0xff", ""},
        {"s = fmt_string_parser(\"1012\"); return [s.read_binary_int(), s.getchar()];", "[5, 2]", ""},
        {"s = fmt_string_parser(\"178\"); return s.read_octal_int();", "15", ""},
        {"s = fmt_string_parser(\"178\"); return s.read_octal_int(false);", "0o17", ""},
        {"s = fmt_string_parser(\"-42;\"); return [s.read_decimal_int(), s.getchar()];", "[-42, ;]", ""},
        {"s = fmt_string_parser(\"3.5e+2x\"); return s.read_real();", "350 r", ""},
        {"s = fmt_string_parser(\"-3.5e+2x\"); return s.read_real(false);", "-3.5e+2", ""},
        {"s = fmt_string_parser(\"123456\"); return [s.read_decimal_int(true, 2), s.read_real(true, 1)];",
         "[12, 3 r]", ""},
        {"s = fmt_string_parser(\"x\"); return s.read_int();", "0", ""},
        {"s = fmt_string_parser(\"HeLLo!\"); return [s.check(\"hello\", true), s.getchar()];", "[true, !]", ""},
        {"s = fmt_string_parser(\"HeLLo\"); return [s.check(\"hello\"), s.getchar()];", "[false, H]", ""},
        {"s = fmt_string_parser(\"a\"); return [s.check(\"aa\"), s.at_end];", "[false, true]", ""},
        {"s = fmt_string_parser(\"a\"); return s.check(\"aa\", false, true);", "1", ""},
        {"s = fmt_string_parser(\"abc\"); return s.check(\"\");", "true", ""},
        {"s = fmt_string_parser(\"hello\", 2); return s.read(10);", "llo", ""},
        {"s = fmt_string_parser(\"abc\", 7); return [s.read(10), s.at_end];", "[, true]", ""},
        {"s = fmt_string_parser(12345, 0, 2); return [s.read(3), s.read(9)];", "[123, 45]", ""},
        {"s = fmt_string_parser(\"abcdefgh\", 0, 3); return [s.readcc(\"a-z\"), s.stream_offset];", "[abcdefgh, 8]",
         ""},
        {"s = fmt_string_parser(\"abcdefgh\", 0, 3); return [s.read(5), s.stream_offset, s.read(9)];",
         "[abcde, 5, fgh]", ""},
        {"s = fmt_string_parser(\"aaaab\", 0, 2); return [s.skipcc(\"a\", 3), s.readcc(\"a\"), s.getchar()];",
         "[3, a, b]", ""},
    };
    check(cases, std::size(cases));
}

TEST_F(FmtStreamTest, RefusedArguments)
{
    // readcc and skipcc refuse an empty class and a lone ^, though fmt_charcc accepts both. Both
    // parser constructors take buffer sizes from 1 to 2147483647. Methods check that their
    // receiver is a fmtstream, so read called as d!f on a dict fails.
    const Case cases[] = {
        {"return fmt_string_parser(\"x\").read(-1);", "null",
         "200: fmtstream.read(): argument 1 (count) must not be negative"},
        {"return fmt_string_parser(\"x\").readcc(\"\");", "null", "200: fmtstream.readcc(): error in character class"},
        {"return fmt_string_parser(\"x\").skipcc(\"^\");", "null", "200: fmtstream.skipcc(): error in character class"},
        {"return fmt_string_parser(\"x\").read();", "null",
         "200: fmtstream.read(): argument 1 - expected int, got nothing"},
        {"return fmt_string_parser(\"x\", -1);", "null",
         "200: fmt_string_parser(): starting offset (argument 2) must not be negative"},
        {"return fmt_string_parser(\"x\", 0, 0);", "null",
         "200: fmt_string_parser(): buffer size (argument 3) must be between 1 and 2147483647"},
        {"return fmt_string_parser(\"x\", 0, 2147483648);", "null",
         "200: fmt_string_parser(): buffer size (argument 3) must be between 1 and 2147483647"},
        {"return fmt_string_parser(null);", "null",
         "200: fmt_string_parser(): argument 1 - expected string, got null"},
        {"return fmt_parser(function(n) { return null; }, -4);", "null",
         "200: fmt_parser(): buffer size (argument 2) must be between 1 and 2147483647"},
        {"return fmt_parser(5);", "null", "200: fmt_parser(): argument 1 - expected callable, got int"},
        {"return fmt_file_parser(5);", "null",
         "200: fmt_file_parser(): argument 1 - expected custom object, got int"},
        {"return fmt_file_parser(fmt_string_parser(\"x\"));", "null",
         "200: fmt_file_parser(): argument 1 - expected custom object, got fmtstream"},
        {"f = fmt_string_parser(\"x\").read; d = {}; return d!f(1);", "null",
         "200: fmtstream.read(): 'this' - expected fmtstream, got dict"},
    };
    check(cases, std::size(cases));
}

TEST_F(FmtStreamTest, MethodsTakeTheStreamAsTheirFirstArgument)
{
    // Called from C, a method takes the stream as argument 1. With two arguments the stream reads
    // 2 bytes; with one, the int 2 stands in the stream's place and is refused.
    ASSERT_EQ(runScript("return fmt_string_parser(\"abc\");"), 1);
    pushInt(2);
    EXPECT_EQ(describeResults(call(vez_fmtlib::fmtstream_read, 2)), "ab");
    pushInt(2);
    EXPECT_EQ(describeResults(call(vez_fmtlib::fmtstream_read, 1)), "none");
    EXPECT_EQ(takeMessage(), "200: fmtstream.read(): argument 1 - expected fmtstream, got int");
}

TEST_F(FmtStreamTest, AFunctionSourceIsAskedForTheFreeSpaceUntilItGivesNull)
{
    // The source is given the free buffer space on each call, 4 every time here. The ab and cdef
    // pieces fill the read, and the third call's null ends the stream.
    EXPECT_EQ(eval("asked = [];"
                   "parts = [\"ab\", \"cdef\"];"
                   "src = function(n) use(asked, parts) { asked.push(n);"
                   "  if (parts.size == 0) return null; return parts.shift(); };"
                   "s = fmt_parser(src, 4);"
                   "r = s.read(10);"
                   "return [r, s.at_end, asked];"),
              "[abcdef, true, [4, 4, 4]]");
    EXPECT_EQ(takeMessage(), "");
}

TEST_F(FmtStreamTest, ShortAndConvertedPiecesAreOrdinaryData)
{
    // A number piece counts as its text, so the pieces 1, 2 and 3 read as 123. With empty pieces
    // first and xy on the fourth call, read, getchar and skipcc each take one empty piece, so
    // readcc is the one that gets xy. at_end stays false because the source never returns null. A
    // piece longer than the buffer (abc into 2) or one that is not text fails the method with a
    // read error.
    const Case cases[] = {
        {"n = 0; s = fmt_parser(function(k) use(n) { n += 1; if (n > 3) return null; return n; });"
         "return s.read(10);",
         "123", ""},
        // An empty piece ends the read under way (a source that keeps
        // answering "" cannot hold a read in a loop); the next read asks
        // the source again.
        {"n = 0; s = fmt_parser(function(k) use(n) { n += 1; if (n > 2) return null; return \"\"; });"
         "return [s.read(5), s.at_end, s.read(5), s.read(5), s.at_end];",
         "[, false, , , true]", ""},
        {"n = 0; s = fmt_parser(function(k) use(n) { n += 1; if (n == 4) return \"xy\"; return \"\"; });"
         "return [s.read(3), s.getchar(), s.skipcc(\"a-z\"), s.readcc(\"a-z\"), s.read(5), s.at_end];",
         "[, \xff, 0, xy, , false]", ""},
        {"s = fmt_parser(function(k) { return \"abc\"; }, 2); return s.read(1);", "null",
         "200: fmtstream.read(): unexpected read error"},
        {"s = fmt_parser(function(k) { return \"abc\"; }, 2); return s.getchar();", "null",
         "200: fmtstream.getchar(): unexpected read error"},
        {"s = fmt_parser(function(k) { return print; }); return s.check(\"x\");", "null",
         "200: fmtstream.check(): unexpected read error"},
        {"s = fmt_parser(function(k) { return \"abc\"; }, 2); return s.skipcc(\"a\");", "null",
         "200: fmtstream.skipcc(): fmtstream.skipcc(): unexpected read error"},
        {"s = fmt_parser(function(k) { return \"abc\"; }, 2); return s.read_real();", "null",
         "200: fmtstream.read_real(): unexpected read error"},
    };
    check(cases, std::size(cases));
}

// The string reader refuses counts that are no number or out of range.
TEST_F(FmtStreamTest, TheStringReaderChecksItsCount)
{
    ASSERT_EQ(runScript("return fmt_string_parser(\"abcdef\");"), 1);
    // The string source sits in the stream's source field as an object. Calling it with a count
    // returns up to that many bytes from its own position.
    const vez_Variable reader = vez_fmtlib::streamOf(C->top[-1].u.o)->source;
    ASSERT_EQ(reader.type, static_cast<uint32_t>(VT_OBJECT));
    EXPECT_STREQ(reader.u.o->iface->name, "fmt_parser_string_reader");
    struct CountCase {
        const char *count;
        const char *result;
        const char *message;
    };
    // Counts may be numeric strings, but a negative count, one above 2147483647 or a non-number
    // fails the call. The rows share one reader, so after ab and cde a count of 100 gives the last
    // f, and the next call returns nothing.
    const CountCase cases[] = {
        {"2", "ab", ""},
        {"\"3\"", "cde", ""},
        {"\"x\"", "none", "300: The object could not be called"},
        {"-1", "none", "300: The object could not be called"},
        {"2147483648", "none", "300: The object could not be called"},
        {"null", "none", "300: The object could not be called"},
        {"print", "none", "300: The object could not be called"},
        {"100", "f", ""},
        {"100", "none", ""},
    };
    for (const CountCase &c : cases) {
        push(reader);
        ASSERT_EQ(runScript(std::string("return ") + c.count + ";"), 1);
        EXPECT_EQ(describeResults(vez_XFCall(C, 1, 0)), c.result) << c.count;
        EXPECT_EQ(takeMessage(), c.message) << c.count;
    }
}

// A stand-in for the io library's "file" objects: an open flag, an end
// flag and a read method over a fixed text. `failing` files never reach
// their end and read nothing, as a file with a read error does.
struct FakeFile {
    std::string text;
    // This is the read position in text, and reads never move it past text.size().
    size_t at;
    bool open;
    bool failing;
    // This counts read calls, so the tests can tell whether the stream read at all.
    int reads;
};

FakeFile *fakeOf(vez_Object *o)
{
    return static_cast<FakeFile *>(o->data);
}

int fakeIsOpen(vez_Context *C, vez_Object *o)
{
    const vez_Variable v = vez_MakeBool(fakeOf(o)->open);
    vez_PushVariable(C, &v);
    return 1;
}

int fakeEof(vez_Context *C, vez_Object *o)
{
    const FakeFile *f = fakeOf(o);
    // A failing file never reports its end, so the stream can stop only on a read that returns
    // nothing.
    const vez_Variable v = vez_MakeBool(!f->failing && f->at >= f->text.size());
    vez_PushVariable(C, &v);
    return 1;
}

int fakeRead(vez_Context *C)
{
    vez_UnlockThis(C);
    // The FakeFile is taken from the 'this' slot at the frame base before the count argument is
    // loaded.
    FakeFile *f = fakeOf(C->frameBase[0].u.o);
    vez_TakeThis(C);
    int64_t n = 0;
    if (!vez_LoadArgs(C, "i", &n))
        return 0;
    ++f->reads;
    // It takes the smaller of the asked count and the bytes left, or nothing at all for a failing
    // file.
    const size_t take = f->failing ? 0 : std::min<size_t>(static_cast<size_t>(n), f->text.size() - f->at);
    vez_PushBytes(C, f->text.data() + f->at, static_cast<int>(take));
    f->at += take;
    return 1;
}

// Each entry gives a member name with its length (7, 3 and 4), and the all-null entry ends the
// table.
const vez_MemberDef kFakeMembers[] = {
    {"is_open", 7, VEZ_MEMBER_ACCESSOR, VEZ_MEMBER_NOWRITE, {.getter = fakeIsOpen}, nullptr},
    {"eof", 3, VEZ_MEMBER_ACCESSOR, VEZ_MEMBER_NOWRITE, {.getter = fakeEof}, nullptr},
    {"read", 4, VEZ_MEMBER_METHOD, 0, {.method = fakeRead}, nullptr},
    {nullptr, 0, 0, 0, {.offset = 0}, nullptr},
};

// Only the name and the member table are set, and every other hook is null.
const vez_ObjInterface kFakeFileInterface = {"file",  nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr, nullptr, nullptr, nullptr, nullptr, kFakeMembers};

class FmtFileStreamTest : public FmtStreamTest {
protected:
    // Pushes a stream over the fake file.
    void pushFileStream(FakeFile *file, int64_t bufferSize)
    {
        // The test's FakeFile becomes the object's data, and the stream reads through it for as
        // long as the stream is used.
        vez_Variable obj;
        vez_NewObject(C, &obj, file, &kFakeFileInterface, 0);
        vez_PushVariable(C, &obj);
        vez_ReleaseValue(C, &obj);
        pushInt(bufferSize);
        ASSERT_EQ(call(fmt_file_parser, 2), 1);
    }
    // Calls a stream method on the stream at the top with the arguments.
    std::string method(vez_CFunc fn, std::initializer_list<int64_t> args)
    {
        // A copy of the stream goes first, so the stream itself stays on the stack for later calls
        // and property reads.
        push(C->top[-1]);
        for (int64_t a : args)
            pushInt(a);
        return describeResults(call(fn, static_cast<int>(args.size()) + 1));
    }
};

TEST_F(FmtFileStreamTest, ReadsAnOpenFileToItsEnd)
{
    FakeFile file{"line one\nline two", 0, true, false, 0};
    // The 4-byte buffer makes the 17-byte text arrive over several read calls.
    pushFileStream(&file, 4);
    EXPECT_EQ(method(vez_fmtlib::fmtstream_read, {100}), "line one\nline two");
    vez_PushPropertyByName(C, &C->top[-1], "at_end");
    EXPECT_EQ(describeResults(1), "true");
    EXPECT_EQ(takeMessage(), "");
}

TEST_F(FmtFileStreamTest, AClosedFileIsAnEmptyStream)
{
    FakeFile file{"data", 0, false, false, 0};
    pushFileStream(&file, 16);
    EXPECT_EQ(method(vez_fmtlib::fmtstream_read, {10}), "");
    // A closed file is never asked to read.
    EXPECT_EQ(file.reads, 0);
}

TEST_F(FmtFileStreamTest, AFileThatReadsNothingEndsTheStream)
{
    FakeFile file{"data", 0, true, true, 0};
    pushFileStream(&file, 16);
    EXPECT_EQ(method(vez_fmtlib::fmtstream_read, {10}), "");
    // One read that returns nothing ends the stream without a warning, even though eof stays
    // false.
    EXPECT_EQ(file.reads, 1);
    EXPECT_EQ(takeMessage(), "");
}

} // namespace
