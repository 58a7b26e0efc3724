#include "client/script/font_cache.h"

#include "core/resource/safe_file_name.h"
#include "core/resource/search_folders.h"

#include <imgui.h>
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace OrvikOnline {

namespace {

bool inDownloadFolder(const std::string &path)
{
    const size_t slash = path.find('/');
    const std::string first = asciiLower(path.substr(0, slash));
    return first == FontCache::kDownloadFolder;
}

// The whole regular file, at most `limit` bytes; false otherwise.
bool readSmallFile(const std::string &path, size_t limit, std::vector<unsigned char> &bytes)
{
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    struct stat info {};
    bool ok = fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
              static_cast<uint64_t>(info.st_size) <= limit;
    if (ok) {
        bytes.resize(static_cast<size_t>(info.st_size));
        ok = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }
    std::fclose(file);
    return ok;
}

// Largest glyph box side, and largest sum of box areas, in atlas pixels.
constexpr int64_t kMaxGlyphPixels = 1024;
constexpr uint64_t kMaxGlyphArea = 4096u * 1024u;

// A copy the atlas owns and frees (IM_FREE).
void *atlasCopy(const std::vector<unsigned char> &bytes)
{
    void *copy = IM_ALLOC(bytes.size());
    std::memcpy(copy, bytes.data(), bytes.size());
    return copy;
}

}  // namespace

namespace {

// Big-endian reads of a font file whose length is known.
struct FontBytes {
    const unsigned char *data;
    size_t length;
    bool has(uint64_t at, uint64_t size) const { return at <= length && size <= length - at; }
    uint32_t u16(size_t at) const { return static_cast<uint32_t>(data[at] << 8 | data[at + 1]); }
    uint32_t u32(size_t at) const { return u16(at) << 16 | u16(at + 2); }
};

struct FontTable {
    uint64_t offset = 0, length = 0;
    bool present = false;
};

// The cmap subtable the rasteriser will use (a Unicode one) lies inside
// the cmap table, with its glyph arrays.
bool usableCharacterMap(const FontBytes &f, const FontTable &cmap)
{
    if (cmap.length < 4)
        return false;
    const uint64_t records = f.u16(size_t(cmap.offset + 2));
    if (4 + records * 8 > cmap.length)
        return false;
    uint64_t chosen = 0;
    for (uint64_t i = 0; i < records; ++i) {
        const size_t record = size_t(cmap.offset + 4 + i * 8);
        const uint32_t platform = f.u16(record), encoding = f.u16(record + 2);
        if (platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10)))
            chosen = f.u32(record + 4);  // the last one found is used
    }
    if (chosen == 0 || chosen + 4 > cmap.length)
        return false;
    const uint64_t at = cmap.offset + chosen, room = cmap.length - chosen;
    switch (f.u16(size_t(at))) {
    case 0:
        return room >= 6 + 256;
    case 4: {
        if (room < 14)
            return false;
        const uint64_t segments = f.u16(size_t(at + 6)) >> 1;
        const uint64_t searchRange = f.u16(size_t(at + 8)) >> 1, rangeShift = f.u16(size_t(at + 12)) >> 1;
        // Four arrays of segments, the pad and one item past them (where
        // the search may stop); the search looks at most one search range
        // and one range shift past its start.
        if (segments == 0 || 18 + segments * 8 > room || (rangeShift + searchRange) * 2 > segments * 2 + 2)
            return false;
        // Glyph arrays reached through range offsets, for the characters
        // the atlas builds.
        for (uint64_t item = 0; item <= segments; ++item) {
            const uint32_t last = f.u16(size_t(at + 14 + 2 * item));
            const uint32_t first = f.u16(size_t(at + 16 + segments * 2 + 2 * item));
            const uint64_t rangeAt = 16 + segments * 6 + 2 * item;
            const uint32_t offset = f.u16(size_t(at + rangeAt));
            if (offset == 0)
                continue;
            for (uint32_t c = std::max<uint32_t>(first, 0x20); c <= std::min<uint32_t>(last, 0xFF); ++c) {
                if (rangeAt + offset + (c - first) * 2 + 2 > room)
                    return false;
            }
        }
        return true;
    }
    case 6:
        return room >= 10 && 10 + uint64_t(f.u16(size_t(at + 8))) * 2 <= room;
    case 12:
    case 13:
        return room >= 16 && 16 + uint64_t(f.u32(size_t(at + 12))) * 12 <= room;
    default:
        return false;
    }
}

}  // namespace

bool isUsableFontData(const unsigned char *bytes, size_t length, double pixelSize)
{
    // The rasteriser reads offsets from the data without checking them
    // against its length: a font is accepted only when every table and
    // record it reads on the way to the glyph boxes lies inside the bytes.
    // TrueType outlines only (no CFF, no collections).
    if (!bytes || length < 12 || length > FontCache::kMaxFileBytes)
        return false;
    if (!std::isfinite(pixelSize) || pixelSize < 1 || pixelSize > FontCache::kMaxPixelSize)
        return false;
    const FontBytes f{bytes, length};
    const uint32_t tag = f.u32(0);
    if (tag != 0x00010000 && tag != 0x74727565 /* "true" */)
        return false;
    const size_t tables = f.u16(4);
    if (!f.has(12, uint64_t(tables) * 16))
        return false;
    FontTable cmap, head, hhea, hmtx, loca, glyf, maxp;
    const uint64_t directoryEnd = 12 + uint64_t(tables) * 16;
    for (size_t i = 0; i < tables; ++i) {
        const size_t record = 12 + i * 16;
        const FontTable table{f.u32(record + 8), f.u32(record + 12), true};
        // The rasteriser takes a table at offset 0 for a missing one.
        if (!f.has(table.offset, table.length) || table.offset < directoryEnd)
            return false;
        FontTable *slot = nullptr;
        switch (f.u32(record)) {
        case 0x636D6170:
            slot = &cmap;
            break;  // "cmap"
        case 0x68656164:
            slot = &head;
            break;  // "head"
        case 0x68686561:
            slot = &hhea;
            break;  // "hhea"
        case 0x686D7478:
            slot = &hmtx;
            break;  // "hmtx"
        case 0x6C6F6361:
            slot = &loca;
            break;  // "loca"
        case 0x676C7966:
            slot = &glyf;
            break;  // "glyf"
        case 0x6D617870:
            slot = &maxp;
            break;  // "maxp"
        default:
            break;
        }
        // The rasteriser uses the first table of a tag.
        if (slot && !slot->present)
            *slot = table;
    }
    if (!cmap.present || !head.present || !hhea.present || !hmtx.present || !loca.present || !glyf.present ||
        !maxp.present)
        return false;
    if (head.length < 54 || hhea.length < 36 || maxp.length < 6 || !usableCharacterMap(f, cmap))
        return false;
    // Horizontal metrics: the long entries, then a bearing for each other
    // glyph.
    const uint64_t glyphs = f.u16(size_t(maxp.offset + 4));
    const uint64_t longMetrics = f.u16(size_t(hhea.offset + 34));
    if (longMetrics == 0 || hmtx.length < longMetrics * 4 + (glyphs > longMetrics ? (glyphs - longMetrics) * 2 : 0))
        return false;
    stbtt_fontinfo info;
    if (stbtt_GetFontOffsetForIndex(bytes, 0) != 0 || !stbtt_InitFont(&info, bytes, 0) || info.numGlyphs <= 0)
        return false;
    // Glyph boxes are read through the location table: every entry must be
    // there and point inside the glyph table.
    const uint64_t entry = info.indexToLocFormat == 0 ? 2 : 4;
    if (loca.length < (uint64_t(info.numGlyphs) + 1) * entry)
        return false;
    auto glyphOffset = [&](int g) {
        const size_t at = size_t(loca.offset + uint64_t(g) * entry);
        return entry == 2 ? uint64_t(f.u16(at)) * 2 : uint64_t(f.u32(at));
    };
    for (int g = 0; g <= info.numGlyphs; ++g) {
        if (glyphOffset(g) > glyf.length)
            return false;
    }

    // The glyphs the atlas builds (the default range, U+0020 to U+00FF)
    // must have boxes the rectangle packer and a texture can hold; the
    // packer fails on a glyph wider than the atlas.
    int ascent = 0, descent = 0, lineGap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &lineGap);
    if (ascent - descent <= 0)
        return false;
    const float scale = stbtt_ScaleForPixelHeight(&info, static_cast<float>(pixelSize));
    if (!std::isfinite(scale) || scale <= 0)
        return false;
    uint64_t area = 0;
    for (int c = 0x20; c <= 0xFF; ++c) {
        const int glyph = stbtt_FindGlyphIndex(&info, c);
        if (glyph <= 0)
            continue;
        if (glyph >= info.numGlyphs)
            return false;
        // A glyph with an outline needs its 10-byte header in the table.
        const uint64_t first = glyphOffset(glyph), last = glyphOffset(glyph + 1);
        if (last != first && (last < first || first + 10 > glyf.length))
            return false;
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        // The atlas samples three times across.
        stbtt_GetGlyphBitmapBoxSubpixel(&info, glyph, scale * 3, scale, 0, 0, &x0, &y0, &x1, &y1);
        const int64_t w = int64_t(x1) - x0, h = int64_t(y1) - y0;
        if (w < 0 || h < 0 || w > kMaxGlyphPixels || h > kMaxGlyphPixels)
            return false;
        area += uint64_t(w + 2) * uint64_t(h + 2);
    }
    return area <= kMaxGlyphArea;
}

ImFont *FontCache::load(const std::string &path, double size, FontLoadResult *result)
{
    FontLoadResult dummy;
    FontLoadResult &outcome = result ? *result : dummy;
    if (!ImGui::GetCurrentContext()) {
        outcome = FontLoadResult::NoContext;
        return nullptr;
    }
    if (!isSafeFileName(path) || inDownloadFolder(path)) {
        outcome = FontLoadResult::BadName;
        return nullptr;
    }
    if (!std::isfinite(size) || size < 1 || size > kMaxPixelSize) {
        outcome = FontLoadResult::BadSize;
        return nullptr;
    }
    const float pixels = static_cast<float>(size);
    const auto key = std::make_pair(path, pixels);
    if (auto it = m_fonts.find(key); it != m_fonts.end()) {
        outcome = FontLoadResult::Cached;
        return it->second;
    }
    if (ImGui::GetIO().Fonts->Locked) {
        outcome = FontLoadResult::AtlasLocked;
        return nullptr;
    }
    if (m_fonts.size() >= kMaxFonts) {
        outcome = FontLoadResult::Full;
        return nullptr;
    }
    std::vector<unsigned char> bytes;
    if (!readSmallFile(path, kMaxFileBytes, bytes)) {
        outcome = FontLoadResult::Unreadable;
        return nullptr;
    }
    if (!isUsableFontData(bytes.data(), bytes.size(), size)) {
        outcome = FontLoadResult::NotAFont;
        return nullptr;
    }
    {
        // A font the atlas cannot build would leave the GUI's own atlas
        // broken: try it alone first.
        ImFontAtlas scratch;
        if (!scratch.AddFontFromMemoryTTF(atlasCopy(bytes), static_cast<int>(bytes.size()), pixels) ||
            !scratch.Build()) {
            outcome = FontLoadResult::NotAFont;
            return nullptr;
        }
    }
    ImFont *font = ImGui::GetIO().Fonts->AddFontFromMemoryTTF(atlasCopy(bytes), static_cast<int>(bytes.size()), pixels);
    if (!font) {
        outcome = FontLoadResult::NotAFont;
        return nullptr;
    }
    m_fonts.emplace(key, font);
    outcome = FontLoadResult::Loaded;
    return font;
}

}  // namespace OrvikOnline
