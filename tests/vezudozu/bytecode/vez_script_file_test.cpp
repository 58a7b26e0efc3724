// Reading script files: contents, missing files, native programs refused.
#include "vezudozu/temp_file_fixture.h"

namespace {

// Tests vez_ReadScriptFile against real temporary files and against a replaced file-system
// callback. Whole contents come back NUL-terminated, and the listed program heads are refused with
// VEZ_ENOTSUP. A missing file gives VEZ_ENOTFND, and failing open or read calls give VEZ_EINPROC.
class ScriptFileTest : public TempFileEngineTest {};

TEST_F(ScriptFileTest, ReadsTheWholeFile)
{
    const struct {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"vez_plain.vez", "print(\"hi\");\n"},
        {"vez_empty.vez", ""},
        {"vez_short_mz.vez", std::string("MZ\0\0", 4)},  // 4 bytes: not probed
        {"vez_nul.vez", std::string("a\0b\0c\0d", 7)},
    };
    for (const auto &c : cases) {
        char *buffer = nullptr;
        // The size starts at 99 so the check shows it is overwritten, even with 0 for the empty
        // file.
        uint64_t size = 99;
        ASSERT_EQ(vez_ReadScriptFile(C, write(c.name, c.bytes).c_str(), &buffer, &size), 0) << c.name;
        EXPECT_EQ(size, c.bytes.size());
        EXPECT_EQ(std::string(buffer, size), c.bytes);
        // The buffer holds one byte past the contents, set to NUL.
        EXPECT_EQ(buffer[size], '\0');
        vez_Free(C, buffer);
    }
}

TEST_F(ScriptFileTest, RefusesNativePrograms)
{
    const std::string heads[] = {
        std::string("MZ\x90\x00xx", 6),
        std::string("\x7F" "ELF\x02\x01", 6),
        std::string("\xCA\xFE\xBA\xBE\x00\x00", 6),
        std::string("\xCE\xFA\xED\xFE\x00\x00", 6),
        std::string("\xCF\xFA\xED\xFE\x00\x00", 6),
    };
    int n = 0;
    for (const std::string &head : heads) {
        char *buffer = nullptr;
        uint64_t size = 0;
        std::string path = write("vez_native" + std::to_string(n++), head);
        EXPECT_EQ(vez_ReadScriptFile(C, path.c_str(), &buffer, &size), VEZ_ENOTSUP) << n;
        // A refused file yields no buffer.
        EXPECT_EQ(buffer, nullptr);
    }
    // A near miss is an ordinary file.
    char *buffer = nullptr;
    uint64_t size = 0;
    // This head differs from a refused one in its fourth byte, so it reads as an ordinary script.
    EXPECT_EQ(vez_ReadScriptFile(C, write("vez_near", "\x7F" "ELX!!").c_str(), &buffer, &size), 0);
    vez_Free(C, buffer);
}

TEST_F(ScriptFileTest, MissingFileAndFailingReads)
{
    char *buffer = nullptr;
    uint64_t size = 0;
    EXPECT_EQ(vez_ReadScriptFile(C, "/nonexistent/dir/x.vez", &buffer, &size), VEZ_ENOTFND);

    struct Fs {
        int failOn;
        bool closed;
    } fs{VEZ_FS_READ, false};
    S()->fileSysUser = &fs;
    // The fake file system fails the operation named by failOn, reports size 10 on open, fills
    // reads with 'a' and records that the file was closed.
    S()->fileSys = [](void *user, vez_Context *, int op, vez_FileRecord *file) -> int {
        auto *state = static_cast<Fs *>(user);
        if (op == VEZ_FS_CLOSE) {
            state->closed = true;
            return 0;
        }
        if (op == state->failOn)
            return op == VEZ_FS_OPEN ? -3 : VEZ_EINPROC;
        if (op == VEZ_FS_OPEN)
            file->size = 10;
        if (op == VEZ_FS_READ)
            std::memset(file->buffer, 'a', static_cast<size_t>(file->size));
        return 0;
    };
    // A failed read still closes the file.
    EXPECT_EQ(vez_ReadScriptFile(C, "any", &buffer, &size), VEZ_EINPROC);
    EXPECT_TRUE(fs.closed);
    fs.failOn = VEZ_FS_OPEN;  // an open failure other than "not found"
    EXPECT_EQ(vez_ReadScriptFile(C, "any", &buffer, &size), VEZ_EINPROC);
    fs.failOn = 0;
    ASSERT_EQ(vez_ReadScriptFile(C, "any", &buffer, &size), 0);
    EXPECT_EQ(std::string(buffer, size), "aaaaaaaaaa");
    vez_Free(C, buffer);
    // The default callback is put back for later tests.
    S()->fileSys = vez_DefaultFileSysFunc;
}

} // namespace
