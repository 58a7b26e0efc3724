// Feeds arbitrary replies of a file server to the file-server client's reply
// reader (FileServerClient::handleReply), with the resource manager that
// writes the files and the server's file list (FileListCache) behind it, in
// a cache folder of its own. Each name a reply carries is asked for first,
// as far as the bound on requests in flight allows, so that its pieces are
// written as a server answering the client's own requests would have them.
// Then the file server ends, as when a game ends.
//
// Input: records [u16 length, little-endian][length bytes: one reply, its
// type byte first]. Two record types stand for the game server sending its
// key again, which makes the other of two cache folders the current one:
// kSwitchNow between two replies, kSwitchInFileWork while the next piece is
// written (through the resource manager's file-work hook).
//
// Checked after every input, in both cache folders: no temporary file is
// left, and the folder holds nothing but its "resources" folder and the
// list file "FILENAMECACHE.txt", with no folder inside "resources".
//
// Run with -close_fd_mask=3 (the resource manager prints a line for every
// refused or unrequested name).
#include "client/net/connection.h"
#include "client/net/file_list_cache.h"
#include "client/net/file_server_client.h"
#include "core/resource/resource_manager.h"
#include "core/util/byte_buffer.h"

#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace OrvikOnline;

namespace {

constexpr uint8_t kSwitchNow = 0xF0;
constexpr uint8_t kSwitchInFileWork = 0xF1;

ResourceManager *manager = nullptr;
std::filesystem::path cacheFolders[2];
int currentFolder = 0;
bool switchInFileWork = false;

void switchCacheFolder()
{
    currentFolder = 1 - currentFolder;
    manager->setBaseDirectoryAndRescan(cacheFolders[currentFolder].string());
}

struct Reply {
    const uint8_t *bytes;
    size_t length;
};

std::vector<Reply> splitReplies(const uint8_t *data, size_t size)
{
    std::vector<Reply> replies;
    size_t at = 0;
    while (at + 2 <= size) {
        const size_t length = std::min<size_t>(size_t(data[at]) | size_t(data[at + 1]) << 8, size - at - 2);
        replies.push_back(Reply{data + at + 2, length});
        at += 2 + length;
    }
    return replies;
}

// The name a reply carries (after its type byte, with a u8 length), or
// nothing when the reply is too short to hold one.
std::string replyName(const Reply &reply)
{
    if (reply.length < 2)
        return std::string();
    const size_t length = std::min<size_t>(reply.bytes[1], reply.length - 2);
    return std::string(reinterpret_cast<const char *>(reply.bytes + 2), length);
}

// Aborts when the cache holds anything but what a file server may leave.
void checkCacheFolder(const std::filesystem::path &cacheFolder)
{
    for (const auto &entry : std::filesystem::directory_iterator(cacheFolder)) {
        const std::string name = entry.path().filename().string();
        if (name != FileServerClient::kFolder && name != FileListCache::kFileName)
            std::abort();
    }
    for (const auto &entry : std::filesystem::directory_iterator(cacheFolder / FileServerClient::kFolder)) {
        if (entry.is_directory() || entry.path().filename().string().find(':') != std::string::npos)
            std::abort();
    }
}

// Empties the cache for the next input.
void clearCacheFolder(const std::filesystem::path &cacheFolder)
{
    std::filesystem::remove(cacheFolder / FileListCache::kFileName);
    for (const auto &entry : std::filesystem::directory_iterator(cacheFolder / FileServerClient::kFolder))
        std::filesystem::remove_all(entry.path());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    std::string pattern = (std::filesystem::temp_directory_path() / "orvik-file-reply-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    cacheFolders[0] = std::filesystem::path(pattern) / "cache";
    cacheFolders[1] = std::filesystem::path(pattern) / "other-cache";
    manager = new ResourceManager();  // kept for the whole run, as the program keeps its one
    manager->setFileWorkHook([](const std::string &) {
        if (switchInFileWork) {
            switchInFileWork = false;
            switchCacheFolder();
        }
    });
    manager->setBaseDirectoryAndRescan(cacheFolders[1].string());
    manager->setBaseDirectoryAndRescan(cacheFolders[0].string());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::vector<Reply> replies = splitReplies(data, size);

    // The server's list names every file it answers for.
    std::string listText;
    for (const Reply &reply : replies)
        listText += replyName(reply) + ",1\n";
    uint64_t now = 0;
    {
        Connection connection;
        manager->setFileServerConnection(&connection);
        // Arrivals 300 ms apart: some are written at once, some wait.
        FileListCache fileList(*manager, [&now] { return now += 300; });
        fileList.update(listText);
        const FileServerClient::ArrivalHook arrived = [&fileList](const std::string &name) {
            fileList.fileArrived(name);
        };
        for (const Reply &reply : replies) {
            if (reply.length >= 1 && reply.bytes[0] == kSwitchNow) {
                switchCacheFolder();
                continue;
            }
            if (reply.length >= 1 && reply.bytes[0] == kSwitchInFileWork) {
                switchInFileWork = true;
                continue;
            }
            manager->requestFile(replyName(reply));
            ByteBuffer requests;
            manager->sendFileRequests(&connection, requests);
            ByteBuffer message;
            message.write(reply.bytes, uint32_t(reply.length));
            FileServerClient::handleReply(*manager, message, arrived);
        }
        // The file server ends before its connection and the list go.
        manager->setFileServerConnection(nullptr);
        fileList.flush();
    }
    switchInFileWork = false;
    if (currentFolder != 0)
        switchCacheFolder();
    for (const std::filesystem::path &cacheFolder : cacheFolders) {
        checkCacheFolder(cacheFolder);
        clearCacheFolder(cacheFolder);
    }
    return 0;
}
