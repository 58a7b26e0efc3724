// Positional sound through the engine: volume by distance from the view's
// centre, the queue of sounds waiting for their file, and the cases
// without a listener.
#include "engine/engine_fixture.h"

#include "core/audio/audio_manager.h"
#include "core/audio/sound.h"
#include "core/resource_test_support.h"
#include "core/util/key_constants.h"
#include "core/audio_fixture.h"
#include "engine/level/level.h"

using namespace EngineTestSupport;
using ResourceTestSupport::TemporaryFolder;
using ResourceTestSupport::waitForLoader;

namespace {

// Each test starts with no channel playing, a bell.wav in a temporary search folder, an 800 by 600
// view, and a local player standing in here.nw. That player is the listener that the distance
// checks measure from.
class EngineSoundTest : public EngineTest {
protected:
    // Audio is opened once for the whole suite, not once per test.
    static void SetUpTestSuite() { openTestAudio(); }
    void SetUp() override
    {
        // Halting every channel means volumeOf cannot find a chunk that an earlier test left
        // playing.
        Mix_HaltChannel(-1);
        folder.write("bell.wav", makeWav(5.0));
        engine.resources().addSearchFolder(folder.path());
        engine.view = Rectangle(0, 0, 800, 600); // centre (400, 300)
        player = add("player", false, false);
        // The sound tests need a local player that is in a level, and NoListenerNoSound takes both
        // of these away.
        engine.localPlayer = player;
        // The one level everybody is in (the registry owns it).
        here = engine.getLevel("here.nw", "", false);
        player->setLevel(here);
    }
    void TearDown() override { Mix_HaltChannel(-1); }

    ResourceRef<Sound> sound(const char *name, bool async) { return engine.resources().get<Sound>(name, async); }
    // The volume of the channel playing the sound, or -1.
    static int volumeOf(Sound *s)
    {
        // Mix_AllocateChannels(-1) only asks how many channels there are. A channel is matched by
        // the sound's chunk pointer, and Mix_Volume with -1 reads the volume without changing it.
        for (int channel = 0; channel < Mix_AllocateChannels(-1); ++channel)
            if (Mix_Playing(channel) && Mix_GetChunk(channel) == s->chunk())
                return Mix_Volume(channel, -1);
        return -1;
    }

    TemporaryFolder folder;
    ProbeEntity *player = nullptr;
    Level *here = nullptr;
};

TEST_F(EngineSoundTest, VolumeFallsWithDistanceFromTheViewCentre)
{
    struct Case {
        double dx;
        int volume;
    };
    // The y offset is always zero, so the distance is just dx. At the centre the volume is the
    // full 128, 1500 px halves it to 64, and from 2999 px on it is 0.
    for (const Case &c : {Case{0, 128}, Case{1500, 64}, Case{2999, 0}, Case{4000, 0}}) {
        // Each round plays the same chunk, so the earlier round's channel must be stopped before
        // the lookup.
        Mix_HaltChannel(-1);
        ResourceRef<Sound> bell = sound("bell.wav", false);
        ASSERT_TRUE(bell && bell->isLoaded());
        engine.playSound(bell.get(), here, 400 + c.dx, 300);
        EXPECT_EQ(volumeOf(bell.get()), c.volume) << "at " << c.dx << " px";
        // A sound that is already loaded plays at once and is never queued.
        EXPECT_EQ(engine.queuedSoundCount(), 0u);
    }
}

TEST_F(EngineSoundTest, SoundWaitingForItsFilePlaysOnceLoaded)
{
    testing::internal::CaptureStdout();
    ResourceRef<Sound> bell;
    {
        // The loader thread loads under the manager's lock: holding it keeps
        // the file from loading before the sound is queued.
        auto lock = engine.resources().lock();
        bell = sound("bell.wav", true);
        ASSERT_TRUE(bell);
        engine.playSound(bell.get(), here, 400, 300);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "ADDED SOUND TO QUEUE: bell.wav\n");
    EXPECT_EQ(engine.queuedSoundCount(), 1u);
    // The raw pointer is kept so the chunk can still be matched after the test drops its
    // reference.
    Sound *waiting = bell.get();
    bell.reset(); // the queue holds its own reference
    // The queued sound plays on the first frame after its file has loaded, at full volume because
    // it sits at the view's centre.
    ASSERT_TRUE(waitForLoader(engine.resources()));
    frame();
    EXPECT_EQ(engine.queuedSoundCount(), 0u);
    EXPECT_EQ(volumeOf(waiting), 128);
}

TEST_F(EngineSoundTest, SoundWhoseFileNeverComesIsDroppedAfterFiveSeconds)
{
    ResourceRef<Sound> missing = sound("missing.wav", true);
    ASSERT_TRUE(missing);
    testing::internal::CaptureStdout();
    engine.playSound(missing.get(), here, 0, 0);
    missing.reset();
    // At exactly the timeout the sound is still kept; one millisecond more drops it and prints the
    // deletion line.
    clock += OrvikEngine::SOUND_QUEUE_TIMEOUT_MS;
    frame();
    EXPECT_EQ(engine.queuedSoundCount(), 1u) << "kept up to its deadline";
    clock += 1;
    frame();
    EXPECT_EQ(engine.queuedSoundCount(), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ADDED SOUND TO QUEUE: missing.wav\nDELETING SOUND: missing.wav\n");
}

TEST_F(EngineSoundTest, NoListenerNoSound)
{
    ResourceRef<Sound> bell = sound("bell.wav", false);
    ResourceRef<Sound> missing = sound("missing.wav", true);
    // A null level counts as a world other than the player's, so the sound is not played.
    engine.playSound(bell.get(), nullptr, 400, 300); // another world than the player's
    // The player has no level and no level name, so there is no listener. Both the loaded and the
    // missing sound are then dropped rather than played or queued.
    player->setLevel(nullptr);
    player->setLevelName("");
    engine.playSound(bell.get(), here, 400, 300);
    engine.playSound(missing.get(), here, 400, 300);
    // With no local player at all, neither playSound nor playSoundByName plays anything.
    engine.localPlayer = nullptr;
    engine.playSound(bell.get(), here, 400, 300);
    engine.playSoundByName("bell.wav", here, 400, 300);
    EXPECT_EQ(volumeOf(bell.get()), -1);
    EXPECT_EQ(engine.queuedSoundCount(), 0u);
}

TEST_F(EngineSoundTest, LevelsOutsideWorldMapsShareOneWorld)
{
    ResourceRef<Sound> bell = sound("bell.wav", false);
    // elsewhere.nw is not the player's level, yet the sound is heard at full volume.
    engine.playSound(bell.get(), engine.getLevel("elsewhere.nw", "", false), 400, 300);
    EXPECT_EQ(volumeOf(bell.get()), 128);
}

TEST_F(EngineSoundTest, PlayByNameLoadsAndPlays)
{
    // Holding the loaded bell lets playSoundByName use the same cached sound whose chunk volumeOf
    // looks for.
    ResourceRef<Sound> bell = sound("bell.wav", false);
    engine.playSoundByName("bell.wav", here, 400, 300);
    EXPECT_EQ(volumeOf(bell.get()), 128);
}

} // namespace
