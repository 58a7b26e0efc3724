// Feeds arbitrary bytes to the HTTP client's response reader as if a web
// server had sent them, then closes the connection. The first byte gives
// the size of the pieces the rest arrives in (0: all at once). The same
// bytes are read once more in one piece: both readings must agree (the
// same error, or the same status, fields and body), the body never passes
// the reader's limit, and nothing crashes or reads out of bounds.
#include "client/http/http_errors.h"
#include "client/http/http_response.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

struct Outcome {
    std::string error;
    http::Response response;
};

Outcome readResponse(const char *bytes, size_t length, size_t piece, size_t maxBody)
{
    Outcome outcome;
    http::ResponseReader reader(maxBody);
    try {
        bool complete = false;
        for (size_t at = 0; at < length && !complete; at += piece)
            complete = reader.feed(bytes + at, std::min(piece, length - at));
        if (!complete)
            reader.finish();
        outcome.response = reader.take();
    } catch (const http::ResponseError &error) {
        outcome.error = error.what();
    }
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t piece = data[0] == 0 ? size : data[0];
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    const size_t length = size - 1;
    // A small body limit lets the fuzzer reach it.
    const size_t maxBody = 64;
    const Outcome pieces = readResponse(bytes, length, piece, maxBody);
    const Outcome whole = readResponse(bytes, length, length == 0 ? 1 : length, maxBody);
    if (pieces.error != whole.error)
        std::abort();
    if (pieces.response.body.size() > maxBody)
        std::abort();
    if (pieces.response.body != whole.response.body || pieces.response.headerFields != whole.response.headerFields ||
        pieces.response.status.code != whole.response.status.code ||
        pieces.response.status.reason != whole.response.status.reason)
        std::abort();
    return 0;
}
