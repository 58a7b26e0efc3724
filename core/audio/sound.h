// A sound effect resource: one decoded mixer chunk.
//
// The loader thread may reload a sound while the main thread plays it, so
// load() only stages the new chunk; chunk() (main thread) adopts it, freeing
// the old one, which stops the channels that still play it.
#pragma once

#include "core/resource/resource.h"

#include <SDL_mixer.h>

#include <mutex>

namespace OrvikOnline {

class ResourceManager;

class Sound : public Resource {
public:
    explicit Sound(const HashedString &name, Mix_Chunk *chunk = nullptr);
    // Frees the chunk; the mixer stops every channel that plays it first.
    ~Sound() override;

    // Decodes the file at the local path (WAV, AIFF, VOC, Ogg Vorbis; plain
    // files only). A file that does not decode leaves the sound as it was.
    void load() override;
    const HashedString &typeKey() const override { return resourceTypeKey(); }
    // HS_SOUND: the key ResourceManager::get<Sound> asks for.
    static const HashedString &resourceTypeKey();

    // The current chunk, or null for an empty sound. Main thread.
    Mix_Chunk *chunk();

private:
    std::mutex m_stageMutex;
    Mix_Chunk *m_chunk;
    Mix_Chunk *m_staged = nullptr;
};

// Decodes a sound file into a chunk; null when it does not decode.
Mix_Chunk *loadSoundChunk(const std::string &path);

// Sounds load at once or on the loader thread, missing files become empty
// placeholders, and every sound the manager loads or queues is kept for the
// life of the process.
void registerSoundType(ResourceManager &manager);

} // namespace OrvikOnline
