// Shared set-up of the gani tests: a resource manager that loads images,
// sounds and ganis from a temporary folder, on a clock the test moves, and
// writers for the gani, image and sound files the tests need.
#pragma once

#include "core/ani/ani.h"
#include "core/audio/audio_manager.h"
#include "core/render/image.h"
#include "core/util/key_constants.h"
#include "core/resource/resource_manager.h"
#include "core/audio/sound.h"

#include "png_fixture.h"
#include "resource_test_support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

namespace ani_test {

using namespace OrvikOnline;

// A RIFF WAVE file of silence in the mixer's own format.
inline std::string makeWav(double seconds)
{
    const uint32_t frames = uint32_t(22050 * seconds);
    const uint32_t dataBytes = frames * 4;
    std::string wav;
    auto put32 = [&wav](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            wav += char(v >> (8 * i));
    };
    auto put16 = [&wav](uint16_t v) {
        wav += char(v);
        wav += char(v >> 8);
    };
    wav += "RIFF";
    put32(36 + dataBytes);
    wav += "WAVEfmt ";
    put32(16);
    put16(1);
    put16(2);
    put32(22050);
    put32(22050 * 4);
    put16(4);
    put16(16);
    wav += "data";
    put32(dataBytes);
    wav.append(dataBytes, '\0');
    return wav;
}

inline std::string bytesText(const png_fixture::Bytes &bytes) { return std::string(bytes.begin(), bytes.end()); }

// A w x h RGBA PNG of one colour (0xRRGGBBAA).
inline std::string solidPng(uint32_t w, uint32_t h, uint32_t colour)
{
    std::vector<uint8_t> samples;
    for (uint32_t i = 0; i < w * h; ++i)
        for (int shift : {24, 16, 8, 0})
            samples.push_back(uint8_t(colour >> shift));
    return bytesText(png_fixture::plainPng(w, h, 6, samples));
}

class AniFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Once per process, as the game does.
        static const bool opened = SDL_Init(SDL_INIT_AUDIO) == 0 && AudioManager::instance().open();
        ASSERT_TRUE(opened) << SDL_GetError();
    }

    AniFixture()
        : manager(std::make_unique<ResourceManager>([this] { return now.load(); }, [] { return 0; }))
    {
        registerImageType(*manager);
        registerSoundType(*manager);
        registerAniType(*manager);
        manager->setBaseDirectory(folder.path());
        manager->addSearchFolder(folder.path());
    }

    ~AniFixture() override { Mix_HaltChannel(-1); }

    void write(const std::string &name, const std::string &text) const { folder.write(name, text); }

    // The gani loaded at once (the test's reference is given back at the end).
    Ani *loadAni(const std::string &name, const std::string &text)
    {
        write(name, text);
        return getAni(name);
    }

    Ani *getAni(const std::string &name, bool async = false)
    {
        ResourceRef<Ani> ani = manager->get<Ani>(HashedString(name), async);
        Ani *raw = ani.get();
        if (ani)
            held.push_back(std::move(ani));
        return raw;
    }

    // Gives back the test's references (before the manager goes).
    void releaseHeld()
    {
        held.clear();
    }

    ResourceTestSupport::TemporaryFolder folder;
    std::atomic<uint64_t> now{1000};
    std::unique_ptr<ResourceManager> manager;
    std::vector<ResourceRef<Resource>> held;
};

} // namespace ani_test
