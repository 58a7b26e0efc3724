// The engine's construction: its resource manager, authority, hooks,
// script engine and CRC-32.
#include "engine/engine_fixture.h"
#include "engine/core/bare_engine.h"

#include "core/audio/sound.h"
#include "core/util/key_constants.h"

#include <cstring>
#include <filesystem>

using namespace EngineTestSupport;

namespace {

TEST(OrvikEngine, OwnsAResourceManagerSearchingTheWorkingFolder)
{
    // The base directory is "./", and the one search folder is the canonical working folder with a
    // trailing slash.
    BareEngine engine;
    ResourceManager &resources = engine.resources();
    EXPECT_EQ(resources.baseDirectory(), "./");
    EXPECT_EQ(resources.searchFolders(),
              std::vector<std::string>{std::filesystem::canonical(".").string() + "/"});

    // A sound file that does not exist still yields a Sound object; it is simply not loaded.
    ResourceRef<Resource> sound = resources.get("no-such-sound.wav", HS_SOUND, false);
    ASSERT_TRUE(sound) << "sounds are registered";
    EXPECT_NE(dynamic_cast<Sound *>(sound.get()), nullptr);
    EXPECT_FALSE(sound->isLoaded());
}

TEST(OrvikEngine, StartsWithoutLocalAuthority)
{
    BareEngine engine;
    // Local authority comes only with setOffline. The collector threshold starts at 5000.
    EXPECT_FALSE(engine.hasLocalAuthority());
    engine.setOffline();
    EXPECT_TRUE(engine.hasLocalAuthority());
    EXPECT_EQ(engine.gameCycles(), 0.0);
    EXPECT_EQ(engine.gcThreshold(), 5000.0);
}

TEST(OrvikEngine, IsTheCurrentEngineWhileItExists)
{
    // current() points at an engine only while that engine exists.
    EXPECT_EQ(OrvikEngine::current(), nullptr);
    {
        BareEngine engine;
        EXPECT_EQ(OrvikEngine::current(), &engine);
        ASSERT_NE(engine.scriptEngine(), nullptr);
    }
    EXPECT_EQ(OrvikEngine::current(), nullptr);
}

TEST(OrvikEngine, HooksOfTheEngineAloneDoNothing)
{
    BareEngine engine;
    // On a BareEngine the view is an empty rectangle at the origin, and there is no local player.
    const IRectangle &view = engine.getViewRect();
    EXPECT_EQ(view.getX(), 0.0);
    EXPECT_EQ(view.getY(), 0.0);
    EXPECT_EQ(view.getWidth(), 0);
    EXPECT_EQ(view.getHeight(), 0);
    EXPECT_EQ(engine.getLocalPlayer(), nullptr);
}

TEST(OrvikEngine, Crc32IsTheZlibChecksum)
{
    BareEngine engine;
    // 0xCBF43926 is the standard CRC-32 check value for "123456789". An empty range gives 0, and a
    // single zero byte gives 0xD202EF8D.
    const char *check = "123456789";
    const auto *bytes = reinterpret_cast<const uint8_t *>(check);
    EXPECT_EQ(engine.crc32(bytes, bytes + std::strlen(check)), 0xCBF43926u);
    EXPECT_EQ(engine.crc32(bytes, bytes), 0u);
    const uint8_t zero = 0;
    EXPECT_EQ(engine.crc32(&zero, &zero + 1), 0xD202EF8Du);
}

} // namespace
