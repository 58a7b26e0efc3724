// Positional sound and the queue of sounds waiting for their file.
#include "engine/core/orvik_engine.h"

#include "core/audio/audio_manager.h"
#include "core/audio/sound.h"
#include "core/util/key_constants.h"
#include "engine/entity/abstract_level_entity.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace OrvikOnline {

void OrvikEngine::playSound(Sound *sound, Level *level, double x, double y)
{
    if (!sound)
        return;
    // Without a local player in a level there is no listener to place the
    // sound against.
    AbstractLevelEntity *player = getLocalPlayer();
    if (!player || !player->getLevel())
        return;
    if (!inSameWorld(level, player->getLevel()))
        return;

    const IRectangle &view = getViewRect();
    const double dx = view.getX() + view.getWidth() / 2.0 - x;
    const double dy = view.getY() + view.getHeight() / 2.0 - y;
    const double distance = std::sqrt(dx * dx + dy * dy) / SOUND_SILENT_DISTANCE;

    if (sound->isLoaded()) {
        playSoundAtDistance(sound, distance);
        return;
    }
    std::printf("ADDED SOUND TO QUEUE: %s\n", sound->name().c_str());
    Resource *held = m_resources.get(sound->name(), HS_SOUND, true);
    if (held != sound) {
        // The manager holds another resource under the name (cannot happen
        // for a sound it handed out): do not queue what we cannot release.
        m_resources.release(held);
        return;
    }
    m_soundQueue.push_back(QueuedSound{sound, distance, now() + SOUND_QUEUE_TIMEOUT_MS});
}

void OrvikEngine::playSoundByName(const HashedString &name, Level *level, double x, double y)
{
    // The reference taken here is kept: a sound once played by name stays
    // loaded (sounds are kept for the life of the process anyway).
    Resource *resource = m_resources.get(name, HS_SOUND, true);
    if (auto *sound = dynamic_cast<Sound *>(resource))
        playSound(sound, level, x, y);
}

void OrvikEngine::playSoundAtDistance(Sound *sound, double distance)
{
    Mix_Chunk *chunk = sound->chunk();
    if (!chunk)
        return;
    const int channel = playChunkOnFreeChannel(chunk);
    if (channel < 0)
        return;
    const float loudness = 1.0f - static_cast<float>(std::min(distance, 1.0));
    Mix_Volume(channel, static_cast<int>(loudness * 128.0f));
}

void OrvikEngine::playQueuedSounds(uint64_t time)
{
    for (auto it = m_soundQueue.begin(); it != m_soundQueue.end();) {
        Sound *sound = it->sound;
        if (sound->isLoaded()) {
            playSoundAtDistance(sound, it->distance);
        } else if (it->expiry < time) {
            std::printf("DELETING SOUND: %s\n", sound->name().c_str());
        } else {
            ++it;
            continue;
        }
        it = m_soundQueue.erase(it);
        m_resources.release(sound);
    }
}

} // namespace OrvikOnline
