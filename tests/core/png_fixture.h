// Writes small PNG files for the image tests, with zlib, so every fixture
// states exactly which chunks, bit depth, filters and interlacing it has.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace png_fixture {

using Bytes = std::vector<uint8_t>;

inline void put32(Bytes &out, uint32_t v)
{
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

inline void chunk(Bytes &out, const char *type, const Bytes &body)
{
    put32(out, uint32_t(body.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    out.insert(out.end(), typed.begin(), typed.end());
    put32(out, uint32_t(crc32(0, typed.data(), uInt(typed.size()))));
}

inline Bytes signature()
{
    return {137, 80, 78, 71, 13, 10, 26, 10};
}

inline Bytes ihdr(uint32_t w, uint32_t h, uint8_t depth, uint8_t colourType, uint8_t interlace = 0)
{
    Bytes b;
    put32(b, w);
    put32(b, h);
    b.push_back(depth);
    b.push_back(colourType);
    b.push_back(0);
    b.push_back(0);
    b.push_back(interlace);
    return b;
}

inline Bytes zlibCompress(const Bytes &raw)
{
    uLongf size = compressBound(uLong(raw.size()));
    Bytes out(size);
    compress(out.data(), &size, raw.data(), uLong(raw.size()));
    out.resize(size);
    return out;
}

inline int paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// Packs samples (one per pixel, `channels` bytes each for depth 8) into
// rows, filtering row r with filter (firstFilter + r) % 5, so every filter
// type is exercised.
inline Bytes filteredRows(const std::vector<uint8_t> &samples, uint32_t w, uint32_t h, int depth, int channels,
                          int firstFilter)
{
    const size_t stride = (size_t(w) * channels * depth + 7) / 8;
    const int bpp = depth == 8 ? channels : 1;
    Bytes out, prior(stride, 0);
    for (uint32_t y = 0; y < h; ++y) {
        Bytes row(stride, 0);
        for (uint32_t x = 0; x < w * uint32_t(channels); ++x) {
            const uint8_t v = samples[size_t(y) * w * channels + x];
            if (depth == 8) {
                row[x] = v;
            } else {
                const int perByte = 8 / depth;
                row[x / perByte] |= uint8_t(v << (8 - depth * int(x % perByte + 1)));
            }
        }
        const int filter = (firstFilter + int(y)) % 5;
        out.push_back(uint8_t(filter));
        for (size_t k = 0; k < stride; ++k) {
            const int a = k >= size_t(bpp) ? row[k - bpp] : 0;
            const int b = prior[k];
            const int c = k >= size_t(bpp) ? prior[k - bpp] : 0;
            int pred = 0;
            switch (filter) {
            case 1: pred = a; break;
            case 2: pred = b; break;
            case 3: pred = (a + b) >> 1; break;
            case 4: pred = paeth(a, b, c); break;
            default: break;
            }
            out.push_back(uint8_t(row[k] - pred));
        }
        prior = row;
    }
    return out;
}

// Raw (pre-deflate) image data; with Adam7 the seven passes follow one
// another, each a small filtered image of its own.
inline Bytes imageData(const std::vector<uint8_t> &samples, uint32_t w, uint32_t h, int depth, int channels,
                       bool interlaced)
{
    if (!interlaced)
        return filteredRows(samples, w, h, depth, channels, 0);
    static const uint32_t xo[7] = {0, 4, 0, 2, 0, 1, 0}, yo[7] = {0, 0, 4, 0, 2, 0, 1};
    static const uint32_t xs[7] = {8, 8, 4, 4, 2, 2, 1}, ys[7] = {8, 8, 8, 4, 4, 2, 2};
    Bytes out;
    for (int p = 0; p < 7; ++p) {
        const uint32_t pw = (w - xo[p] + xs[p] - 1) / xs[p], ph = (h - yo[p] + ys[p] - 1) / ys[p];
        if (!pw || !ph)
            continue;
        std::vector<uint8_t> pass;
        for (uint32_t y = 0; y < ph; ++y)
            for (uint32_t x = 0; x < pw; ++x)
                for (int c = 0; c < channels; ++c)
                    pass.push_back(samples[((size_t(yo[p] + y * ys[p])) * w + xo[p] + x * xs[p]) * channels + c]);
        const Bytes rows = filteredRows(pass, pw, ph, depth, channels, p);
        out.insert(out.end(), rows.begin(), rows.end());
    }
    return out;
}

struct Rgb {
    uint8_t r, g, b;
};

// An indexed PNG: PLTE from `palette`, tRNS from `alphas` when not empty.
inline Bytes indexedPng(uint32_t w, uint32_t h, int depth, const std::vector<Rgb> &palette,
                        const std::vector<uint8_t> &alphas, const std::vector<uint8_t> &indices,
                        bool interlaced = false)
{
    Bytes png = signature();
    chunk(png, "IHDR", ihdr(w, h, uint8_t(depth), 3, interlaced ? 1 : 0));
    Bytes plte;
    for (const Rgb &c : palette) {
        plte.push_back(c.r);
        plte.push_back(c.g);
        plte.push_back(c.b);
    }
    chunk(png, "PLTE", plte);
    if (!alphas.empty())
        chunk(png, "tRNS", alphas);
    chunk(png, "IDAT", zlibCompress(imageData(indices, w, h, depth, 1, interlaced)));
    chunk(png, "IEND", {});
    return png;
}

// Two broken indexed PNGs that were once taken for pictures.
// The 45-byte file: a 1 x 1 indexed header, then a zero-length chunk whose
// type is four zero bytes (an unknown critical chunk).
inline Bytes indexedPngWithZeroTypeChunk()
{
    Bytes png = signature();
    chunk(png, "IHDR", ihdr(1, 1, 8, 3));
    chunk(png, "\0\0\0\0", {});
    return png;
}

// A good 2 x 1 indexed PNG with an empty PLTE between its IDAT and IEND.
inline Bytes indexedPngWithPaletteEmptiedAfterData()
{
    Bytes png = signature();
    chunk(png, "IHDR", ihdr(2, 1, 8, 3));
    chunk(png, "PLTE", {255, 0, 0, 0, 0, 255});
    chunk(png, "IDAT", zlibCompress({0, 0, 1}));
    chunk(png, "PLTE", {});
    chunk(png, "IEND", {});
    return png;
}

// A non-indexed 8-bit PNG: colour type 0 grey, 2 RGB, 4 grey-alpha, 6 RGBA.
inline Bytes plainPng(uint32_t w, uint32_t h, uint8_t colourType, const std::vector<uint8_t> &samples)
{
    const int channels = colourType == 0 ? 1 : colourType == 2 ? 3 : colourType == 4 ? 2 : 4;
    Bytes png = signature();
    chunk(png, "IHDR", ihdr(w, h, 8, colourType));
    chunk(png, "IDAT", zlibCompress(imageData(samples, w, h, 8, channels, false)));
    chunk(png, "IEND", {});
    return png;
}

} // namespace png_fixture
