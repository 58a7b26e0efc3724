// How the resource manager makes and loads one kind of resource.
//
// Each kind registers itself with ResourceManager::registerType under its
// type key when its code is built (sounds here, images, ganis, tilesets
// where they are defined), so the manager dispatches on the key without
// knowing the classes.
#pragma once

#include "core/resource/resource.h"
#include "core/util/hashed_string.h"

#include <functional>
#include <memory>
#include <string>

namespace OrvikOnline {

struct ResourceType {
    // Both factories hand the new instance to the manager, which owns it.
    // An empty, not yet loaded instance named `name`: an asynchronous
    // request's object, or a placeholder for a file that is not there.
    // Unset when the kind has none (then it loads synchronously only).
    std::function<std::unique_ptr<Resource>(const HashedString &name)> makeEmpty;
    // The file at `path` loaded at once; null when it does not decode.
    // Unset when the kind has no synchronous loader.
    std::function<std::unique_ptr<Resource>(const HashedString &name, const std::string &path)> loadFile;
    // An asynchronous get queues an empty instance for the loader thread.
    bool loadsAsync = false;
    // A file not found still yields an empty instance (to be downloaded).
    bool placeholderWhenMissing = false;
    // One reference taken when the manager loads or queues it is never
    // given back, so it is kept for the life of the process (sounds).
    bool keepForever = false;
};

} // namespace OrvikOnline
