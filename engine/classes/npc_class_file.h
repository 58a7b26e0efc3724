// The NPC class file: a text file whose first line is exactly "NPC001",
// followed by lines chosen by their first word (compared case-sensitively,
// words split at spaces):
//   IMAGE name                 the class's image (control bytes, spaces and
//                              bytes from 128 up trimmed)
//   WEAPONNAME text...         the weapon name: the rest of the line
//   IMAGESHAPE x y w h         the part of the image its NPCs draw
//   SHAPE w h                  the size of its NPCs
//   CLIENTCODE ... CLIENTCODEEND   client-side code (to the end of the file
//   SERVERCODE ... SERVERCODEEND   server-side code  when the end line is missing)
// Other lines, and lines with fewer words than their row needs, are ignored.
// Reading only: nothing here compiles or runs the code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace OrvikOnline {

// The file's first line.
inline constexpr const char *kNpcClassFileHeader = "NPC001";

struct NpcClassFile {
    enum class Side { Client, Server };
    // One code block, in file order; each line is followed by "\n".
    struct CodeBlock {
        Side side;
        std::string code;
    };

    std::string image;
    bool hasImage = false;
    std::string weaponName;
    bool hasWeaponName = false;
    bool hasImageShape = false;
    int32_t imageShape[4] = {};
    bool hasShape = false;
    int32_t shapeWidth = -1;
    int32_t shapeHeight = -1;
    std::vector<CodeBlock> code;
};

// False, with `file` untouched, when the first line is not exactly the
// header.
bool readNpcClassFile(const std::vector<std::string> &lines, NpcClassFile &file);

// Without leading and trailing bytes whose signed value is 32 or less
// (control characters, space and every byte from 128 up).
std::string trimWhitespace(const std::string &text);

} // namespace OrvikOnline
