// Feeds arbitrary bytes to the web login's reply reader as if the login
// service had sent them as its body. Whatever arrives, at most MAX_SERVERS
// servers are kept, every text fits its field, a reply that is no JSON
// object keeps nothing and says why, and nothing crashes or leaks.
#include "client/login/web_login.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace OrvikOnline;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    WebLoginReply reply;
    const bool read = readWebLoginReply(std::string_view(reinterpret_cast<const char *>(data), size), reply);
    if (!read && (reply.error.empty() || reply.signedIn || !reply.servers.empty()))
        std::abort();
    if (reply.servers.size() > MAX_SERVERS)
        std::abort();
    for (const ListedServer &server : reply.servers) {
        for (const std::string *text : {&server.name, &server.players, &server.description, &server.host})
            if (text->size() >= kServerTextField)
                std::abort();
    }
    if (!reply.signedIn && !reply.token.empty())
        std::abort();
    return 0;
}
