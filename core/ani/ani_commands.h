// The commands a gani frame runs when it is entered: a pause (WAIT) and a
// sound (PLAYSOUND).
#pragma once

#include "core/ani/ani.h"

namespace OrvikOnline {

class Sound;

class AniCommandWait : public IAniCommand {
public:
    explicit AniCommandWait(int32_t milliseconds) : m_wait(milliseconds) {}
    const HashedString &kindKey() const override;
    // Sets the instance's pause.
    bool execute(AniInstance &instance) override;
    void release(std::vector<Resource *> &) override {}

    int32_t wait() const { return m_wait; }

private:
    int32_t m_wait;
};

class AniCommandPlaySound : public IAniCommand {
public:
    // Takes over one reference on `sound`.
    explicit AniCommandPlaySound(Sound *sound) : m_sound(sound) {}
    ~AniCommandPlaySound() override = default;
    const HashedString &kindKey() const override;
    // Starts the sound at full volume, unless it is empty or already plays
    // on as many channels as one sound may.
    bool execute(AniInstance &instance) override;
    void release(std::vector<Resource *> &held) override;

    Sound *sound() const { return m_sound; }

private:
    Sound *m_sound;
};

} // namespace OrvikOnline
