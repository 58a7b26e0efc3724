// The engine's construction: its resource manager and CRC-32.
#include "engine/orvik_engine.h"

#include "core/util/key_constants.h"
#include "core/audio/sound.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

using namespace OrvikOnline;

namespace {

TEST(OrvikEngine, OwnsAResourceManagerSearchingTheWorkingFolder)
{
    OrvikEngine engine;
    ResourceManager &resources = engine.resources();
    // The base directory stays relative, while the search list holds the working folder's
    // canonical path with a trailing slash.
    EXPECT_EQ(resources.baseDirectory(), "./");
    EXPECT_EQ(resources.searchFolders(),
              std::vector<std::string>{std::filesystem::canonical(".").string() + "/"});

    // A missing sound file still yields a Sound object because the kind is registered; it just is
    // not loaded.
    ResourceRef<Resource> sound = resources.get("no-such-sound.wav", HS_SOUND, false);
    ASSERT_TRUE(sound) << "sounds are registered";
    EXPECT_NE(dynamic_cast<Sound *>(sound.get()), nullptr);
    EXPECT_FALSE(sound->isLoaded());
}

TEST(OrvikEngine, StartsWithoutLocalAuthority)
{
    OrvikEngine engine;
    // Local authority comes only after setOffline.
    EXPECT_FALSE(engine.hasLocalAuthority());
    engine.setOffline();
    EXPECT_TRUE(engine.hasLocalAuthority());
    EXPECT_EQ(engine.gameCycles(), 0.0);
}

TEST(OrvikEngine, Crc32IsTheZlibChecksum)
{
    OrvikEngine engine;
    const char *check = "123456789";
    const auto *bytes = reinterpret_cast<const uint8_t *>(check);
    // 123456789 is the standard CRC-32 check input with known result 0xCBF43926, and an empty
    // range gives 0.
    EXPECT_EQ(engine.crc32(bytes, bytes + std::strlen(check)), 0xCBF43926u);
    EXPECT_EQ(engine.crc32(bytes, bytes), 0u);
}

} // namespace
