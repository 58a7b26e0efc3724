#!/usr/bin/env python3
"""Makes the sample tilesets and text levels of the tests, fuzzers and
benchmarks. Everything is drawn up here; nothing comes from elsewhere.

    tools/make_level_data.py tests/engine/data      # the test fixtures
    tools/make_level_data.py --bench DIR            # the benchmark level
    tools/make_level_data.py --image DIR            # also a pics1.png

JSON levels ("*.lvl"): "type" "level", "version" "1.0", the size in tiles,
a tileset, tile layers as chunks of base64 tile words, signs, links and
NPC objects; a tile word's value is type << 20 | column << 10 | row.

Text levels: a "GLEVNW01" header and BOARD, TILESETIMAGE, LINK, CHEST,
BADDY, SIGN and NPC lines. A BOARD tile is two base64 digits whose 12-bit
value v holds the tileset column (v >> 9) * 16 + (v & 15) and row
(v >> 4) & 31.
"""
import argparse
import json
import os
import random
import struct
import zlib

B64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"

# Tile types of the sample tileset, by (column, row).
GRASS, WALL, WATER, LEDGE = (0, 0), (1, 0), (2, 0), (3, 0)
SAMPLE_TYPES = {GRASS: 0, WALL: 1, WATER: 3, LEDGE: 5}


def tile_code(column, row):
    value = (column // 16) << 9 | (row & 31) << 4 | (column & 15)
    return B64[value >> 6] + B64[value & 63]


def tileset_json(hcount, vcount, types, key_case="lower", image="pics1.png"):
    words = []
    for row in range(vcount):
        for column in range(hcount):
            words.append("%x" % types.get((column, row), 0))
    keys = {"lower": ("defaultImage", "hcount", "vcount", "defaultTileTypes"),
            "upper": ("DEFAULTIMAGE", "HCOUNT", "VCOUNT", "DEFAULTTILETYPES")}[key_case]
    return ('{\n  "%s": "%s",\n  "%s": %d,\n  "%s": %d,\n  "%s": "%s"\n}\n'
            % (keys[0], image, keys[1], hcount, keys[2], vcount, keys[3], " ".join(words)))


def board_lines(rows, layer):
    """BOARD lines of whole 64-tile rows; rows[y][x] is (column, row)."""
    return ["BOARD 0 %d 64 %d %s" % (y, layer, "".join(tile_code(*t) for t in row))
            for y, row in enumerate(rows)]


def walled_rows():
    rows = []
    for y in range(64):
        row = []
        for x in range(64):
            if x in (0, 63) or y in (0, 63):
                row.append(WALL)
            elif 20 <= x < 24 and 20 <= y < 24:
                row.append(WATER)
            else:
                row.append(GRASS)
        rows.append(row)
    return rows


def sample_level():
    lines = ["GLEVNW01"]
    lines += board_lines(walled_rows(), 0)
    lines.append("BOARD 10 5 3 1 %s" % (tile_code(*LEDGE) * 3))
    lines.append("BOARD 1 7 64 2 %s" % (tile_code(*GRASS) * 64))  # rejected: 1 + 64 > 64
    lines.append("TILESETIMAGE pics1.png")
    lines.append("LINK other.nw 0 10 1 4 62 playery")       # edge link
    lines.append("LINK house.nw 30 30 2 1 12 +3")
    lines.append("CHEST 2 3 sword 0")
    lines.append("CHEST 2.5 40 bombs 1")
    lines += ["SIGN 3 4", "Welcome to the", "sample level", "SIGNEND"]
    lines += ["SIGN 10 12", "Chest inside", "SIGNEND"]
    lines += ["BADDY 12 14 0", "Halt!", "BADDYEND"]
    lines += ["NPC door.png 30 29", "NPCEND"]
    lines += ["NPC - 10.5 20", "// an invisible helper", "NPCEND"]
    lines += ["NPC tree.png 40 40", "// dontblock", "NPCEND"]
    lines.append("board 0 0 1 0 AA")  # lower case keyword: ignored
    return "\n".join(lines) + "\n"


def sample_world():
    """A world map of 2 x 2 cells, the lower left one empty, and its levels:
    each walled on the sides that face no neighbour; the upper left one has
    a link to the lower right one and an edge link that the map drops."""
    gmap = "\n".join([
        "GMAPV1 sample world map",
        "WIDTH 2",
        "HEIGHT 2",
        "TILESETIMAGE pics1.png",
        "LEVELNAMES",
        'world_a.nw, "world_b.nw"',
        ",world_d.nw",
        "LEVELNAMESEND",
    ]) + "\n"

    def cell(open_sides, extra=()):
        rows = []
        for y in range(64):
            row = []
            for x in range(64):
                edge = ((x == 0 and "w" not in open_sides) or (x == 63 and "e" not in open_sides) or
                        (y == 0 and "n" not in open_sides) or (y == 63 and "s" not in open_sides))
                row.append(WALL if edge else GRASS)
            rows.append(row)
        return "\n".join(["GLEVNW01"] + board_lines(rows, 0) + list(extra)) + "\n"

    levels = {
        "world_a.nw": cell("e", ["LINK world_d.nw 30 30 2 2 10 10", "LINK other.nw 63 10 1 4 0 playery"]),
        "world_b.nw": cell("ws"),
        "world_d.nw": cell("n"),
    }
    return gmap, levels


def bench_level(seed=7):
    """64 x 64 tiles in four layers, 50 signs and links, 200 NPC records."""
    rng = random.Random(seed)
    lines = ["GLEVNW01"]
    for layer in range(4):
        rows = [[(rng.randrange(128), rng.randrange(32)) for _ in range(64)] for _ in range(64)]
        lines += board_lines(rows, layer)
    for i in range(25):
        lines.append("LINK target%d.nw %d %d 2 1 %d playery" % (i, 2 + i * 2, 5 + i, 10 + i))
    for i in range(25):
        lines += ["SIGN %d %d" % (2 + i * 2, 40 + i % 20), "Sign number %d" % i, "second line", "SIGNEND"]
    for i in range(200):
        lines += ["NPC - %d.5 %d" % (i % 60 + 1, i // 60 * 3 + 2),
                  "function onCreated() {", "  this.x += %d;" % i, "}", "NPCEND"]
    return "\n".join(lines) + "\n"


def png(width, height, pixel):
    """An RGB PNG; pixel(x, y) -> (r, g, b)."""
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def tileset_pixel(x, y):
    column, row = x // 16, y // 16
    kind = SAMPLE_TYPES.get((column, row), 0)
    base = {0: (60, 150, 60), 1: (120, 110, 100), 3: (40, 80, 200), 5: (150, 120, 60)}[kind]
    shade = 20 if (x % 16 == 0 or y % 16 == 0) else 0
    return bytes(max(0, c - shade) for c in base)


# The JSON levels' tileset: 4 x 2 tiles; column 0 of row 1 is a ledge (5).
JSON_TILESET_TYPES = {(1, 0): 1, (2, 0): 3, (0, 1): 5}


def tile_word(column, row, tile_type=0):
    value = (tile_type & 0xFF) << 20 | (column & 0x3FF) << 10 | (row & 0x3FF)
    digits = ""
    while True:
        digits = B64[value & 63] + digits
        value >>= 6
        if not value:
            return digits


def json_level(key_case="lower", version="1.0", tileset="jsontiles.json"):
    """A 40 x 30 level: a ground layer, a layer written twice, signs,
    links and NPC objects (one of a type that is ignored)."""
    ground = [[0, y, " ".join(tile_word(1 if x in (0, 39) else 0, 0) for x in range(40))] for y in range(30)]
    ground.append([5, 2, "B  QA  IAAB"])  # ledge tile, wall tile, and a word with type 2
    level = {
        "type": "level",
        "version": version,
        "hcount": 40,
        "vcount": 30,
        "tileset": tileset,
        "tilesetImage": "fallback.png",
        "tileLayers": [
            {"index": 0, "chunks": ground},
            {"index": 1, "chunks": [[3, 3, "wF wF wF"]]},
            {"index": 1, "chunks": [[4, 4, "B"]]},  # wipes the layer above
            {"index": 2},                             # no chunks: skipped
        ],
        "signs": [{"x": 48, "y": 32, "width": 32, "height": 16, "text": "Welcome to the\nJSON level"},
                  {"x": 100, "text": "Plain"}],
        "links": [{"x": 0, "y": 160, "width": 16, "height": 64, "nextLevel": "sample.nw",
                   "nextX": "61", "nextY": "playery"}],
        "objects": [{"type": "levelNPCv1", "image": "", "code": "function onCreated() {}", "x": 24.5, "y": 40},
                    {"type": "levelNPC", "image": "ignored.png", "x": 1, "y": 1}],
    }
    if key_case == "upper":
        level = upper_keys(level)
    return json.dumps(level, indent=1) + "\n"


def upper_keys(value):
    if isinstance(value, dict):
        return {k.upper(): upper_keys(v) for k, v in value.items()}
    if isinstance(value, list):
        return [upper_keys(v) for v in value]
    return value


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    mode = "wb" if isinstance(data, bytes) else "w"
    with open(os.path.join(folder, name), mode) as out:
        out.write(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder")
    parser.add_argument("--bench", action="store_true", help="write the benchmark level only")
    parser.add_argument("--image", action="store_true", help="also draw pics1.png (2048 x 512)")
    args = parser.parse_args()

    levels = os.path.join(args.folder, "levels")
    if args.bench:
        write(args.folder, "pics1.json", tileset_json(128, 32, SAMPLE_TYPES))
        write(args.folder, "bench.nw", bench_level())
        return
    write(levels, "pics1.json", tileset_json(128, 32, SAMPLE_TYPES))
    write(levels, "upper_keys.json", tileset_json(4, 1, SAMPLE_TYPES, key_case="upper"))
    write(levels, "sample.nw", sample_level())
    write(levels, "jsontiles.json", tileset_json(4, 2, JSON_TILESET_TYPES, image="jsontiles.png"))
    write(levels, "sample.lvl", json_level())
    write(levels, "upper_keys.lvl", json_level(key_case="upper"))
    write(levels, "two_decimals.lvl", json_level(version="1.00"))
    write(levels, "no_tileset.lvl", json_level(tileset=""))
    write(levels, "missing_tileset.lvl", json_level(tileset="nowhere.json"))
    if args.image:
        write(levels, "pics1.png", png(128 * 16, 32 * 16, tileset_pixel))
    gmap, world_levels = sample_world()
    write(levels, "sample.gmap", gmap)
    for name, text in world_levels.items():
        write(levels, name, text)


if __name__ == "__main__":
    main()
