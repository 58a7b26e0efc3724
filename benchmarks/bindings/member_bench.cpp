// Member lookup benchmark: a script loop, run as an NPC, reads `this.x`
// (a common member served through the "Npc" member table) a million times,
// and the same loop reads a field of a dict. Prints both times and their
// ratio, each the best of 5 runs:
//   member_read_ms: X
//   dict_read_ms: Y
//   member_to_dict_ratio: X / Y
#include "engine/core/bare_engine.h"
#include "engine/level/level.h"
#include "engine/npc/scriptable_level_object.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

using namespace OrvikOnline;

namespace {

// Best of 5: milliseconds of one run of `source` as the NPC.
double timeSnippet(BareEngine &engine, ScriptableLevelObject &npc, const std::string &source)
{
    double best = 1e300;
    for (int run = 0; run < 5; ++run) {
        vez_Context *C = engine.takeScriptContext();
        if (vez_CompileOrLoad(C, source.data(), source.size()) != VEZ_SUCCESS) {
            std::fprintf(stderr, "member_bench: the snippet does not compile\n");
            return -1;
        }
        vez_PushVariable(C, &npc.scriptSelf());
        const auto start = std::chrono::steady_clock::now();
        engine.callScriptWithThis(npc.scriptSelf(), true, C, 0);
        const auto end = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(end - start).count());
    }
    return best;
}

}  // namespace

int main()
{
    BareEngine engine;
    engine.setOffline();
    engine.initScripting();
    Level *level = engine.getLevel(HashedString("bench.nw"), "", false);
    auto made = std::make_unique<ScriptableLevelObject>(level, 32, 48, 16, 16);
    ScriptableLevelObject &npc = *made;
    engine.addEntity(std::move(made), false);

    const double member = timeSnippet(engine, npc, "s = 0; for (i = 0; i < 1000000; i++) s = this.x; return s;");
    const double dict =
        timeSnippet(engine, npc, "d = {x = 32}; s = 0; for (i = 0; i < 1000000; i++) s = d.x; return s;");
    std::printf("member_read_ms: %.1f\ndict_read_ms: %.1f\nmember_to_dict_ratio: %.2f\n", member, dict, member / dict);
    return 0;
}
