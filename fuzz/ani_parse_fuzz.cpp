// Feeds arbitrary lines to the gani parser. Images and sounds it names are
// not found (no search folders), so it sees placeholders; the resource
// cache is emptied after every input.
#include "core/ani/ani.h"
#include "core/resource/resource_manager.h"
#include "core/resource/resource_types.h"
#include "fuzz_lines.h"

#include <SDL.h>

#include <cstdlib>

using namespace OrvikOnline;

namespace {

uint64_t fakeNow = 0;

ResourceManager &manager()
{
    static ResourceManager *instance = [] {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        auto *m = new ResourceManager([] { return fakeNow; }, [] { return 0; });
        registerCoreResourceTypes(*m);
        return m;
    }();
    return *instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ResourceManager &resources = manager();
    {
        AniContent content;  // gives its resources back when it goes
        parseAniLines(fuzz_lines::split(data, size), content, resources);
    }
    fakeNow += 1000000;
    resources.expireCache();
    return 0;
}
