/*
 * Keeps a sound's mixer chunk and swaps in reloads: load() decodes the file and parks the result
 * in a staged slot under the mutex, and the next chunk() call moves it into place and frees the
 * chunk it replaces.
 */
#include "core/audio/sound.h"

#include "core/util/key_constants.h"
#include "core/resource/resource_manager.h"

namespace OrvikOnline {

Sound::Sound(const HashedString &name, Mix_Chunk *chunk) : Resource(name), m_chunk(chunk) {}

Sound::~Sound()
{
    if (m_staged)
        Mix_FreeChunk(m_staged);
    if (m_chunk)
        Mix_FreeChunk(m_chunk);
}

const HashedString &Sound::resourceTypeKey() { return HS_SOUND; }

Mix_Chunk *loadSoundChunk(const std::string &path)
{
    SDL_RWops *source = SDL_RWFromFile(path.c_str(), "rb");
    if (!source)
        return nullptr;
    // The 1 hands the file source to the mixer, which closes it.
    return Mix_LoadWAV_RW(source, 1);
}

void Sound::load()
{
    Mix_Chunk *loaded = loadSoundChunk(localPath());
    if (!loaded)
        return;
    // Decoding ran before locking, so the lock covers only the pointer swap.
    std::lock_guard<std::mutex> lock(m_stageMutex);
    // A staged chunk that chunk() has not adopted yet is replaced.
    if (m_staged)
        Mix_FreeChunk(m_staged);
    m_staged = loaded;
}

Mix_Chunk *Sound::chunk()
{
    std::lock_guard<std::mutex> lock(m_stageMutex);
    if (m_staged) {
        if (m_chunk)
            Mix_FreeChunk(m_chunk);
        m_chunk = m_staged;
        m_staged = nullptr;
    }
    return m_chunk;
}

void registerSoundType(ResourceManager &manager)
{
    ResourceType type;
    type.makeEmpty = [](const HashedString &name) -> std::unique_ptr<Resource> {
        return std::make_unique<Sound>(name);
    };
    type.loadFile = [](const HashedString &name, const std::string &path) -> std::unique_ptr<Resource> {
        Mix_Chunk *chunk = loadSoundChunk(path);
        // A file that does not decode yields no resource at all.
        return chunk ? std::make_unique<Sound>(name, chunk) : nullptr;
    };
    type.loadsAsync = true;
    type.placeholderWhenMissing = true;
    type.keepForever = true;
    manager.registerType(HS_SOUND, std::move(type));
}

} // namespace OrvikOnline
