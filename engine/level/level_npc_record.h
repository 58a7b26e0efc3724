// An NPC as a level file describes it, waiting in its level until the
// level becomes active and the record is turned into a scripted NPC.
#pragma once

#include <cstdint>
#include <string>

namespace OrvikOnline {

struct LevelNpcRecord {
    std::string imageName;  // empty for none
    // "Door" for the text format's door images, the evaluated name of an
    // object marker, else empty (the code is then an inline class).
    std::string className;
    std::string code;
    double x = 0.0;  // pixels, relative to the level's top-left corner
    double y = 0.0;
    bool hasNamedClass = false;
    int32_t width = 0;  // pixels; 0 x 0 when the image size is unknown
    int32_t height = 0;
};

}  // namespace OrvikOnline
