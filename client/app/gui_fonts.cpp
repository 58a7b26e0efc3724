/*
 * Checks a font file before the GUI library opens it. A file that passes is added to the atlas.
 * Otherwise a warning is printed and the built-in font is added at the same pixel size.
 */
#include "client/app/gui_fonts.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace OrvikOnline {

bool looksLikeFontFile(const char *path)
{
    struct stat info;
    // A null path, a path that is not a regular file (such as a directory), or a file under 12
    // bytes is rejected without being opened.
    if (!path || ::stat(path, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 12)
        return false;
    FILE *file = std::fopen(path, "rb");
    if (!file)
        return false;
    unsigned char head[4] = {};
    const bool read = std::fread(head, 1, sizeof head, file) == sizeof head;
    std::fclose(file);
    if (!read)
        return false;
    // The first four bytes must equal one of these four signatures exactly.
    static const unsigned char kinds[][4] = {
        {0, 1, 0, 0}, {'t', 'r', 'u', 'e'}, {'O', 'T', 'T', 'O'}, {'t', 't', 'c', 'f'}};
    for (const auto &kind : kinds)
        if (std::memcmp(head, kind, sizeof head) == 0)
            return true;
    return false;
}

ImFont *addGuiFont(const char *path, float size, const ImWchar *ranges)
{
    ImFontAtlas *atlas = ImGui::GetIO().Fonts;
    if (looksLikeFontFile(path)) {
        if (ImFont *font = atlas->AddFontFromFileTTF(path, size, nullptr, ranges))
            return font;
    }
    // This warning is also printed when the file looked right but the atlas still returned no
    // font.
    std::fprintf(stderr, "Warning: the font %s cannot be read; the built-in font stands in\n", path);
    ImFontConfig config;
    // The requested size is carried into the fallback, so the built-in font is added at the size
    // that was asked for.
    config.SizePixels = size;
    return atlas->AddFontDefault(&config);
}

}  // namespace OrvikOnline
