/*
 * Runs the two frame commands on entry: WAIT hands its stored milliseconds to the instance's
 * pause, and PLAYSOUND starts its sound's chunk through playChunkOnFreeChannel at full volume;
 * both return false.
 */
#include "core/ani/ani_commands.h"

#include "core/ani/ani_instance.h"
#include "core/audio/audio_manager.h"
#include "core/util/key_constants.h"
#include "core/audio/sound.h"

namespace OrvikOnline {

const HashedString &AniCommandWait::kindKey() const { return HS_WAIT; }

bool AniCommandWait::execute(AniInstance &instance)
{
    instance.setWait(m_wait);
    return false;
}

const HashedString &AniCommandPlaySound::kindKey() const { return HS_PLAYSOUND; }

bool AniCommandPlaySound::execute(AniInstance &)
{
    // A command without a sound, or a sound without a chunk, plays nothing.
    Mix_Chunk *chunk = m_sound ? m_sound->chunk() : nullptr;
    if (!chunk)
        return false;
    const int channel = playChunkOnFreeChannel(chunk);
    // -1 would set the volume of every channel.
    if (channel >= 0)
        Mix_Volume(channel, MIX_MAX_VOLUME);
    return false;
}

} // namespace OrvikOnline
