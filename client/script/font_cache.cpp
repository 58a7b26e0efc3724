#include "client/script/font_cache.h"

#include "core/resource/safe_file_name.h"
#include "core/resource/search_folders.h"

#include <imgui.h>
#include <stb_truetype.h>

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

// A copy the atlas owns and frees (IM_FREE).
void *atlasCopy(const std::vector<unsigned char> &bytes)
{
    void *copy = IM_ALLOC(bytes.size());
    std::memcpy(copy, bytes.data(), bytes.size());
    return copy;
}

}  // namespace

bool isUsableFontData(const unsigned char *bytes, size_t length)
{
    // The rasteriser reads offsets from the data without checking them
    // against its length: a font is only accepted when its table directory
    // and every table it names lie inside the bytes.
    if (!bytes || length < 12 || length > FontCache::kMaxFileBytes)
        return false;
    auto u16 = [&](size_t at) { return static_cast<uint32_t>(bytes[at] << 8 | bytes[at + 1]); };
    auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
    const uint32_t tag = u32(0);
    if (tag != 0x00010000 && tag != 0x74727565 /* "true" */ && tag != 0x4F54544F /* "OTTO" */)
        return false;
    const size_t tables = u16(4);
    if (12 + tables * 16 > length)
        return false;
    for (size_t i = 0; i < tables; ++i) {
        const size_t record = 12 + i * 16;
        const uint64_t offset = u32(record + 8), size = u32(record + 12);
        if (offset + size > length)
            return false;
    }
    if (stbtt_GetFontOffsetForIndex(bytes, 0) != 0)
        return false;
    stbtt_fontinfo info;
    if (!stbtt_InitFont(&info, bytes, 0) || info.numGlyphs <= 0)
        return false;
    return true;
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
    if (m_fonts.size() >= kMaxFonts) {
        outcome = FontLoadResult::Full;
        return nullptr;
    }
    std::vector<unsigned char> bytes;
    if (!readSmallFile(path, kMaxFileBytes, bytes)) {
        outcome = FontLoadResult::Unreadable;
        return nullptr;
    }
    if (!isUsableFontData(bytes.data(), bytes.size())) {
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
