// Engine benchmarks: loading a text level, and a rectangle query over a
// level full of entities. Prints "name: value" lines; best of several runs.
//
//   engine_bench <folder holding pics1.json and bench.nw>
#include "engine/core/bare_engine.h"
#include "engine/entity/abstract_level_entity.h"
#include "engine/level/level.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

using namespace OrvikOnline;

namespace {

// Times two things and prints each as a "name: value" line. First it loads bench.nw from the given
// folder 20 times into a fresh Level, keeping the best load time and the count of NPC records.
// Then it places 10,000 Crates at seeded random spots in an 8192-pixel-square level and times 1000
// random 64 x 64 queries of the level's entity grid, keeping the best of 5 runs. The crates are
// owned by a vector here; the level only gets raw pointers to them.
class Crate : public AbstractLevelEntity {
public:
    // A fixed 16 x 16 box of NPC kind that draws nothing and never updates, made with no level;
    // big.addEntity is what puts it in a level.
    Crate(double x, double y) : AbstractLevelEntity(nullptr, x, y) {}
    int32_t getWidth() const override { return 16; }
    int32_t getHeight() const override { return 16; }
    int32_t getKind() const override { return ENTITY_KIND_NPC; }
    void draw(DrawQueue &, const IRectangle &, double, double, double) override {}
    bool update(double) override { return false; }
};

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: engine_bench <folder with pics1.json and bench.nw>\n");
        return 2;
    }
    const std::string folder = argv[1];
    BareEngine engine;
    engine.resources().addSearchFolder(folder);

    double bestLoad = 1e300;
    size_t records = 0;
    for (int run = 0; run < 20; ++run) {
        // A new Level each run, so every load starts from an empty level rather than one already
        // filled.
        Level level(0, 0, HashedString("bench.nw"));
        level.setFilePath(folder + "/bench.nw");
        const auto start = std::chrono::steady_clock::now();
        if (!level.load()) {
            std::fprintf(stderr, "engine_bench: bench.nw did not load\n");
            return 1;
        }
        bestLoad = std::min(bestLoad, millisecondsSince(start));
        // Only the last run's count is kept; every run loads the same file.
        records = level.npcRecords().size();
    }
    std::printf("level_load_ms: %.3f (64x64 text level, 4 layers, 50 signs and links, %zu NPC records)\n", bestLoad,
                records);

    // 10,000 entities over a world-map-sized level; 64 x 64-pixel queries.
    Level big(0, 0, HashedString("big.nw"));
    big.setArea(0, 0, 8192, 8192);
    // A fixed seed, so the crate places and query areas are the same from one run of the program
    // to the next.
    std::mt19937 random(7);
    // The largest start, 8192 - 16 = 8176, keeps each 16-pixel crate inside the area.
    std::uniform_real_distribution<double> place(0, 8192 - 16);
    std::vector<std::unique_ptr<Crate>> crates;
    for (int i = 0; i < 10000; ++i) {
        crates.push_back(std::make_unique<Crate>(place(random), place(random)));
        big.addEntity(crates.back().get());
    }
    std::vector<AbstractLevelEntity *> found;
    double bestQuery = 1e300;
    size_t reported = 0;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        reported = 0;
        for (int q = 0; q < 1000; ++q) {
            found.clear();
            // Query corners come from the same range, so an area can reach 8176 + 64 = 8240, 48
            // pixels past the level's far edge.
            const Rectangle area(place(random), place(random), 64, 64);
            big.entityGrid()->queryIntoList(area, true, found, nullptr, 0);
            // Summed over the 1000 queries of one run and reset at the start of the next, so only
            // the last run's total is printed.
            reported += found.size();
        }
        // Milliseconds for 1000 queries are microseconds per query.
        bestQuery = std::min(bestQuery, millisecondsSince(start));
    }
    std::printf("query_us: %.3f (64x64 area over 10000 entities, %zu found in 1000 queries)\n", bestQuery, reported);
    // The crates vector is destroyed before `big`, so the crates leave the level first and it
    // holds no pointer to a destroyed crate.
    for (auto &crate : crates)
        big.removeEntity(crate.get());
    return 0;
}
