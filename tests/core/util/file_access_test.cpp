/*
 * Exercises FileAccessManager's open, readWholeFile and writeWholeFile against real files in a
 * per-test temporary folder. Archives are built on the fly with minizip's writer from Member
 * lists. Paths of the form archive@member, optionally followed by #password, are opened through
 * the process-wide manager instance. That instance keeps one cached archive across calls and
 * tests, so cache checks compare archiveOpenCount against a baseline taken inside the test. The
 * writeWholeFile tests also check the folder listing, so a finished or failed write must leave no
 * extra file beside its target.
 */
#include "core/util/file_access.h"

#include "core/temp_folder.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <csignal>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace OrvikOnline;

namespace {

// One archive entry for makeZip. A method of 0 stores the bytes uncompressed and the default
// deflates them; a non-null password makes minizip encrypt the entry.
struct Member {
    std::string name;
    std::string bytes;
    int method = Z_DEFLATED;
    const char *password = nullptr;
};

// Builds a zip archive with minizip's writer.
bool makeZip(const std::string &path, const std::vector<Member> &members)
{
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    bool ok = true;
    for (const Member &m : members) {
        zip_fileinfo info = {};
        // The CRC is computed before the entry is opened because zipOpenNewFileInZip3 takes it as
        // its last argument to build the encryption header; it only matters when a password is
        // given.
        const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(m.bytes.data()), static_cast<uInt>(m.bytes.size()));
        // -MAX_WBITS asks for raw deflate data without a zlib header, which is what zip entries
        // hold; each step runs only if every earlier step succeeded.
        ok = ok && zipOpenNewFileInZip3(zip, m.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, m.method,
                                        Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                                        m.password, crc) == ZIP_OK;
        ok = ok && zipWriteInFileInZip(zip, m.bytes.data(), static_cast<unsigned>(m.bytes.size())) == ZIP_OK;
        ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
    }
    // zipClose is evaluated before ok, so the handle is closed even after a failed entry; the
    // result is false if either failed.
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

// Deterministic filler from a 32-bit linear congruential step per byte: the same length and seed
// always give the same bytes, so tests need not store expected data; length 0 gives an empty
// string.
std::string pattern(size_t length, uint32_t seed)
{
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Takes upper bits of the state (the char keeps bits 23 to 30), since the low bits of this
        // kind of generator repeat with short periods.
        bytes[i] = static_cast<char>(seed >> 23);
    }
    return bytes;
}

// Returns the marker "<null>" for a failed open, so comparisons print a readable mismatch instead
// of dereferencing null. The stream must start at position 0, and the result is cut to the byte
// count read actually returned.
std::string contents(std::unique_ptr<IDataStream> stream)
{
    if (!stream)
        return "<null>";
    std::string bytes(static_cast<size_t>(stream->size()), '\0');
    EXPECT_EQ(stream->tell(), 0);
    bytes.resize(stream->read(bytes.data(), 1, bytes.size()));
    return bytes;
}

// Each test gets a fresh folder with two archives: first holds a deflated levels/Start.nw and a
// stored readme.txt, and second holds one deflated other.txt.
class FileAccess : public ::testing::Test {
protected:
    void SetUp() override
    {
        first = folder.file("first.zip");
        second = folder.file("second.zip");
        ASSERT_TRUE(makeZip(first, {{"levels/Start.nw", "GLEVNW01\n"}, {"readme.txt", "hello", 0}}));
        ASSERT_TRUE(makeZip(second, {{"other.txt", "second archive"}}));
    }
    std::unique_ptr<IDataStream> open(const std::string &path, const char *mode = "rb")
    {
        // Goes through the one shared manager, so its cached archive outlives each test.
        return FileAccessManager::instance().open(path, mode);
    }
    // Counts archive opens over the whole process, so only differences within a test mean
    // anything.
    unsigned opens() const { return FileAccessManager::instance().archiveOpenCount(); }

    TempFolder folder;
    std::string first, second;
};

} // namespace

TEST_F(FileAccess, PlainFilesOpenInTheGivenMode)
{
    const std::string path = folder.write("plain.txt", "abc");
    EXPECT_EQ(contents(open(path)), "abc");
    // A path without '@' is a plain file and opens in the given mode, so "wb" creates it; close
    // must return 0 before the bytes are read back.
    std::unique_ptr<IDataStream> out = open(folder.file("made.txt"), "wb");
    ASSERT_TRUE(out);
    EXPECT_EQ(out->write("xy", 1, 2), 2u);
    EXPECT_EQ(out->close(), 0);
    EXPECT_EQ(TempFolder::read(folder.file("made.txt")), "xy");
}

TEST_F(FileAccess, FoldersAndMissingFilesDoNotOpen)
{
    // A folder fails in both "rb" and "r".
    EXPECT_EQ(open(folder.path().string()), nullptr);
    EXPECT_EQ(open(folder.path().string(), "r"), nullptr);
    EXPECT_EQ(open(folder.file("missing.txt")), nullptr);
    // A folder named like an archive is not an archive.
    std::filesystem::create_directory(folder.file("dir.zip"));
    // The "@x" suffix makes this an archive path, which fails on a folder as well.
    EXPECT_EQ(open(folder.file("dir.zip") + "@x"), nullptr);
}

TEST_F(FileAccess, MembersAreFoundWithoutRegardToCase)
{
    EXPECT_EQ(contents(open(first + "@levels/Start.nw")), "GLEVNW01\n");
    // Member names match regardless of case in both folder and file parts; an empty member name
    // after '@' does not open.
    EXPECT_EQ(contents(open(first + "@LEVELS/start.NW")), "GLEVNW01\n");
    EXPECT_EQ(contents(open(first + "@README.TXT")), "hello"); // stored, not deflated
    EXPECT_EQ(open(first + "@nothing.txt"), nullptr);
    EXPECT_EQ(open(first + "@"), nullptr);
}

TEST_F(FileAccess, PasswordPart)
{
    // Text after '#' is a password: an empty one behaves like none, while a non-empty one on an
    // unencrypted member makes the open fail.
    EXPECT_EQ(contents(open(first + "@readme.txt#")), "hello");
    EXPECT_EQ(open(first + "@readme.txt#secret"), nullptr);
    EXPECT_EQ(open(first + "@missing.txt#"), nullptr);
}

TEST_F(FileAccess, EncryptedMembersAreNotRead)
{
    const std::string locked = folder.file("locked.zip");
    ASSERT_TRUE(makeZip(locked, {{"a.txt", "top secret", 0, "pw"}, {"b.txt", "open"}}));
    // An encrypted member never opens, not even with its right password, while an unencrypted
    // member of the same archive still reads.
    EXPECT_EQ(open(locked + "@a.txt"), nullptr);
    EXPECT_EQ(open(locked + "@a.txt#pw"), nullptr);
    EXPECT_EQ(contents(open(locked + "@b.txt")), "open");
}

TEST_F(FileAccess, WriteModesOnArchivePathsFail)
{
    // Every mode that writes, appends or updates is refused for archive members; plain "r" is
    // accepted like "rb".
    for (const char *mode : {"w", "wb", "a", "ab", "r+", "rb+", "w+"})
        EXPECT_EQ(open(first + "@readme.txt", mode), nullptr) << mode;
    EXPECT_EQ(contents(open(first + "@readme.txt", "r")), "hello");
}

TEST_F(FileAccess, CachedArchiveIsReusedAndSwitched)
{
    // Only one archive is cached: two members of first cost one open, switching to second costs
    // another, and returning to first reopens it, giving before+1, +1, +2, +3.
    const unsigned before = opens();
    EXPECT_EQ(contents(open(first + "@readme.txt")), "hello");
    EXPECT_EQ(contents(open(first + "@levels/start.nw")), "GLEVNW01\n");
    EXPECT_EQ(opens(), before + 1);
    EXPECT_EQ(contents(open(second + "@other.txt")), "second archive");
    EXPECT_EQ(opens(), before + 2);
    EXPECT_EQ(contents(open(first + "@readme.txt")), "hello");
    EXPECT_EQ(opens(), before + 3);
}

TEST_F(FileAccess, MissingArchiveDropsTheCacheAndTheOldOneReopens)
{
    EXPECT_EQ(contents(open(first + "@readme.txt")), "hello");
    const unsigned before = opens();
    // Neither a missing archive nor a file that is no zip opens, yet first must be opened again
    // afterwards; across the three calls the count rises by exactly one.
    EXPECT_EQ(open(folder.file("missing.zip") + "@readme.txt"), nullptr);
    EXPECT_EQ(open(folder.write("notzip.zip", "this is no archive") + "@readme.txt"), nullptr);
    EXPECT_EQ(contents(open(first + "@readme.txt")), "hello");
    EXPECT_EQ(opens(), before + 1);
}

TEST_F(FileAccess, AtInAPlainNameMakesItAnArchivePath)
{
    const std::string odd = folder.write("mail@host.txt", "plain");
    // Any '@' makes the path an archive path, so this existing plain file cannot be opened through
    // open.
    EXPECT_EQ(open(odd), nullptr);
}

TEST_F(FileAccess, MemberSizesAroundTheReadBlock)
{
    const std::string sizes = folder.file("sizes.zip");
    std::vector<Member> members;
    // Sizes cluster around 65535 and twice that; each size gets a deflated "m" member and a stored
    // "s" member, seeded with the size, and size 0 gives empty members.
    for (size_t size : {0u, 1u, 65534u, 65535u, 65536u, 131070u, 131071u}) {
        members.push_back({"m" + std::to_string(size), pattern(size, static_cast<uint32_t>(size))});
        members.push_back({"s" + std::to_string(size), pattern(size, static_cast<uint32_t>(size)), 0});
    }
    ASSERT_TRUE(makeZip(sizes, members));
    for (const Member &m : members) {
        const std::string got = contents(open(sizes + "@" + m.name));
        EXPECT_EQ(got.size(), m.bytes.size()) << m.name;
        // EXPECT_TRUE on the comparison keeps gtest from printing up to 131071 bytes of both
        // strings on failure.
        EXPECT_TRUE(got == m.bytes) << m.name;
    }
}

TEST_F(FileAccess, LargeMember)
{
    const std::string big = folder.file("big.zip");
    const std::string bytes = pattern(5 * 1024 * 1024 + 17, 99);
    ASSERT_TRUE(makeZip(big, {{"big.bin", bytes}}));
    std::unique_ptr<IDataStream> stream(open(big + "@big.bin"));
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->size(), static_cast<int32_t>(bytes.size()));
    // data() exposes the whole inflated member, 5242897 bytes, as one buffer without any call to
    // read().
    EXPECT_TRUE(std::string(static_cast<const char *>(stream->data()), bytes.size()) == bytes);
}

TEST_F(FileAccess, CorruptMemberFailsToOpen)
{
    const std::string bad = folder.file("bad.zip");
    ASSERT_TRUE(makeZip(bad, {{"bad.txt", std::string(1000, 'z')}}));
    // The deflated data starts after the 30-byte local header and the name;
    // a first byte 0xFF announces a reserved block type.
    std::string bytes = TempFolder::read(bad);
    // The name "bad.txt" is 7 bytes and makeZip writes no local extra field, so offset 37 is the
    // first deflate byte.
    bytes[30 + 7] = static_cast<char>(0xFF);
    folder.write("bad.zip", bytes);
    // A member whose data fails to inflate gives no stream at all rather than a partial one.
    EXPECT_EQ(open(bad + "@bad.txt"), nullptr);
}

TEST_F(FileAccess, ReadWholeFile)
{
    // The embedded NUL and the CR LF both survive, so no text-mode translation happens.
    EXPECT_EQ(readWholeFile(folder.write("whole.txt", std::string("a\0b\r\n", 5))), std::string("a\0b\r\n", 5));
    EXPECT_EQ(readWholeFile(first + "@readme.txt"), "hello");
    EXPECT_EQ(FileAccessManager::readWholeFile(first + "@levels/START.nw"), "GLEVNW01\n");
    // A missing file, a folder and an empty file all read as "", so the result alone cannot tell
    // failure from emptiness.
    EXPECT_EQ(readWholeFile(folder.file("missing.txt")), "");
    EXPECT_EQ(readWholeFile(folder.path().string()), "");
    EXPECT_EQ(readWholeFile(folder.write("empty.txt", "")), "");
}

TEST_F(FileAccess, ThreadsShareTheCachedArchive)
{
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                // The parity of i + t picks the archive: at i = 0, threads 0 and 2 read first
                // while threads 1 and 3 read second, so the single cache slot keeps switching
                // under concurrent use.
                const bool useFirst = (i + t) % 2 == 0;
                const std::string got = useFirst ? readWholeFile(first + "@readme.txt")
                                                 : readWholeFile(second + "@other.txt");
                // Each thread counts only into its own slot, so the vector needs no lock; it is
                // read only after all joins.
                if (got != (useFirst ? "hello" : "second archive"))
                    ++failures[t];
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

namespace {
// Sorted file names in a folder, used to prove that a write left no temporary or backup file next
// to its target.
std::vector<std::string> namesIn(const std::filesystem::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace

TEST(WriteWholeFile, WritesAndReplaces)
{
    TempFolder folder;
    const std::string path = folder.file("clientConfig.json");
    EXPECT_TRUE(writeWholeFile(path, "{\"a\":1}"));
    EXPECT_EQ(TempFolder::read(path), "{\"a\":1}");
    ::chmod(path.c_str(), 0640);
    EXPECT_TRUE(FileAccessManager::writeWholeFile(path, "{}"));
    EXPECT_EQ(TempFolder::read(path), "{}");
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // Masking with 0777 compares only the permission bits and leaves out the file-type bits of
    // st_mode.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"clientConfig.json"});
}

TEST(WriteWholeFile, FailuresAreReported)
{
    TempFolder folder;
    // A missing parent folder, a folder as target and an empty path all return false, and none of
    // them leaves a file behind.
    EXPECT_FALSE(writeWholeFile(folder.file("no/such/folder.txt"), "x"));
    EXPECT_FALSE(writeWholeFile(folder.path().string(), "x"));
    EXPECT_FALSE(writeWholeFile("", "x"));
    EXPECT_TRUE(namesIn(folder.path()).empty());
}

TEST(WriteWholeFile, ArchivePathsFailAndChangeNothing)
{
    TempFolder folder;
    const std::string zip = folder.file("pack.zip");
    ASSERT_TRUE(makeZip(zip, {{"config.json", "old"}}));
    const std::string before = TempFolder::read(zip);
    // A member path is refused without touching the archive: its bytes stay the same and the
    // member still reads "old".
    EXPECT_FALSE(writeWholeFile(zip + "@config.json", "new"));
    EXPECT_EQ(TempFolder::read(zip), before);
    EXPECT_EQ(readWholeFile(zip + "@config.json"), "old");
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"pack.zip"});
}

TEST(WriteWholeFile, WritesThroughASymbolicLink)
{
    TempFolder folder;
    const std::string real = folder.write("real.json", "old");
    const std::string link = folder.file("link.json");
    std::filesystem::create_symlink(real, link);
    // The link stays a link, and the new contents land in the file it points to.
    EXPECT_TRUE(writeWholeFile(link, "new"));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(TempFolder::read(real), "new");
}

TEST(WriteWholeFile, ShortWriteKeepsTheOldFile)
{
    TempFolder folder;
    const std::string path = folder.write("keep.txt", "old contents");
    // Limit the size of files this process may write, so the write stops
    // short (the signal that would end the process is ignored meanwhile).
    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // With SIGXFSZ ignored, a write beyond the limit fails with EFBIG or comes back short instead
    // of ending the process.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered and the hard limit stays, so restoring the old soft limit
    // afterwards is permitted.
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept, and the limit and handler are restored before any check, so the rest of
    // the process writes normally whatever the outcome.
    const bool written = writeWholeFile(path, std::string(1000, 'n'));
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    EXPECT_EQ(TempFolder::read(path), "old contents");
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"keep.txt"});
}
