// Feeds arbitrary text to the reader of headless input scripts
// (ORVIK_INPUT) and to the configuration reader ("clientConfig.json"): the
// first byte picks which. What the input reader accepts must keep its
// promises (frames from 1, texts that fit a text event and are not cut
// inside a character, buttons 1 to 5, known keys); a refusal names a line.
// A configuration read must write back as JSON that reads to the same
// settings, and a text that is not JSON names a place inside it.
#include "client/config/client_config.h"
#include "client/headless/input_script.h"

#include <cstdlib>
#include <string>

using namespace OrvikOnline;

namespace {

void checkInput(const std::string &text)
{
    InputScript script;
    std::string error;
    if (!InputScript::parse(text, script, error)) {
        if (error.rfind("line ", 0) != 0)
            std::abort();
        return;
    }
    for (const ScriptedInput &input : script.events) {
        if (input.frame < 1)
            std::abort();
        switch (input.kind) {
        case InputKind::KeyDown:
        case InputKind::KeyUp:
            if (input.scancode == SDL_SCANCODE_UNKNOWN)
                std::abort();
            break;
        case InputKind::Text:
            if (input.text.empty() || input.text.size() >= SDL_TEXTINPUTEVENT_TEXT_SIZE)
                std::abort();
            break;
        case InputKind::MouseDown:
        case InputKind::MouseUp:
            if (input.button < 1 || input.button > 5)
                std::abort();
            break;
        case InputKind::MouseMove:
            break;
        }
        const SDL_Event event = makeSdlEvent(input, 1);
        if (event.type == 0)
            std::abort();
    }
}

void checkConfig(const std::string &text)
{
    // Where parsing stopped lies within the text, and only text that is
    // not JSON has such a place.
    ClientConfig parsed;
    size_t stopOffset = 0;
    const ClientConfig::Parse result = ClientConfig::parse(text, parsed, stopOffset);
    if (stopOffset > text.size() || (result != ClientConfig::Parse::NotJson && stopOffset != 0))
        std::abort();
    const ClientConfig config = ClientConfig::fromJson(text);
    if (parsed.toJson() != config.toJson())
        std::abort();
    const std::string written = config.toJson();
    if (written.empty() || ClientConfig::fromJson(written).toJson() != written)
        std::abort();
    if (config.frameTime() < 0.0f)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
    if (data[0] & 1)
        checkConfig(text);
    else
        checkInput(text);
    return 0;
}
