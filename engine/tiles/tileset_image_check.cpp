#include "engine/tiles/tileset_image_check.h"

#include "core/render/image.h"
#include "core/resource/resource_manager.h"
#include "core/resource/safe_file_name.h"

#include <cstdio>

namespace OrvikOnline {

TilesetImageState tilesetImageState(const Image *image, const ResourceManager &resources)
{
    if (!image)
        return TilesetImageState::Missing;
    // The image was queued before this call. The loader marks it loaded
    // (with its size) before it counts itself idle again, so when it was
    // idle first, an image not loaded after that had no file to load.
    const bool loaderIdle = resources.loaderIdle();
    if (image->isLoaded())
        return image->width() > 0 ? TilesetImageState::Drawable : TilesetImageState::Undecodable;
    // A file server may still send it.
    if (!loaderIdle || resources.fileServerConnection())
        return TilesetImageState::Pending;
    return TilesetImageState::Missing;
}

bool checkTilesetImage(const Image *image, const ResourceManager &resources, const char *ownerKind,
                       const std::string &ownerName, const std::string &imageName)
{
    const TilesetImageState state = tilesetImageState(image, resources);
    if (state == TilesetImageState::Pending)
        return false;
    const std::string owner = printableName(ownerName);
    if (state == TilesetImageState::Missing && imageName.empty())
        std::fprintf(stderr, "Warning: %s %s names no tileset image; its tiles are not drawn\n", ownerKind,
                     owner.c_str());
    else if (state == TilesetImageState::Missing)
        std::fprintf(stderr, "Warning: %s %s: its tileset image %s cannot be found; its tiles are not drawn\n",
                     ownerKind, owner.c_str(), printableName(imageName).c_str());
    else if (state == TilesetImageState::Undecodable)
        std::fprintf(
            stderr, "Warning: %s %s: its tileset image %s is not a picture that can be read; its tiles are not drawn\n",
            ownerKind, owner.c_str(), printableName(imageName).c_str());
    return true;
}

}  // namespace OrvikOnline
