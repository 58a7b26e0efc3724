// Positional sound and the queue of sounds waiting for their file.
#include "engine/core/orvik_engine.h"

#include "core/audio/audio_manager.h"
#include "core/audio/sound.h"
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
    // The queue's own reference: the manager hands out the one resource it
    // holds under the name, which is this sound.
    ResourceRef<Sound> held = m_resources.get<Sound>(sound->name(), true);
    if (held.get() != sound)
        return;
    m_soundQueue.push_back(QueuedSound{std::move(held), distance, now() + SOUND_QUEUE_TIMEOUT_MS});
}

void OrvikEngine::playSoundByName(const HashedString &name, Level *level, double x, double y)
{
    // Sounds are kept loaded for the life of the process once asked for, so
    // holding the reference for this call only is enough.
    if (ResourceRef<Sound> sound = m_resources.get<Sound>(name, true))
        playSound(sound.get(), level, x, y);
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
        Sound *sound = it->sound.get();
        if (sound->isLoaded()) {
            playSoundAtDistance(sound, it->distance);
        } else if (it->expiry < time) {
            std::printf("DELETING SOUND: %s\n", sound->name().c_str());
        } else {
            ++it;
            continue;
        }
        it = m_soundQueue.erase(it); // gives the queue's reference back
    }
}

} // namespace OrvikOnline
