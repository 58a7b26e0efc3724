// The check every image file passes before it is decoded.
//
// Images come from levels, ganis and the game server. A decoder reserves
// memory for the picture a file's header declares, and reads chunks of the
// length the file states, before it finds out whether the bytes are there:
// a file of a few hundred bytes could make it reserve gigabytes, and a
// small file that compresses a huge picture well takes seconds to decode.
// So the header is read first and an image is refused when:
// - it declares more than MAX_IMAGE_PIXELS pixels ("too large"; no game
//   image comes near: tilesets and sprite sheets are a few megapixels);
// - a PNG image data chunk's stated length runs past the bytes present
//   ("outofdata");
// - a PNG's image data is too short to hold the pixels its header declares
//   even at deflate's best ratio, for a picture of more than a megabyte
//   ("not enough pixels").
// The reasons are the decoders' own texts for the same faults, so the
// "IMAGE ERROR" line reads the same whichever found it. Everything else is
// left to the decoder, which reports it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace OrvikOnline {

constexpr uint64_t MAX_IMAGE_PIXELS = uint64_t{4096} * 4096;

// Null when the image may be decoded, else the reason it is refused.
const char *refuseImageHeader(const uint8_t *data, size_t size);

}  // namespace OrvikOnline
