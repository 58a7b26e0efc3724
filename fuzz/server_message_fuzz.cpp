// Feeds arbitrary messages of the game server to the client's dispatcher
// (OrvikClient::handlePacket) with the world behind it: an online client
// (no local authority) whose local player stands in a level, in a temporary
// folder of its own, so that whatever the messages create, update, remove or
// write stays there (paths given on the command line are taken from where
// the run started; crash inputs are written there). Every input gets a
// fresh client.
//
// Input: records [u8 type][u16 length][length bytes of body]; a type with
// its top bit set is followed by one game tick (and the removal pass). The
// server's script code (client script, class code) runs untrusted with a
// bounded number of instructions. Every run must end and leave no sanitizer
// report.
//
// Run with -close_fd_mask=3 (the handlers' diagnostic lines are many) and
// ASAN_OPTIONS=detect_leaks=0 (reference cycles of scripts may stay behind
// when the process ends).
#include "client/app/orvik_client.h"
#include "core/util/byte_buffer.h"
#include "engine/classes/outside_code.h"
#include "engine/level/level.h"
#include "engine/player/player_client.h"
#include "fuzz_script_limits.h"

#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace OrvikOnline;

namespace {

constexpr int32_t kLocalPlayerId = 500;
constexpr int64_t kInstructionBudget = 200000;
constexpr uint8_t kTickAfter = 0x80;

class FuzzClient : public OrvikClient {
public:
    FuzzClient()
    {
        setServer(false);
        setOffline(false);
        initScripting();
        distrustOutsideCode(scriptEngine());
        fuzz_script::limitScripts(scriptEngine());

        auto player = std::make_unique<PlayerClient>(nullptr, 64.0, 64.0);
        player->setLevel(getLevel(HashedString("start.nw"), std::string(), false));
        player->setNetworkId(kLocalPlayerId);
        player->setStatusFlags(PLAYER_STATUS_LOCAL);
        localPlayer = player.get();
        if (!addEntity(std::move(player), false))
            std::abort();
    }
};

// The folder the run started in, and the arguments libFuzzer reads with
// paths relative to it made absolute (the target works in a folder of its
// own from the first input on).
std::filesystem::path startFolder;
std::vector<std::string> arguments;
std::vector<char *> argumentPointers;

std::string absolute(const std::string &path)
{
    return (startFolder / path).lexically_normal().string();
}

void rewriteArguments(int *argc, char ***argv)
{
    startFolder = std::filesystem::current_path();
    bool hasArtifactPrefix = false;
    for (int i = 0; i < *argc; ++i) {
        std::string argument = (*argv)[i];
        if (i > 0 && !argument.empty() && argument[0] != '-') {
            argument = absolute(argument);
        } else {
            for (const char *option : {"-dict=", "-artifact_prefix=", "-exact_artifact_path="}) {
                const std::string prefix = option;
                if (argument.rfind(prefix, 0) == 0 && argument.size() > prefix.size() &&
                    argument[prefix.size()] != '/') {
                    const bool folder = argument.back() == '/';
                    argument = prefix + absolute(argument.substr(prefix.size())) + (folder ? "/" : "");
                }
            }
        }
        hasArtifactPrefix = hasArtifactPrefix || argument.rfind("-artifact_prefix=", 0) == 0;
        arguments.push_back(argument);
    }
    // Crash inputs land where the run started, not in the work folder.
    if (!hasArtifactPrefix)
        arguments.push_back("-artifact_prefix=" + startFolder.string() + "/");
    for (std::string &argument : arguments)
        argumentPointers.push_back(argument.data());
    argumentPointers.push_back(nullptr);
    *argc = int(arguments.size());
    *argv = argumentPointers.data();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    rewriteArguments(argc, argv);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    std::string pattern = (std::filesystem::temp_directory_path() / "orvik-server-message-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    std::filesystem::current_path(pattern);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    auto client = std::make_unique<FuzzClient>();
    fuzz_script::startBudget(kInstructionBudget);
    size_t at = 0;
    while (at + 3 <= size) {
        const uint8_t type = data[at];
        const size_t length = std::min<size_t>(size_t(data[at + 1]) | size_t(data[at + 2]) << 8, size - at - 3);
        ByteBuffer message;
        message.write(data + at + 3, uint32_t(length));
        at += 3 + length;
        client->handlePacket(uint8_t(type & ~kTickAfter), message);
        if (type & kTickAfter) {
            client->tick(1.0);
            client->flushRemovedEntities();
        }
    }
    client->tick(1.0);
    client->flushRemovedEntities();
    return 0;
}
