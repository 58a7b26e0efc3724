// The audio set-up made once at start, and the routine that starts a sound
// effect without letting one sound hold more than 4 mixer channels.
//
// Sound effects only: the mixer runs at 22050 Hz, signed 16-bit little-
// endian, stereo, 1024-sample chunks, with 124 mixing channels; no music is
// ever loaded.
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>

namespace OrvikOnline {

class AudioManager {
public:
    // The one manager, made on first use and never destroyed.
    static AudioManager &instance();

    // Opens the mixer; false when the audio device cannot be opened (the
    // program then runs without sound).
    bool open();
    // The mixer's music-finished hook (mixer thread).
    static void onMusicFinished();

    const SDL_AudioSpec &audioSpec() const { return m_audioSpec; }

    AudioManager(const AudioManager &) = delete;
    AudioManager &operator=(const AudioManager &) = delete;

private:
    AudioManager() = default;
    ~AudioManager() = default;

    SDL_AudioSpec m_audioSpec{};
    std::atomic<Mix_Music *> m_music{nullptr};
};

// Most channels one sound may play on at the same time.
constexpr int MAX_CHANNELS_PER_SOUND = 4;

// Plays the chunk once on the lowest free channel, unless 4 channels already
// play it; returns the channel or -1. The mixer's own checks (null chunk,
// chunk shorter than one frame) come first and set SDL's error text, as
// does a start with no free channel; the per-sound limit sets none. A caller
// that receives -1 must not set a volume (Mix_Volume(-1) means every
// channel).
int playChunkOnFreeChannel(Mix_Chunk *chunk);

// How many mixer channels are playing the chunk now.
int channelsPlaying(const Mix_Chunk *chunk);

} // namespace OrvikOnline
