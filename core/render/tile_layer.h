// What the renderer reads of a tile layer: its size in tiles and its cells.
// The world's tile layer entity implements it.
#pragma once

#include <cstdint>

namespace OrvikOnline {

// A tile cell: bits 0-9 tileset row, bits 10-19 tileset column, bits 20-27
// tile type; low 20 bits all set means an empty cell.
constexpr uint32_t kEmptyTileCell = 0xFFFFF;

class ITileLayer {
public:
    virtual ~ITileLayer() = default;
    virtual int32_t tileColumns() const = 0;
    virtual int32_t tileRows() const = 0;
    // tileColumns() * tileRows() cells, row after row.
    virtual const uint32_t *tileCells() const = 0;
};

} // namespace OrvikOnline
