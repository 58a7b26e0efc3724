#include "core/render/indexed_png.h"

#include "core/render/image_header.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace OrvikOnline {

namespace {

const uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
const uint32_t kMaxDimension = 1u << 24;

constexpr uint32_t chunkType(char a, char b, char c, char d)
{
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) |
           (uint32_t(uint8_t(c)) << 8) | uint32_t(uint8_t(d));
}

uint32_t readBe32(const uint8_t *p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// The four type bytes of a chunk as text: printable ASCII as it is, any
// other byte (and the backslash) as \xNN, so the file cannot put control
// bytes or a terminating zero into an error line.
std::string printableChunkType(const uint8_t *type)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const uint8_t byte = type[i];
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            text += char(byte);
        } else {
            text += "\\x";
            text += hex[byte >> 4];
            text += hex[byte & 15];
        }
    }
    return text;
}

struct Header {
    uint32_t width = 0;
    uint32_t height = 0;
    int depth = 0;
    bool interlaced = false;
};

// Bytes of one filtered row (without its filter byte) of `width` indices.
size_t rowBytes(uint32_t width, int depth)
{
    return (size_t(width) * size_t(depth) + 7) / 8;
}

int paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// Inflates exactly `wanted` bytes; extra data after them is ignored, as some
// encoders pad the stream. The buffer grows with the data actually inflated,
// so a small file claiming a huge image cannot make us allocate for it.
// Returns an stb-style error, or null.
const char *inflateExactly(const std::vector<uint8_t> &compressed, std::vector<uint8_t> &out, size_t wanted)
{
    out.assign(std::min<size_t>(wanted, 1u << 16), 0);
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (inflateInit(&zs) != Z_OK)
        return "outofmem";
    size_t produced = 0;
    size_t consumed = 0;
    // zlib counts in uInt; feed and drain in slices so huge images work too.
    const size_t slice = 1u << 30;
    while (produced < wanted) {
        if (produced == out.size())
            out.resize(std::min(wanted, out.size() * 2));
        if (zs.avail_in == 0 && consumed < compressed.size()) {
            const size_t n = std::min(slice, compressed.size() - consumed);
            zs.next_in = const_cast<Bytef *>(compressed.data() + consumed);
            zs.avail_in = uInt(n);
            consumed += n;
        }
        const size_t room = std::min(slice, out.size() - produced);
        zs.next_out = out.data() + produced;
        zs.avail_out = uInt(room);
        const int rc = inflate(&zs, Z_NO_FLUSH);
        produced += room - zs.avail_out;
        if (rc == Z_STREAM_END)
            break;
        if (rc == Z_BUF_ERROR && zs.avail_in == 0 && consumed >= compressed.size())
            break; // input exhausted before the image was complete
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            inflateEnd(&zs);
            return "bad zlib data";
        }
    }
    inflateEnd(&zs);
    if (produced < wanted)
        return "not enough pixels";
    return nullptr;
}

// Reverses the PNG row filters of one (sub)image of w x h indices stored at
// `raw` and writes one index per pixel through `put(x, y, index)`.
template <typename Put>
const char *unfilterPass(const uint8_t *raw, uint32_t w, uint32_t h, int depth, Put put)
{
    const size_t stride = rowBytes(w, depth);
    std::vector<uint8_t> prior(stride, 0), cur(stride, 0);
    for (uint32_t y = 0; y < h; ++y) {
        const int filter = *raw++;
        if (filter > 4)
            return "invalid filter";
        for (size_t k = 0; k < stride; ++k) {
            const int a = k >= 1 ? cur[k - 1] : 0; // one byte per pixel step
            const int b = prior[k];
            const int c = k >= 1 ? prior[k - 1] : 0;
            int v = raw[k];
            switch (filter) {
            case 1: v += a; break;
            case 2: v += b; break;
            case 3: v += (a + b) >> 1; break;
            case 4: v += paeth(a, b, c); break;
            default: break;
            }
            cur[k] = uint8_t(v);
        }
        raw += stride;
        const int perByte = 8 / depth;
        const int mask = (1 << depth) - 1;
        for (uint32_t x = 0; x < w; ++x) {
            if (depth == 8) {
                put(x, y, cur[x]);
            } else {
                const uint8_t byte = cur[x / perByte];
                const int shift = 8 - depth * int(x % perByte + 1);
                put(x, y, uint8_t((byte >> shift) & mask));
            }
        }
        prior.swap(cur);
    }
    return nullptr;
}

const char *readHeader(const uint8_t *p, uint32_t length, Header &hdr)
{
    if (length != 13)
        return "bad IHDR len";
    hdr.width = readBe32(p);
    hdr.height = readBe32(p + 4);
    if (hdr.height > kMaxDimension || hdr.width > kMaxDimension)
        return "too large";
    hdr.depth = p[8];
    if (hdr.depth != 1 && hdr.depth != 2 && hdr.depth != 4 && hdr.depth != 8 && hdr.depth != 16)
        return "1/2/4/8/16-bit only";
    const int colour = p[9];
    if (colour != 3 || hdr.depth == 16)
        return "bad ctype"; // this path only decodes indexed images
    if (p[10])
        return "bad comp method";
    if (p[11])
        return "bad filter method";
    if (p[12] > 1)
        return "bad interlace method";
    hdr.interlaced = p[12] == 1;
    if (!hdr.width || !hdr.height)
        return "0-pixel image";
    if (uint64_t(hdr.width) * hdr.height > MAX_IMAGE_PIXELS)
        return "too large";
    return nullptr;
}

const char *buildImage(const Header &hdr, const std::vector<uint8_t> &compressed, IndexedPngResult &result)
{
    static const uint32_t xorig[7] = {0, 4, 0, 2, 0, 1, 0};
    static const uint32_t yorig[7] = {0, 0, 4, 0, 2, 0, 1};
    static const uint32_t xspc[7] = {8, 8, 4, 4, 2, 2, 1};
    static const uint32_t yspc[7] = {8, 8, 8, 4, 4, 2, 2};
    const int passes = hdr.interlaced ? 7 : 1;

    size_t wanted = 0;
    for (int p = 0; p < passes; ++p) {
        const uint32_t pw = hdr.interlaced ? (hdr.width - xorig[p] + xspc[p] - 1) / xspc[p] : hdr.width;
        const uint32_t ph = hdr.interlaced ? (hdr.height - yorig[p] + yspc[p] - 1) / yspc[p] : hdr.height;
        if (pw && ph)
            wanted += (rowBytes(pw, hdr.depth) + 1) * ph;
    }
    std::vector<uint8_t> raw;
    if (const char *err = inflateExactly(compressed, raw, wanted))
        return err;

    std::vector<uint8_t> &out = result.indices;
    out.assign(size_t(hdr.width) * hdr.height, 0);
    const uint8_t *pos = raw.data();
    for (int p = 0; p < passes; ++p) {
        const uint32_t x0 = hdr.interlaced ? xorig[p] : 0, y0 = hdr.interlaced ? yorig[p] : 0;
        const uint32_t dx = hdr.interlaced ? xspc[p] : 1, dy = hdr.interlaced ? yspc[p] : 1;
        const uint32_t pw = (hdr.width - x0 + dx - 1) / dx;
        const uint32_t ph = (hdr.height - y0 + dy - 1) / dy;
        if (!pw || !ph)
            continue;
        const char *err = unfilterPass(pos, pw, ph, hdr.depth, [&](uint32_t x, uint32_t y, uint8_t v) {
            out[size_t(y0 + y * dy) * hdr.width + x0 + x * dx] = v;
        });
        if (err)
            return err;
        pos += (rowBytes(pw, hdr.depth) + 1) * ph;
    }
    result.width = int32_t(hdr.width);
    result.height = int32_t(hdr.height);
    return nullptr;
}

const char *parse(const uint8_t *data, size_t size, IndexedPngResult &result)
{
    if (size < 8 || std::memcmp(data, kSignature, 8) != 0)
        return "bad png sig";
    size_t pos = 8;
    bool first = true;
    Header hdr;
    std::vector<uint8_t> idata;
    bool sawData = false;

    for (;;) {
        if (size - pos < 8)
            return "outofdata";
        const uint32_t length = readBe32(data + pos);
        const uint32_t type = readBe32(data + pos + 4);
        pos += 8;
        // The chunk body and its CRC must lie inside the input.
        if (length > size - pos || size - pos - length < 4)
            return "outofdata";
        const uint8_t *typeBytes = data + pos - 4;
        const uint8_t *body = data + pos;
        pos += size_t(length) + 4; // CRCs are not checked, as with stb_image

        if (type == chunkType('I', 'H', 'D', 'R')) {
            if (!first)
                return "multiple IHDR";
            first = false;
            if (const char *err = readHeader(body, length, hdr))
                return err;
            continue;
        }
        if (first)
            return "first not IHDR";

        switch (type) {
        case chunkType('P', 'L', 'T', 'E'):
            if (length > 256 * 3 || length % 3 != 0)
                return "invalid PLTE";
            result.paletteCount = int32_t(length / 3);
            for (int32_t i = 0; i < result.paletteCount; ++i)
                result.palette[i] = {body[i * 3], body[i * 3 + 1], body[i * 3 + 2], 255};
            break;
        case chunkType('t', 'R', 'N', 'S'):
            if (sawData)
                return "tRNS after IDAT";
            if (result.paletteCount == 0)
                return "tRNS before PLTE";
            if (length > uint32_t(result.paletteCount))
                return "bad tRNS len";
            for (uint32_t i = 0; i < length; ++i)
                result.palette[i].a = body[i];
            break;
        case chunkType('I', 'D', 'A', 'T'):
            if (result.paletteCount == 0)
                return "no PLTE";
            sawData = true;
            idata.insert(idata.end(), body, body + length);
            break;
        case chunkType('I', 'E', 'N', 'D'):
            if (!sawData)
                return "no IDAT";
            // A PLTE after the image data may have emptied the palette.
            if (result.paletteCount == 0)
                return "no PLTE";
            return buildImage(hdr, idata, result);
        default:
            if ((type & (1u << 29)) == 0) {
                // An unknown critical chunk: the image cannot be read safely.
                result.error = printableChunkType(typeBytes) + " PNG chunk not known";
                return result.error.c_str();
            }
            break;
        }
    }
}

} // namespace

bool isIndexedPng(const uint8_t *data, size_t size)
{
    // signature, IHDR length and type, width, height, depth, colour type
    if (size < 8 + 8 + 10 || std::memcmp(data, kSignature, 8) != 0)
        return false;
    if (readBe32(data + 12) != chunkType('I', 'H', 'D', 'R'))
        return false;
    return data[8 + 8 + 9] == 3;
}

IndexedPngResult decodeIndexedPng(const uint8_t *data, size_t size)
{
    IndexedPngResult result;
    const char *err = parse(data, size, result);
    const bool whole = !err && result.width > 0 && result.height > 0 && result.paletteCount > 0 &&
                       result.indices.size() == size_t(result.width) * size_t(result.height);
    if (!whole) {
        std::string reason = err ? err : "corrupt PNG"; // err may point into result.error itself
        result = IndexedPngResult();
        result.error = std::move(reason);
        return result;
    }
    result.decoded = true;
    return result;
}

} // namespace OrvikOnline
