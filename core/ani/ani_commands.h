// The commands a gani frame runs when it is entered: a pause (WAIT) and a
// sound (PLAYSOUND).
#pragma once

#include "core/ani/ani.h"
#include "core/audio/sound.h"

namespace OrvikOnline {

class AniCommandWait : public IAniCommand {
public:
    explicit AniCommandWait(int32_t milliseconds) : m_wait(milliseconds) {}
    const HashedString &kindKey() const override;
    // Sets the instance's pause.
    bool execute(AniInstance &instance) override;

    int32_t wait() const { return m_wait; }

private:
    int32_t m_wait;
};

class AniCommandPlaySound : public IAniCommand {
public:
    explicit AniCommandPlaySound(ResourceRef<Sound> sound) : m_sound(std::move(sound)) {}
    const HashedString &kindKey() const override;
    // Starts the sound at full volume, unless it is empty or already plays
    // on as many channels as one sound may.
    bool execute(AniInstance &instance) override;

    Sound *sound() const { return m_sound.get(); }

private:
    ResourceRef<Sound> m_sound;
};

} // namespace OrvikOnline
