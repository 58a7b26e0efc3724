// Times one collection over about a million live objects: an array of 1000
// arrays of 1000 dicts, each dict holding an integer and the dict made
// before it. Native code holds the outer array; nothing is garbage, so the
// time is that of finding and marking what lives (and walking the list).
//
//   vez_collect_bench [collections]     prints the best time of them (ms)
//
// Uses only the engine's public interface, so the same source builds
// against an older engine for before/after figures (benchmarks/collector/run).
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "vezudozu/vezudozu.h"

namespace {

constexpr int kOuter = 1000;
constexpr int kInner = 1000;

vez_Variable makeLiveGraph(vez_Context *C)
{
    vez_Variable key;
    vez_MakeCString(C, &key, "next");
    vez_Variable value;
    vez_MakeCString(C, &value, "value");
    vez_Variable outer;
    vez_ArrayData *outerData = vez_NewArray(C, &outer, kOuter, kOuter);
    for (int i = 0; i < kOuter; ++i) {
        vez_ArrayData *inner = vez_NewArray(C, &outerData->items[i], kInner, kInner);
        vez_Variable previous = vez_MakeNull();
        for (int j = 0; j < kInner; ++j) {
            vez_Variable dict;
            vez_VarTable *t = vez_NewDict(C, &dict);
            const vez_Variable number = vez_MakeInt(j);
            vez_VarTableSet(t, C, value, &number);
            vez_VarTableSet(t, C, key, &previous);
            inner->items[j] = dict;  // the array takes this reference
            previous = dict;
        }
    }
    vez_ReleaseValue(C, &key);
    vez_ReleaseValue(C, &value);
    return outer;
}

} // namespace

int main(int argc, char **argv)
{
    const int collections = argc > 1 ? std::atoi(argv[1]) : 5;
    vez_Context *C = vez_NewEngine();
    vez_Variable graph = makeLiveGraph(C);
    const int32_t live = C->shared->objectCount;
    double best = 1e30;
    int freed = 0;
    for (int i = 0; i < collections; ++i) {
        const auto start = std::chrono::steady_clock::now();
        freed += vez_CollectGarbage(C->shared, 1);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        if (took.count() < best)
            best = took.count();
    }
    std::printf("%.1f ms: best of %d collections over %d live objects\n", best, collections, live);
    vez_ReleaseValue(C, &graph);
    vez_DestroyContext(C);
    return freed == 0 ? 0 : 1;
}
