// Fonts that scripts load (fontLoad), kept in the GUI font atlas once per
// file and pixel size: a script that asks for the same font every frame
// gets the same font back and the atlas does not grow.
//
// A file is checked before the atlas sees it, since the GUI library stops
// the program on a file it cannot open or parse: the name must be a safe
// relative path inside the game's folder and outside the download cache
// (files from a server are not handed to the glyph rasteriser), the file a
// regular file of at most kMaxFileBytes that parses as a TrueType font, the
// size a finite number in [1, kMaxPixelSize], and the font must build in a
// scratch atlas of its own. At most kMaxFonts fonts are loaded. Fonts live
// as long as the atlas; the cache never frees them. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

struct ImFont;

namespace OrvikOnline {

enum class FontLoadResult {
    Loaded,       // added to the atlas now
    Cached,       // loaded before at that size
    NoContext,    // no GUI context
    BadName,      // absolute, climbing out, in the download cache, ...
    BadSize,      // not a finite size in range
    Unreadable,   // missing, not a regular file, too large, unreadable
    NotAFont,     // does not parse or build as a TrueType font
    Full,         // kMaxFonts fonts are loaded already
    AtlasLocked,  // a GUI frame is open: the atlas takes no new font now
};

class FontCache {
public:
    static constexpr size_t kMaxFonts = 32;
    static constexpr double kMaxPixelSize = 128;
    static constexpr size_t kMaxFileBytes = 16u << 20;
    // Folder (first path part, any case) that holds files from servers.
    static constexpr const char *kDownloadFolder = "cache";

    // The font of that file at that size in the current GUI context's atlas;
    // null when refused (the reason in `result`). A font added now leaves
    // the atlas to be rebuilt. While a GUI frame is open the atlas is
    // locked: fonts loaded before are still handed out, new ones refused.
    ImFont *load(const std::string &path, double size, FontLoadResult *result = nullptr);
    size_t size() const { return m_fonts.size(); }

private:
    std::map<std::pair<std::string, float>, ImFont *> m_fonts;
};

// Whether the bytes are a TrueType font the glyph rasteriser accepts and
// whose glyphs (U+0020 to U+00FF) fit the atlas at that pixel size.
bool isUsableFontData(const unsigned char *bytes, size_t length, double pixelSize);

}  // namespace OrvikOnline
