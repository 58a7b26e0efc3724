// Whether the tileset image a level or a world map draws its tiles with has
// turned out to give no picture, and the one warning that says so.
//
// The image is looked up asynchronously on the first tile draw: the
// resource manager hands out an empty image and its loader thread reads the
// file later. Playing from local files (no file-server connection), the
// lookup has ended once the loader is idle: an image still not loaded had
// no file, one loaded without a size had a file that did not decode. With
// a file-server connection a missing file may still arrive, so nothing is
// decided then.
#pragma once

#include <string>

namespace OrvikOnline {

class Image;
class ResourceManager;

enum class TilesetImageState {
    Pending,      // not decided yet: look again at the next draw
    Drawable,     // the picture is there
    Missing,      // no such file (or no name, or the lookup was refused)
    Undecodable,  // the file is not a picture that can be read
};

// What became of `image` (null: the lookup gave nothing).
TilesetImageState tilesetImageState(const Image *image, const ResourceManager &resources);

// Checks the image once it is decided and prints one "Warning: " line on
// standard error when it gives no picture, naming the owner (`ownerKind`
// "level" or "world map" and its name) and the image. True once decided:
// the caller then stops asking.
bool checkTilesetImage(const Image *image, const ResourceManager &resources, const char *ownerKind,
                       const std::string &ownerName, const std::string &imageName);

}  // namespace OrvikOnline
