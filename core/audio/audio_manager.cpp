#include "core/audio/audio_manager.h"

#include <mutex>

namespace OrvikOnline {

AudioManager &AudioManager::instance()
{
    static AudioManager *manager = new AudioManager(); // never destroyed
    return *manager;
}

bool AudioManager::open()
{
    Mix_Init(MIX_INIT_OGG); // without Ogg support only Ogg files fail
    Mix_HookMusicFinished(&AudioManager::onMusicFinished);
    m_audioSpec = SDL_AudioSpec{};
    m_audioSpec.freq = 22050;
    m_audioSpec.format = AUDIO_S16LSB;
    m_audioSpec.channels = 2;
    m_audioSpec.samples = 1024;
    m_music.store(nullptr);
    if (Mix_OpenAudio(22050, AUDIO_S16LSB, 2, 1024) != 0)
        return false;
    Mix_AllocateChannels(124);
    return true;
}

void AudioManager::onMusicFinished()
{
    Mix_Music *music = instance().m_music.exchange(nullptr);
    if (music) {
        Mix_HaltMusic();
        Mix_FreeMusic(music);
    }
}

int channelsPlaying(const Mix_Chunk *chunk)
{
    // The mixer thread only ever ends channels, so a count taken through
    // these calls can be stale only towards too many, never too few.
    const int channels = Mix_AllocateChannels(-1);
    int playing = 0;
    for (int channel = 0; channel < channels; ++channel) {
        if (Mix_Playing(channel) && Mix_GetChunk(channel) == chunk)
            ++playing;
    }
    return playing;
}

int playChunkOnFreeChannel(Mix_Chunk *chunk)
{
    // Let the mixer report a null chunk or one without a whole frame in its
    // own words before counting.
    if (!chunk)
        return Mix_PlayChannel(-1, chunk, 0);
    int frequency = 0, outputChannels = 0;
    Uint16 format = 0;
    if (Mix_QuerySpec(&frequency, &format, &outputChannels)) {
        const Uint32 frameBytes = Uint32(SDL_AUDIO_BITSIZE(format) / 8) * Uint32(outputChannels);
        if (chunk->alen < frameBytes)
            return Mix_PlayChannel(-1, chunk, 0);
    }

    // Starts are serialised so that two threads cannot both pass the count.
    // SDL_LockAudio is not used: it locks the legacy audio device, not the
    // one the mixer opened; the mixer locks its own device inside
    // Mix_PlayChannel.
    static std::mutex startLock;
    std::lock_guard<std::mutex> lock(startLock);
    if (channelsPlaying(chunk) >= MAX_CHANNELS_PER_SOUND)
        return -1;
    return Mix_PlayChannel(-1, chunk, 0);
}

} // namespace OrvikOnline
