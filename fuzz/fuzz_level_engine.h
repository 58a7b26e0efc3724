// The engine of a level-reader fuzz target, made on first use: a bare
// engine whose resources find one tileset file, written into a temporary
// folder of the target's own.
#pragma once

#include "engine/core/bare_engine.h"

#include <SDL.h>

#include <filesystem>
#include <fstream>

namespace fuzz_level_engine {

inline OrvikOnline::BareEngine &engine(const char *folderName, const char *tilesetFile, const char *tilesetJson)
{
    static OrvikOnline::BareEngine *instance = [&] {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        auto *made = new OrvikOnline::BareEngine;
        const std::filesystem::path folder = std::filesystem::temp_directory_path() / folderName;
        std::filesystem::create_directories(folder);
        std::ofstream(folder / tilesetFile) << tilesetJson;
        made->resources().addSearchFolder(folder.string());
        return made;
    }();
    return *instance;
}

}  // namespace fuzz_level_engine
