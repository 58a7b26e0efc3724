// Sound effects on SDL's dummy audio driver: the audio set-up, the limit of
// 4 channels per sound, and sounds as resources.
#include "core/audio/audio_manager.h"
#include "core/util/key_constants.h"
#include "core/resource/resource_manager.h"
#include "core/resource/resource_types.h"
#include "core/audio/sound.h"

#include "core/resource_test_support.h"
#include "core/audio_fixture.h"

#include <cstring>
#include <memory>

using namespace OrvikOnline;
using ResourceTestSupport::TemporaryFolder;
using ResourceTestSupport::waitForLoader;

namespace {


class SoundTest : public ::testing::Test {
protected:
    // Each test gets a fresh folder holding a five-second silent WAV and a file that starts with
    // RIFF but does not decode. Chunks made by loadChunk are freed after the test.
    static void SetUpTestSuite() { openTestAudio(); }

    void SetUp() override
    {
        // On the dummy driver, a five-second sound from the previous test can still be playing, so
        // every channel is halted before any test counts free channels.
        Mix_HaltChannel(-1);
        folder.write("long.wav", makeWav(5.0));
        folder.write("broken.wav", "RIFF but nothing like a sound");
    }
    void TearDown() override
    {
        Mix_HaltChannel(-1);
        for (Mix_Chunk *chunk : chunks)
            Mix_FreeChunk(chunk);
    }

    Mix_Chunk *loadChunk()
    {
        Mix_Chunk *chunk = loadSoundChunk(folder / "long.wav");
        // EXPECT is used rather than ASSERT because gtest's fatal assertions only work in
        // functions returning void. The chunk is recorded even when it is null.
        EXPECT_NE(chunk, nullptr) << SDL_GetError();
        chunks.push_back(chunk);
        return chunk;
    }

    TemporaryFolder folder;
    std::vector<Mix_Chunk *> chunks;
};

TEST_F(SoundTest, DeviceIsOpenedAsTheGameNeedsIt)
{
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    ASSERT_EQ(Mix_QuerySpec(&frequency, &format, &channels), 1);
    EXPECT_EQ(frequency, 22050);
    EXPECT_EQ(format, AUDIO_S16LSB);
    EXPECT_EQ(channels, 2);
    // Mix_AllocateChannels(-1) only reads the channel count. 124 is exactly 31 sounds times the
    // limit of 4, which NoFreeChannelIsTheMixersError relies on.
    EXPECT_EQ(Mix_AllocateChannels(-1), 124);
    const SDL_AudioSpec &spec = AudioManager::instance().audioSpec();
    EXPECT_EQ(spec.freq, 22050);
    EXPECT_EQ(spec.format, AUDIO_S16LSB);
    EXPECT_EQ(spec.channels, 2);
    EXPECT_EQ(spec.samples, 1024);
    AudioManager::onMusicFinished(); // no music: nothing happens
}

TEST_F(SoundTest, FifthStartOfOneSoundIsRefusedSilently)
{
    Mix_Chunk *chunk = loadChunk();
    // Free channels are handed out lowest first, so the four starts land on channels 0, 1, 2 and
    // 3.
    for (int expected = 0; expected < 4; ++expected)
        EXPECT_EQ(playChunkOnFreeChannel(chunk), expected);
    // Refusing a start because of the per-sound limit must leave SDL's error text alone, and this
    // marker proves that.
    SDL_SetError("untouched");
    EXPECT_EQ(playChunkOnFreeChannel(chunk), -1);
    EXPECT_STREQ(SDL_GetError(), "untouched");
    EXPECT_EQ(channelsPlaying(chunk), 4);
}

TEST_F(SoundTest, FinishedChannelsNoLongerCount)
{
    Mix_Chunk *chunk = loadChunk();
    for (int i = 0; i < 4; ++i)
        playChunkOnFreeChannel(chunk);
    // Halting channel 2 leaves the chunk on three channels, and the lowest free channel is 2
    // again.
    Mix_HaltChannel(2);
    EXPECT_EQ(playChunkOnFreeChannel(chunk), 2);
    EXPECT_EQ(playChunkOnFreeChannel(chunk), -1);
}

TEST_F(SoundTest, EachSoundHasItsOwnLimit)
{
    Mix_Chunk *first = loadChunk();
    Mix_Chunk *second = loadChunk();
    for (int i = 0; i < 4; ++i) {
        EXPECT_NE(playChunkOnFreeChannel(first), -1);
        EXPECT_NE(playChunkOnFreeChannel(second), -1);
    }
    // Eight channels play, four per chunk, yet the first chunk is still refused, so the limit
    // counts per chunk rather than in total.
    EXPECT_EQ(Mix_Playing(-1), 8);
    EXPECT_EQ(playChunkOnFreeChannel(first), -1);
}

TEST_F(SoundTest, NoFreeChannelIsTheMixersError)
{
    // 31 sounds at 4 channels each fill all 124 channels. A new chunk is then under its own limit,
    // so the refusal and its message come from the mixer.
    for (int sound = 0; sound < 31; ++sound) {
        Mix_Chunk *chunk = loadChunk();
        for (int i = 0; i < 4; ++i)
            ASSERT_NE(playChunkOnFreeChannel(chunk), -1);
    }
    EXPECT_EQ(Mix_Playing(-1), 124);
    EXPECT_EQ(playChunkOnFreeChannel(loadChunk()), -1);
    EXPECT_STREQ(SDL_GetError(), "No free channels available");
}

TEST_F(SoundTest, MixerChecksComeFirst)
{
    // A null chunk and a chunk shorter than one 4-byte frame are both turned away with the mixer's
    // own error messages.
    EXPECT_EQ(playChunkOnFreeChannel(nullptr), -1);
    EXPECT_STREQ(SDL_GetError(), "Tried to play a NULL chunk");

    Uint8 twoBytes[2] = {0, 0}; // less than one 4-byte frame
    Mix_Chunk *tiny = Mix_QuickLoad_RAW(twoBytes, 2);
    ASSERT_NE(tiny, nullptr);
    EXPECT_EQ(playChunkOnFreeChannel(tiny), -1);
    EXPECT_STREQ(SDL_GetError(), "Tried to play a chunk with a bad frame");
    Mix_FreeChunk(tiny);
}

TEST_F(SoundTest, DestroyingASoundStopsItsChannels)
{
    // The Sound takes this chunk and is not added to chunks, so TearDown does not free it a second
    // time.
    auto *sound = new Sound("long.wav", loadSoundChunk(folder / "long.wav"));
    const int channel = playChunkOnFreeChannel(sound->chunk());
    ASSERT_NE(channel, -1);
    delete sound;
    EXPECT_EQ(Mix_Playing(channel), 0);
}

TEST_F(SoundTest, ReloadKeepsTheOldChunkUnlessTheNewFileDecodes)
{
    Sound sound("s.wav", loadSoundChunk(folder / "long.wav"));
    Mix_Chunk *original = sound.chunk();
    const int channel = playChunkOnFreeChannel(original);
    ASSERT_NE(channel, -1);

    // broken.wav fails to decode, so the Sound keeps its chunk and the channel goes on playing.
    sound.setLocalPath(folder / "broken.wav");
    sound.load();
    EXPECT_EQ(sound.chunk(), original);
    EXPECT_EQ(Mix_Playing(channel), 1);

    sound.setLocalPath(folder / "long.wav");
    sound.load();
    EXPECT_EQ(Mix_Playing(channel), 1) << "the new chunk waits until the main thread takes it";
    // Calling chunk() is what takes over the new chunk and frees the old one, so the channel is
    // checked once before this call and once after.
    Mix_Chunk *replaced = sound.chunk();
    EXPECT_NE(replaced, nullptr);
    EXPECT_NE(replaced, original);
    EXPECT_EQ(Mix_Playing(channel), 0) << "the old chunk's channel stopped when it was freed";
}

TEST_F(SoundTest, SoundsAsResourcesAreKeptForGood)
{
    ResourceManager manager;
    registerCoreResourceTypes(manager);
    manager.addSearchFolder(folder.path());

    ResourceRef<Sound> now = manager.get<Sound>("long.wav", false);
    ASSERT_TRUE(now);
    EXPECT_TRUE(now->isLoaded());
    // There are two references: the test's own and the manager's cache.
    EXPECT_EQ(now->referenceCount(), 2);
    EXPECT_NE(now->chunk(), nullptr);

    folder.write("later.wav", makeWav(0.1));
    ResourceRef<Sound> later;
    {
        // Holding the manager's lock while the count is read keeps the loader from finishing
        // first. The third reference is gone once waitForLoader returns.
        auto hold = manager.lock();
        later = manager.get<Sound>("later.wav", true);
        EXPECT_EQ(later->referenceCount(), 3);
    }
    ASSERT_TRUE(waitForLoader(manager));
    EXPECT_EQ(later->referenceCount(), 2);
    EXPECT_NE(later->chunk(), nullptr);

    // A file that exists but fails to decode gives no resource and is recorded as missing.
    EXPECT_FALSE(manager.get<Sound>("broken.wav", false));
    EXPECT_TRUE(manager.isMissing("broken.wav"));

    // A name with no file still yields a Sound, but it has no chunk and only the test holds it.
    // Playing its null chunk fails.
    ResourceRef<Sound> placeholder = manager.get<Sound>("absent.wav", false);
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->referenceCount(), 1) << "an empty placeholder is not kept";
    EXPECT_EQ(placeholder->chunk(), nullptr);
    EXPECT_EQ(playChunkOnFreeChannel(placeholder->chunk()), -1);

    now.reset();
    later.reset();
    placeholder.reset();
    EXPECT_EQ(manager.cachedCount(), 1u);
}

// The main thread asks for the chunks while the loader decodes them (run
// under ThreadSanitizer too).
TEST_F(SoundTest, ChunksLoadedOnTheLoaderAreTakenOverSafely)
{
    ResourceManager manager;
    registerCoreResourceTypes(manager);
    manager.addSearchFolder(folder.path());
    std::vector<ResourceRef<Sound>> sounds;
    for (int i = 0; i < 6; ++i) {
        const std::string name = "q" + std::to_string(i) + ".wav";
        folder.write(name, makeWav(0.05));
        sounds.push_back(manager.get<Sound>(name, true));
    }
    for (const ResourceRef<Sound> &sound : sounds) {
        Mix_Chunk *chunk = nullptr;
        // This polls for up to 20000 one-millisecond waits, so chunk() runs on this thread while
        // the loader may still be decoding the other files.
        for (int spin = 0; spin < 20000 && !chunk; ++spin) {
            chunk = sound->chunk();
            if (!chunk)
                SDL_Delay(1);
        }
        ASSERT_NE(chunk, nullptr);
        playChunkOnFreeChannel(chunk);
    }
    ASSERT_TRUE(waitForLoader(manager));
    for (const ResourceRef<Sound> &sound : sounds)
        EXPECT_TRUE(sound->isLoaded());
}

} // namespace
