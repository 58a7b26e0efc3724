// Sound for tests: the audio set-up on SDL's dummy driver, and sound files
// made here rather than shipped.
#pragma once

#include "core/audio/audio_manager.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

// Opens the audio device once per process, as the game does (a suite may
// be repeated); call from SetUpTestSuite.
inline void openTestAudio()
{
    static const bool opened = SDL_Init(SDL_INIT_AUDIO) == 0 && OrvikOnline::AudioManager::instance().open();
    ASSERT_TRUE(opened) << SDL_GetError();
}

// A RIFF WAVE file of silence in the mixer's own format.
inline std::string makeWav(double seconds)
{
    const uint32_t frames = uint32_t(22050 * seconds);
    const uint32_t dataBytes = frames * 4;
    std::string wav;
    auto put32 = [&wav](uint32_t v) { for (int i = 0; i < 4; ++i) wav += char(v >> (8 * i)); };
    auto put16 = [&wav](uint16_t v) { wav += char(v); wav += char(v >> 8); };
    wav += "RIFF";
    put32(36 + dataBytes);
    wav += "WAVEfmt ";
    put32(16);
    put16(1);         // PCM
    put16(2);         // stereo
    put32(22050);     // frames per second
    put32(22050 * 4); // bytes per second
    put16(4);         // bytes per frame
    put16(16);        // bits per sample
    wav += "data";
    put32(dataBytes);
    wav.append(dataBytes, '\0');
    return wav;
}
