#!/usr/bin/env python3
"""Draws and writes the demo world that the game plays offline.

    tools/make_demo_world.py [folder]      (default: data/demo)

Everything is made here with the python3 standard library (zlib and struct
for PNG, GIF and WAV): the tileset "pics1.png" with "pics1.json", the sprite
sheet "sprites.png", the status image "state.png", the title picture
"title.png", the player's head, body, sword and shield images, the bomb
blast "bomb1.png", NPC images, the default ganis, the sounds, the levels (four
text levels, a JSON level), the world map joining four of them, NPC class files and
the offline start script. The output is deterministic: running it twice
writes the same bytes.

Layout of the output folder (the game runs with it as the current folder):

    offlinescript.vez          the offline start script
    world/                     levels, world map, images, ganis, sounds
    world/npcs/                NPC class files (<class>.npc)
"""
import json
import math
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OUT = os.path.join(os.path.dirname(HERE), "data", "demo")
sys.path.insert(0, HERE)

# --------------------------------------------------------------------------
# Pictures: a small RGBA canvas and PNG / GIF writers.


class Canvas:
    def __init__(self, width, height, fill=(0, 0, 0, 0)):
        self.width = width
        self.height = height
        self.px = [list(fill) for _ in range(width * height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            c = colour if len(colour) == 4 else tuple(colour) + (255,)
            if c[3] == 255:
                self.px[y * self.width + x] = list(c)
            elif c[3] > 0:
                under = self.px[y * self.width + x]
                a = c[3] / 255.0
                out_a = a + under[3] / 255.0 * (1 - a)
                if out_a <= 0:
                    return
                mix = [int(round((c[i] * a + under[i] * under[3] / 255.0 * (1 - a)) / out_a)) for i in range(3)]
                self.px[y * self.width + x] = mix + [int(round(out_a * 255))]

    def rect(self, x, y, w, h, colour):
        for yy in range(y, y + h):
            for xx in range(x, x + w):
                self.put(xx, yy, colour)

    def frame(self, x, y, w, h, colour):
        self.rect(x, y, w, 1, colour)
        self.rect(x, y + h - 1, w, 1, colour)
        self.rect(x, y, 1, h, colour)
        self.rect(x + w - 1, y, 1, h, colour)

    def ellipse(self, cx, cy, rx, ry, colour):
        for yy in range(int(cy - ry) - 1, int(cy + ry) + 2):
            for xx in range(int(cx - rx) - 1, int(cx + rx) + 2):
                dx = (xx + 0.5 - cx) / rx
                dy = (yy + 0.5 - cy) / ry
                if dx * dx + dy * dy <= 1.0:
                    self.put(xx, yy, colour)

    def line(self, x0, y0, x1, y1, colour, width=1):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            x = x0 + (x1 - x0) * i / steps
            y = y0 + (y1 - y0) * i / steps
            self.rect(int(round(x - width / 2)), int(round(y - width / 2)), width, width, colour)

    def speckle(self, x, y, w, h, colour, seed, count):
        state = seed * 2654435761 % 2 ** 32
        for _ in range(count):
            state = (state * 1103515245 + 12345) % 2 ** 31
            xx = x + state % w
            state = (state * 1103515245 + 12345) % 2 ** 31
            yy = y + state % h
            self.put(xx, yy, colour)

    def text(self, x, y, text, colour, scale=1):
        for i, ch in enumerate(text.upper()):
            rows = FONT.get(ch, FONT[" "])
            for ry, bits in enumerate(rows):
                for rx in range(5):
                    if bits >> (4 - rx) & 1:
                        self.rect(x + (i * 6 + rx) * scale, y + ry * scale, scale, scale, colour)

    def blit(self, other, x, y):
        for yy in range(other.height):
            for xx in range(other.width):
                c = other.px[yy * other.width + xx]
                if c[3]:
                    self.put(x + xx, y + yy, c)


# A 5 x 7 pixel font for the pictures' texts.
FONT = {
    " ": [0, 0, 0, 0, 0, 0, 0],
    "A": [14, 17, 17, 31, 17, 17, 17], "B": [30, 17, 17, 30, 17, 17, 30], "C": [14, 17, 16, 16, 16, 17, 14],
    "D": [30, 17, 17, 17, 17, 17, 30], "E": [31, 16, 16, 30, 16, 16, 31], "F": [31, 16, 16, 30, 16, 16, 16],
    "G": [14, 17, 16, 23, 17, 17, 15], "H": [17, 17, 17, 31, 17, 17, 17], "I": [14, 4, 4, 4, 4, 4, 14],
    "K": [17, 18, 20, 24, 20, 18, 17], "L": [16, 16, 16, 16, 16, 16, 31], "M": [17, 27, 21, 21, 17, 17, 17],
    "N": [17, 17, 25, 21, 19, 17, 17], "O": [14, 17, 17, 17, 17, 17, 14], "P": [30, 17, 17, 30, 16, 16, 16],
    "R": [30, 17, 17, 30, 20, 18, 17], "S": [15, 16, 16, 14, 1, 1, 30], "T": [31, 4, 4, 4, 4, 4, 4],
    "U": [17, 17, 17, 17, 17, 17, 14], "V": [17, 17, 17, 17, 17, 10, 4], "W": [17, 17, 17, 21, 21, 21, 10],
    "Y": [17, 17, 10, 4, 4, 4, 4], "Z": [31, 1, 2, 4, 8, 16, 31], "!": [4, 4, 4, 4, 4, 0, 4],
}


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(canvas):
    """An RGBA PNG of the canvas."""
    raw = bytearray()
    for y in range(canvas.height):
        raw.append(0)
        for x in range(canvas.width):
            raw.extend(canvas.px[y * canvas.width + x])
    header = struct.pack(">IIBBBBB", canvas.width, canvas.height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", header) + _chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + _chunk(b"IEND", b""))


def gif(canvas):
    """A GIF89a of the canvas: up to 255 colours, index 0 transparent (every
    pixel with alpha below 128). The image data is LZW-coded without
    compression: a clear code every 250 codes keeps the codes 9 bits wide."""
    palette = [(0, 0, 0)]
    index = {}
    pixels = []
    for c in canvas.px:
        if c[3] < 128:
            pixels.append(0)
            continue
        key = (c[0], c[1], c[2])
        if key not in index:
            if len(palette) == 256:
                raise ValueError("too many colours for a GIF")
            index[key] = len(palette)
            palette.append(key)
        pixels.append(index[key])
    while len(palette) < 256:
        palette.append((0, 0, 0))

    codes = []
    for i, p in enumerate(pixels):
        if i % 250 == 0:
            codes.append(256)
        codes.append(p)
    codes.append(257)
    bits = 0
    nbits = 0
    data = bytearray()
    for code in codes:
        bits |= code << nbits
        nbits += 9
        while nbits >= 8:
            data.append(bits & 255)
            bits >>= 8
            nbits -= 8
    if nbits:
        data.append(bits & 255)
    blocks = bytearray()
    for i in range(0, len(data), 255):
        part = data[i:i + 255]
        blocks.append(len(part))
        blocks.extend(part)
    blocks.append(0)

    out = bytearray(b"GIF89a")
    out += struct.pack("<HHBBB", canvas.width, canvas.height, 0xF7, 0, 0)
    for rgb in palette:
        out += bytes(rgb)
    out += b"\x21\xf9\x04\x01\x00\x00\x00\x00"  # transparent index 0
    out += b"\x2c" + struct.pack("<HHHHB", 0, 0, canvas.width, canvas.height, 0)
    out += b"\x08" + blocks + b"\x3b"
    return bytes(out)


# --------------------------------------------------------------------------
# Sounds: 8-bit mono WAV files.

RATE = 11025


def wav(samples):
    data = bytes(max(0, min(255, int(128 + s * 127))) for s in samples)
    return (b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt "
            + struct.pack("<IHHIIHH", 16, 1, 1, RATE, RATE, 1, 8) + b"data" + struct.pack("<I", len(data)) + data)


def noise(seconds, seed, low_pass=0.5):
    state = seed
    out = []
    last = 0.0
    for _ in range(int(RATE * seconds)):
        state = (state * 1103515245 + 12345) % 2 ** 31
        value = state / 2 ** 30 - 1.0
        last = last * low_pass + value * (1 - low_pass)
        out.append(last)
    return out


def envelope(samples, attack=0.01, power=1.5):
    n = len(samples)
    a = max(1, int(RATE * attack))
    return [s * min(1.0, i / a) * (1 - i / n) ** power for i, s in enumerate(samples)]


def tone(seconds, start_hz, end_hz, shape="sine", volume=0.6):
    out = []
    phase = 0.0
    n = int(RATE * seconds)
    for i in range(n):
        hz = start_hz + (end_hz - start_hz) * i / n
        phase += hz / RATE
        if shape == "square":
            v = 1.0 if phase % 1 < 0.5 else -1.0
        else:
            v = math.sin(2 * math.pi * phase)
        out.append(v * volume)
    return out


def sounds():
    return {
        "bomb.wav": wav(envelope(noise(0.6, 7, 0.85), power=2.0)),
        "crush.wav": wav(envelope(noise(0.18, 11, 0.3), power=1.2)),
        "sword.wav": wav(envelope([a * 0.5 + b for a, b in zip(noise(0.15, 3, 0.1), tone(0.15, 900, 300, volume=0.3))])),
        "hurt.wav": wav(envelope(tone(0.2, 300, 120, "square", 0.4))),
        "jump.wav": wav(envelope(tone(0.15, 300, 700, "square", 0.3))),
        "lift.wav": wav(envelope(tone(0.12, 200, 400, volume=0.5))),
        "throw.wav": wav(envelope(noise(0.12, 5, 0.6))),
        "door.wav": wav(envelope(tone(0.25, 180, 90, "square", 0.35), power=1.0)),
        "chest.wav": wav(envelope(tone(0.12, 523, 523, volume=0.4) + tone(0.18, 784, 784, volume=0.4))),
        "step.wav": wav(envelope(noise(0.05, 13, 0.7))),
    }


# --------------------------------------------------------------------------
# The tileset: 16 x 8 tiles of 16 pixels ("pics1.png" is 256 x 128). Text
# levels address tiles as columns 0..127 and rows 0..31; this tileset uses
# the first 16 columns and 8 rows of that space.

TILES_WIDE, TILES_HIGH = 16, 8

# name -> (column, row, tile type)
TILES = {
    "grass": (0, 0, 0), "flowers": (1, 0, 0), "dark_grass": (2, 0, 0), "path": (3, 0, 0),
    "wall": (4, 0, 1), "roof": (5, 0, 1), "water": (6, 0, 3), "shallow": (7, 0, 7),
    "floor": (8, 0, 0), "table": (9, 0, 1), "chair": (10, 0, 4), "bed": (11, 0, 10),
    "bed_head": (12, 0, 11), "ledge": (13, 0, 5), "swamp": (14, 0, 6), "lava": (15, 0, 8),
    "sand": (0, 1, 0), "bridge": (1, 1, 0), "trunk": (2, 1, 1), "canopy": (3, 1, 2),
    "rock": (4, 1, 1), "fence": (5, 1, 1), "carpet": (6, 1, 0), "doorway": (7, 1, 0),
    "shelf": (8, 1, 1), "plant": (9, 1, 1), "stairs": (10, 1, 0), "cliff": (11, 1, 1),
}


def tile_types():
    types = [0] * (TILES_WIDE * TILES_HIGH)
    for column, row, kind in TILES.values():
        types[row * TILES_WIDE + column] = kind
    return types


def draw_tile(c, name, ox, oy):
    def r(x, y, w, h, col):
        c.rect(ox + x, oy + y, w, h, col)

    grass = (72, 160, 64)
    if name in ("grass", "flowers", "dark_grass"):
        base = (52, 128, 52) if name == "dark_grass" else grass
        r(0, 0, 16, 16, base)
        c.speckle(ox, oy, 16, 16, (base[0] + 24, base[1] + 30, base[2] + 10), 3 + len(name), 14)
        if name == "flowers":
            for fx, fy, col in ((3, 4, (240, 220, 60)), (11, 3, (240, 90, 110)), (7, 11, (250, 250, 250))):
                r(fx, fy, 2, 2, col)
    elif name == "path":
        r(0, 0, 16, 16, (190, 160, 110))
        c.speckle(ox, oy, 16, 16, (160, 130, 90), 9, 12)
    elif name == "sand":
        r(0, 0, 16, 16, (226, 206, 150))
        c.speckle(ox, oy, 16, 16, (200, 180, 120), 10, 10)
    elif name in ("wall", "cliff"):
        r(0, 0, 16, 16, (128, 120, 112) if name == "wall" else (120, 96, 70))
        for y in (0, 8):
            r(0, y, 16, 1, (90, 84, 80))
            r(4 if y == 0 else 12, y, 1, 8, (90, 84, 80))
    elif name == "roof":
        r(0, 0, 16, 16, (170, 60, 50))
        for y in range(0, 16, 4):
            r(0, y, 16, 1, (130, 40, 36))
    elif name in ("water", "shallow"):
        r(0, 0, 16, 16, (48, 96, 200) if name == "water" else (90, 150, 220))
        r(2, 4, 5, 1, (170, 210, 250))
        r(9, 11, 5, 1, (170, 210, 250))
    elif name in ("floor", "doorway"):
        r(0, 0, 16, 16, (168, 120, 72))
        for y in range(0, 16, 4):
            r(0, y, 16, 1, (140, 96, 56))
        if name == "doorway":
            r(0, 0, 16, 3, (90, 60, 40))
    elif name == "table":
        r(0, 0, 16, 16, (168, 120, 72))
        r(1, 2, 14, 10, (120, 76, 40))
        r(1, 12, 2, 3, (90, 56, 30))
        r(13, 12, 2, 3, (90, 56, 30))
    elif name == "chair":
        r(0, 0, 16, 16, (168, 120, 72))
        r(3, 2, 10, 4, (110, 70, 36))
        r(3, 6, 10, 6, (130, 84, 44))
    elif name in ("bed", "bed_head"):
        r(0, 0, 16, 16, (168, 120, 72))
        r(1, 0, 14, 16, (200, 60, 60))
        if name == "bed_head":
            r(1, 0, 14, 3, (110, 70, 36))
            r(3, 4, 10, 5, (245, 245, 245))
    elif name == "ledge":
        r(0, 0, 16, 16, grass)
        r(0, 10, 16, 6, (110, 90, 60))
        r(0, 10, 16, 1, (70, 56, 40))
    elif name == "swamp":
        r(0, 0, 16, 16, (80, 100, 60))
        c.speckle(ox, oy, 16, 16, (50, 70, 40), 4, 20)
    elif name == "lava":
        r(0, 0, 16, 16, (220, 70, 20))
        c.speckle(ox, oy, 16, 16, (255, 200, 40), 5, 16)
    elif name == "bridge":
        r(0, 0, 16, 16, (48, 96, 200))
        r(2, 0, 12, 16, (150, 110, 60))
        for y in range(0, 16, 4):
            r(2, y, 12, 1, (110, 80, 40))
    elif name == "trunk":
        r(0, 0, 16, 16, grass)
        r(5, 0, 6, 16, (110, 76, 44))
    elif name == "canopy":
        r(0, 0, 16, 16, grass)
        c.ellipse(ox + 8, oy + 8, 8, 8, (40, 110, 40))
        c.speckle(ox + 2, oy + 2, 12, 12, (70, 150, 60), 6, 10)
    elif name == "rock":
        r(0, 0, 16, 16, grass)
        c.ellipse(ox + 8, oy + 9, 7, 6, (130, 130, 130))
        c.ellipse(ox + 6, oy + 7, 3, 2, (170, 170, 170))
    elif name == "fence":
        r(0, 0, 16, 16, grass)
        r(0, 5, 16, 2, (200, 170, 120))
        r(0, 10, 16, 2, (200, 170, 120))
        r(2, 3, 2, 11, (170, 140, 90))
        r(12, 3, 2, 11, (170, 140, 90))
    elif name == "carpet":
        r(0, 0, 16, 16, (150, 40, 60))
        c.frame(ox + 1, oy + 1, 14, 14, (220, 180, 80))
    elif name == "shelf":
        r(0, 0, 16, 16, (120, 80, 46))
        for y in (4, 10):
            r(1, y, 14, 1, (80, 50, 30))
            r(2, y - 3, 3, 3, (60, 90, 180))
            r(7, y - 3, 2, 3, (180, 60, 60))
    elif name == "plant":
        r(0, 0, 16, 16, (168, 120, 72))
        r(5, 10, 6, 5, (170, 90, 50))
        c.ellipse(ox + 8, oy + 7, 6, 5, (50, 140, 60))
    elif name == "stairs":
        r(0, 0, 16, 16, (140, 130, 120))
        for y in range(0, 16, 4):
            r(0, y, 16, 2, (100, 94, 88))


def tileset_png():
    c = Canvas(TILES_WIDE * 16, TILES_HIGH * 16)
    for name, (column, row, _) in TILES.items():
        draw_tile(c, name, column * 16, row * 16)
    return png(c)


def tileset_json():
    return json.dumps({"defaultImage": "pics1.png", "hcount": TILES_WIDE, "vcount": TILES_HIGH,
                       "defaultTileTypes": " ".join("%x" % t for t in tile_types())}, indent=1) + "\n"


# --------------------------------------------------------------------------
# The player's images. Directions: 0 up, 1 left, 2 down, 3 right.

SKIN = (250, 208, 170)
HAIR = (120, 70, 30)
SHIRT = (40, 120, 200)
TROUSERS = (60, 60, 90)
OUTLINE = (30, 24, 20)

# Body poses, one 32-pixel column each; one 32-pixel row per direction.
POSES = ["stand", "step_a", "step_b", "swing", "arms_up", "hurt", "sit", "swim", "lie"]


def head_gif():
    """32 x 128: the head of each direction (rows of 32)."""
    c = Canvas(32, 128)
    for d in range(4):
        oy = d * 32
        c.ellipse(16, oy + 18, 11, 11, OUTLINE)
        c.ellipse(16, oy + 18, 10, 10, SKIN)
        if d == 0:
            c.ellipse(16, oy + 17, 10, 10, HAIR)
        else:
            c.ellipse(16, oy + 12, 10, 6, HAIR)
            if d == 2:
                c.rect(11, oy + 18, 2, 3, OUTLINE)
                c.rect(19, oy + 18, 2, 3, OUTLINE)
                c.rect(14, oy + 24, 4, 1, (180, 80, 80))
            else:
                eye = 9 if d == 1 else 21
                c.rect(eye, oy + 18, 2, 3, OUTLINE)
                c.ellipse(16 + (5 if d == 1 else -5), oy + 16, 5, 7, HAIR)
    return gif(c)


def body_png():
    """One 32 x 32 cell per pose (columns) and direction (rows)."""
    c = Canvas(32 * len(POSES), 128)
    for p, pose in enumerate(POSES):
        for d in range(4):
            ox, oy = p * 32, d * 32
            if pose == "lie":
                c.rect(ox + 2, oy + 14, 28, 10, SHIRT)
                c.rect(ox + 20, oy + 14, 10, 10, TROUSERS)
                continue
            if pose == "swim":
                c.ellipse(ox + 16, oy + 16, 13, 6, (90, 150, 220))
                c.rect(ox + 9, oy + 8, 14, 8, SHIRT)
                continue
            # A step lifts one leg (drawn shorter) and swings the arms.
            lift = {"step_a": (3, 0), "step_b": (0, 3)}.get(pose, (0, 0))
            leg_len = 6 if pose == "sit" else 10
            c.rect(ox + 10, oy + 22, 5, leg_len - lift[0], TROUSERS)
            c.rect(ox + 17, oy + 22, 5, leg_len - lift[1], TROUSERS)
            c.rect(ox + 8, oy + 8, 16, 15, OUTLINE)
            c.rect(ox + 9, oy + 9, 14, 13, SHIRT if pose != "hurt" else (220, 80, 80))
            if pose == "arms_up":
                c.rect(ox + 5, oy + 2, 4, 10, SKIN)
                c.rect(ox + 23, oy + 2, 4, 10, SKIN)
            elif pose == "swing":
                side = {0: (12, 2), 1: (2, 12), 2: (12, 22), 3: (22, 12)}[d]
                c.rect(ox + side[0], oy + side[1], 8, 6, SKIN)
            else:
                swing = {"step_a": 3, "step_b": -3}.get(pose, 0)
                c.rect(ox + 5, oy + 10 + swing, 4, 10, SKIN)
                c.rect(ox + 23, oy + 10 - swing, 4, 10, SKIN)
    return png(c)


def sword_gif():
    """32 x 32 per direction (columns): the blade pointing that way."""
    c = Canvas(128, 32)
    blade, hilt = (220, 225, 235), (150, 110, 40)
    for d, (x0, y0, x1, y1) in enumerate([(16, 28, 16, 2), (28, 16, 2, 16), (16, 4, 16, 30), (4, 16, 30, 16)]):
        ox = d * 32
        c.line(ox + x0, y0, ox + x1, y1, (60, 60, 70), 3)
        c.line(ox + x0, y0, ox + x1, y1, blade, 1)
        c.ellipse(ox + x0, y0, 3, 3, hilt)
    return gif(c)


def shield_gif():
    """16 x 16 per direction (rows). The picture stays narrow: a shield
    image more than 38 pixels wide is drawn as a double-size one."""
    c = Canvas(16, 64)
    for d in range(4):
        oy = d * 16
        c.ellipse(8, oy + 8, 7, 7, OUTLINE)
        c.ellipse(8, oy + 8, 6, 6, (170, 40, 40))
        c.rect(7, oy + 3, 2, 10, (230, 200, 60))
    return gif(c)


# --------------------------------------------------------------------------
# The sprite sheet, the status image, the title, the bomb blast and the
# NPC images.


def sprites_png():
    """128 x 128. Shadows at (0, 0, 24, 12) and (24, 0, 16, 8); leaf bits
    at (44, 0) and (60, 0) (16 x 16); stone bits at (24, 82), (40, 82),
    (24, 98), (40, 98) (16 x 16); pot shards at (56, 82), (72, 82), (56, 96),
    (72, 96) (16 x 14)."""
    c = Canvas(128, 128)
    c.ellipse(12, 6, 12, 6, (0, 0, 0, 110))
    c.ellipse(32, 4, 8, 4, (0, 0, 0, 110))
    for i, ox in enumerate((44, 60)):
        c.ellipse(ox + 8, 8, 6 - i, 4 + i, (40, 130, 40))
        c.line(ox + 3, 12, ox + 13, 4, (30, 90, 30))
    for i, (ox, oy) in enumerate(((24, 82), (40, 82), (24, 98), (40, 98))):
        c.ellipse(ox + 8, oy + 8, 5 + i % 2, 4 + (i // 2), (120, 120, 125))
        c.ellipse(ox + 6, oy + 6, 2, 1, (170, 170, 175))
    for i, (ox, oy) in enumerate(((56, 82), (72, 82), (56, 96), (72, 96))):
        c.line(ox + 2, oy + 12 - i, ox + 13, oy + 2 + i, (170, 90, 50), 4)
    return png(c)


def state_png():
    """192 x 32: hearts full, half and empty at (0, 0), (16, 0), (32, 0);
    a letter icon at (142, 16, 16, 16) (the player list's unread mark)."""
    c = Canvas(192, 32)

    def heart(ox, oy, fill, half=False):
        shape = [(4, 4, 4), (12, 4, 4)]
        for cx, cy, rr in shape:
            c.ellipse(ox + cx, oy + cy + 1, rr + 0.5, rr + 0.5, OUTLINE)
        for yy in range(8):
            c.rect(ox + 1 + yy, oy + 6 + yy, 14 - 2 * yy, 1, OUTLINE)
        colour = (220, 30, 40)
        for cx, cy, rr in shape:
            c.ellipse(ox + cx, oy + cy + 1, rr - 0.5, rr - 0.5, fill)
        for yy in range(7):
            c.rect(ox + 2 + yy, oy + 6 + yy, 12 - 2 * yy, 1, fill)
        if half:
            for yy in range(16):
                for xx in range(8):
                    p = c.px[(oy + yy) * c.width + ox + xx]
                    if p[3] and tuple(p[:3]) == (80, 70, 70):
                        c.put(ox + xx, oy + yy, colour)
        return colour

    full = (220, 30, 40)
    heart(0, 0, full)
    heart(16, 0, (80, 70, 70), half=True)
    heart(32, 0, (80, 70, 70))
    c.rect(143, 19, 14, 10, OUTLINE)
    c.rect(144, 20, 12, 8, (250, 250, 240))
    c.line(144, 20, 150, 25, OUTLINE)
    c.line(155, 20, 150, 25, OUTLINE)
    return png(c)


def title_png():
    """320 x 180, scaled up by the title screen."""
    w, h = 320, 180
    c = Canvas(w, h)
    for y in range(h):
        if y < 120:
            t = y / 120.0
            colour = (int(70 + 100 * t), int(120 + 90 * t), int(220 - 20 * t))
        else:
            colour = (70, 150 - (y - 120) // 3, 60)
        c.rect(0, y, w, 1, colour)
    for cx, cy, rr in ((60, 125, 40), (150, 130, 60), (260, 122, 45)):
        c.ellipse(cx, cy, rr, rr * 0.5, (60, 120, 70))
    c.ellipse(250, 40, 16, 16, (255, 240, 170))
    c.text(70, 50, "ORVIK ONLINE", (30, 30, 60), 3)
    c.text(68, 48, "ORVIK ONLINE", (255, 250, 230), 3)
    c.text(118, 150, "DEMO WORLD", (250, 250, 250), 2)
    return png(c)


def bomb_png():
    """128 x 320: the bomb itself at (0, 0, 32, 32); for frame f (0 to 3),
    the vertical pieces in column 32f (rows 32, 64, 96, 128, 160: top end,
    top inner, centre, bottom inner, bottom end) and the horizontal pieces in
    row 192 + 32f (columns 0, 32, 64, 96: left end, left inner, right inner,
    right end)."""
    c = Canvas(128, 320)
    c.ellipse(16, 18, 11, 11, (30, 30, 40))
    c.ellipse(12, 14, 3, 3, (110, 110, 130))
    c.line(20, 8, 25, 3, (150, 110, 60), 2)
    c.rect(25, 1, 3, 3, (255, 200, 40))
    fire = [(255, 250, 200), (255, 210, 60), (240, 120, 30), (150, 60, 30)]
    for f in range(4):
        core = fire[f]
        rim = fire[min(3, f + 1)]
        radius = 14 - 2 * f
        # vertical pieces
        ox = 32 * f
        for row, kind in ((32, "top_end"), (64, "inner"), (96, "centre"), (128, "inner"), (160, "bottom_end")):
            if kind == "centre":
                c.ellipse(ox + 16, row + 16, radius + 2, radius + 2, rim)
                c.ellipse(ox + 16, row + 16, radius - 2, radius - 2, core)
            elif kind == "inner":
                c.rect(ox + 16 - radius // 2 - 2, row, radius + 4, 32, rim)
                c.rect(ox + 16 - radius // 2 + 1, row, radius - 2, 32, core)
            else:
                cy = row + (20 if kind == "top_end" else 12)
                c.ellipse(ox + 16, cy, radius // 2 + 3, radius // 2 + 3, rim)
                span = (cy, row + 32) if kind == "top_end" else (row, cy)
                c.rect(ox + 16 - radius // 2 - 2, span[0], radius + 4, span[1] - span[0], rim)
                c.rect(ox + 16 - radius // 2 + 1, span[0], radius - 2, span[1] - span[0], core)
        # horizontal pieces
        oy = 192 + 32 * f
        for column, kind in ((0, "left_end"), (32, "inner"), (64, "inner"), (96, "right_end")):
            if kind == "inner":
                c.rect(column, oy + 16 - radius // 2 - 2, 32, radius + 4, rim)
                c.rect(column, oy + 16 - radius // 2 + 1, 32, radius - 2, core)
            else:
                cx = column + (20 if kind == "left_end" else 12)
                c.ellipse(cx, oy + 16, radius // 2 + 3, radius // 2 + 3, rim)
                span = (cx, column + 32) if kind == "left_end" else (column, cx)
                c.rect(span[0], oy + 16 - radius // 2 - 2, span[1] - span[0], radius + 4, rim)
                c.rect(span[0], oy + 16 - radius // 2 + 1, span[1] - span[0], radius - 2, core)
    return png(c)


def bush_png():
    c = Canvas(32, 32)
    c.ellipse(16, 18, 14, 12, (30, 90, 30))
    c.ellipse(16, 17, 12, 10, (60, 140, 50))
    c.speckle(6, 8, 20, 18, (110, 190, 80), 21, 30)
    return png(c)


def door_png():
    c = Canvas(32, 32)
    c.rect(0, 0, 32, 32, (100, 64, 34))
    c.frame(0, 0, 32, 32, (60, 36, 20))
    for x in (8, 16, 24):
        c.rect(x, 2, 1, 28, (80, 50, 26))
    c.rect(24, 15, 3, 3, (230, 200, 60))
    return png(c)


def chest_png():
    c = Canvas(32, 32)
    c.rect(2, 8, 28, 22, (60, 36, 20))
    c.rect(3, 9, 26, 20, (150, 100, 50))
    c.rect(3, 15, 26, 2, (230, 200, 60))
    c.rect(14, 14, 4, 6, (230, 200, 60))
    return png(c)


def villager_png():
    c = Canvas(32, 48)
    c.rect(10, 36, 5, 11, (80, 60, 40))
    c.rect(17, 36, 5, 11, (80, 60, 40))
    c.rect(7, 20, 18, 17, OUTLINE)
    c.rect(8, 21, 16, 15, (170, 60, 150))
    c.ellipse(16, 13, 10, 10, OUTLINE)
    c.ellipse(16, 13, 9, 9, SKIN)
    c.ellipse(16, 8, 9, 5, (230, 230, 220))
    c.rect(12, 13, 2, 3, OUTLINE)
    c.rect(18, 13, 2, 3, OUTLINE)
    return png(c)


def sign_png():
    c = Canvas(32, 32)
    c.rect(14, 16, 4, 16, (110, 76, 44))
    c.rect(2, 2, 28, 18, (60, 40, 24))
    c.rect(3, 3, 26, 16, (200, 160, 100))
    for y in (7, 11, 15):
        c.rect(6, y, 20, 1, (120, 90, 60))
    return png(c)


def pot_png():
    c = Canvas(32, 32)
    c.ellipse(16, 20, 11, 10, (110, 56, 30))
    c.ellipse(16, 19, 10, 9, (190, 100, 56))
    c.rect(10, 6, 12, 6, (110, 56, 30))
    c.rect(11, 7, 10, 4, (190, 100, 56))
    return png(c)


# --------------------------------------------------------------------------
# Ganis. A gani frame places sprites around a 48 x 48 figure whose 32 x 32
# box starts at (8, 16): the body at (8, 16), the head above it at (8, 0),
# the shadow under the feet at (12, 42).

SHADOW, HEAD, SWORD, SHIELD, BODY = 0, 10, 20, 30, 100


def body_sprite(pose, d):
    return BODY + POSES.index(pose) * 4 + d


def gani_sprites():
    lines = ["SPRITE %d SPRITES 0 0 24 12 shadow" % SHADOW]
    for d in range(4):
        lines.append("SPRITE %d HEAD 0 %d 32 32 head" % (HEAD + d, 32 * d))
        lines.append("SPRITE %d SWORD %d 0 32 32 sword" % (SWORD + d, 32 * d))
        lines.append("SPRITE %d SHIELD 0 %d 16 16 shield" % (SHIELD + d, 16 * d))
    for p, pose in enumerate(POSES):
        for d in range(4):
            lines.append("SPRITE %d BODY %d %d 32 32 %s" % (BODY + p * 4 + d, 32 * p, 32 * d, pose))
    return lines


# Where the shield sits for each direction, and whether it is behind the body.
SHIELD_AT = {0: (4, 30, True), 1: (2, 28, False), 2: (30, 30, False), 3: (34, 26, True)}
# The sword's hilt in the hand for each direction (sprite offsets).
SWORD_AT = {0: (8, -10), 1: (-18, 12), 2: (8, 36), 3: (34, 12)}
SWORD_REACH = {0: (0, -1), 1: (-1, 0), 2: (0, 1), 3: (1, 0)}


def figure(d, pose, body_dy=0, head_dy=0, shield=True, sword=None, extra=(), shadow=True):
    """The placements of one direction: a list of (sprite, x, y)."""
    items = [(SHADOW, 12, 42)] if shadow else []
    sx, sy, behind = SHIELD_AT[d]
    if shield and behind:
        items.append((SHIELD + d, sx, sy + body_dy))
    if sword is not None and d == 0:
        items.append((SWORD + d, sword[0], sword[1]))
    items.append((body_sprite(pose, d), 8, 16 + body_dy))
    items.append((HEAD + d, 8, head_dy + body_dy))
    if shield and not behind:
        items.append((SHIELD + d, sx, sy + body_dy))
    if sword is not None and d != 0:
        items.append((SWORD + d, sword[0], sword[1]))
    items.extend(extra)
    return items


def gani(frames, loop=False, setback=None, sounds=None, waits=None):
    """frames: a list of frames, each a list of four direction lists."""
    out = ["GANI0001"] + gani_sprites()
    out += ["DEFAULTHEAD head1.gif", "DEFAULTBODY body1.png", "DEFAULTSWORD sword1.gif",
            "DEFAULTSHIELD shield1.gif"]
    if loop:
        out.append("LOOP")
    if setback:
        out.append("SETBACKTO " + setback)
    out.append("ANI")
    for i, frame in enumerate(frames):
        for placements in frame:
            out.append(", ".join("%d %d %d" % p for p in placements))
        if sounds and i in sounds:
            out.append("PLAYSOUND %s 0 0" % sounds[i])
        if waits and waits.get(i):
            out.append("WAIT %d" % waits[i])
        out.append("")
    out.append("ANIEND")
    return "\n".join(out) + "\n"


def still(pose, **kw):
    return [[figure(d, pose, **kw) for d in range(4)]]


def ganis():
    walk = [[figure(d, p, head_dy=b) for d in range(4)]
            for p, b in (("step_a", 1), ("stand", 0), ("step_b", 1), ("stand", 0))]
    sword = []
    for i, reach in enumerate((0, 4, 8, 4)):
        sword.append([figure(d, "swing", shield=False,
                             sword=(SWORD_AT[d][0] + SWORD_REACH[d][0] * reach,
                                    SWORD_AT[d][1] + SWORD_REACH[d][1] * reach)) for d in range(4)])
    push = [[figure(d, "swing", body_dy=o) for d in range(4)] for o in (0, 1)]
    pull = [[figure(d, "arms_up", body_dy=o) for d in range(4)] for o in (1, 0)]
    jump = [[figure(d, "step_a", body_dy=-o) for d in range(4)] for o in (2, 6, 8, 6, 2)]
    swim = [[figure(d, "swim", head_dy=6 + o, shield=False, shadow=False) for d in range(4)] for o in (0, 1)]
    carry = [[figure(d, p, head_dy=b, shield=False) for d in range(4)]
             for p, b in (("arms_up", 1), ("arms_up", 0))]
    lying = [[[(SHADOW, 12, 42), (body_sprite("lie", d), 8, 16), (HEAD + 1, -10, 14)] for d in range(4)]]
    return {
        "idle.gani": gani(still("stand")),
        "walk.gani": gani(walk, loop=True, waits={0: 1, 1: 1, 2: 1, 3: 1}),
        "sword.gani": gani(sword, setback="idle", sounds={0: "sword.wav"}),
        "pull.gani": gani(pull, loop=True, waits={0: 2, 1: 2}),
        "push.gani": gani(push, loop=True, waits={0: 2, 1: 2}),
        "jump.gani": gani(jump, setback="idle", sounds={0: "jump.wav"}),
        "swim.gani": gani(swim, loop=True, waits={0: 3, 1: 3}),
        "grab.gani": gani(still("arms_up", shield=False), loop=True),
        "sit.gani": gani(still("sit", body_dy=2)),
        "lift.gani": gani(still("arms_up", shield=False), sounds={0: "lift.wav"}),
        "carry.gani": gani(carry, loop=True, waits={0: 1, 1: 1}),
        "carrystill.gani": gani(still("arms_up", shield=False)),
        "hurt.gani": gani([still("hurt")[0], still("stand")[0], still("hurt")[0]], setback="idle",
                          sounds={0: "hurt.wav"}, waits={0: 1, 1: 1, 2: 1}),
        "shoot.gani": gani(still("swing"), setback="idle", waits={0: 4}),
        "lava.gani": gani([still("hurt")[0], still("swim")[0]], loop=True, waits={0: 2, 1: 2}),
        "sleep.gani": gani(lying),
        "dead.gani": gani(lying),
        "lay.gani": gani(lying),
    }


# --------------------------------------------------------------------------
# Levels. A text level is 64 x 64 tiles; BOARD tiles are two base64 digits
# (make_level_data.tile_code); JSON tile words are base64 numbers of
# column << 10 | row.

from make_level_data import B64, tile_code, tile_word  # noqa: E402


class Map:
    """A 64 x 64 grid of tile names, per layer."""

    def __init__(self, fill, size=64):
        self.size = size
        self.layers = {0: [[fill] * size for _ in range(size)]}

    def set(self, x, y, name, layer=0):
        if layer not in self.layers:
            self.layers[layer] = [[None] * self.size for _ in range(self.size)]
        if 0 <= x < self.size and 0 <= y < self.size:
            self.layers[layer][y][x] = name

    def fill(self, x, y, w, h, name, layer=0):
        for yy in range(y, y + h):
            for xx in range(x, x + w):
                self.set(xx, yy, name, layer)

    def get(self, x, y, layer=0):
        return self.layers[layer][y][x]

    def board_lines(self):
        lines = []
        for layer in sorted(self.layers):
            for y, row in enumerate(self.layers[layer]):
                x = 0
                while x < self.size:
                    if row[x] is None:
                        x += 1
                        continue
                    start = x
                    codes = ""
                    while x < self.size and row[x] is not None:
                        column, tile_row, _ = TILES[row[x]]
                        codes += tile_code(column, tile_row)
                        x += 1
                    lines.append("BOARD %d %d %d %d %s" % (start, y, x - start, layer, codes))
        return lines

    def chunks(self, layer):
        """JSON chunks: runs of tile words per row."""
        out = []
        for y, row in enumerate(self.layers[layer]):
            x = 0
            while x < self.size:
                if row[x] is None:
                    x += 1
                    continue
                start = x
                words = []
                while x < self.size and row[x] is not None:
                    column, tile_row, _ = TILES[row[x]]
                    words.append(tile_word(column, tile_row))
                    x += 1
                out.append([start, y, " ".join(words)])
        return out


def meadow(m, seed):
    """Grass with patches of flowers and darker grass."""
    state = seed
    for y in range(m.size):
        for x in range(m.size):
            state = (state * 1103515245 + 12345) % 2 ** 31
            roll = state % 100
            if roll < 6:
                m.set(x, y, "flowers")
            elif roll < 16:
                m.set(x, y, "dark_grass")


def tree(m, x, y):
    """A 2 x 3 tree: canopy over a trunk."""
    m.fill(x, y, 2, 2, "canopy")
    m.fill(x, y + 2, 2, 1, "trunk")


def npc(image, x, y, code_lines):
    return ["NPC %s %s %s" % (image, x, y)] + code_lines + ["NPCEND"]


def sign(x, y, text_lines):
    """A sign and the post NPC that blocks under it (readable from below)."""
    return (["SIGN %d %d" % (x, y)] + text_lines + ["SIGNEND"]
            + npc("sign.png", x, y - 1, ["// a sign post"]))


def start_level():
    """The start level. The game starts at (1000, 1000), the south-east
    corner; the house, the signs, the bushes, the chest and a villager lie a
    short walk from there."""
    m = Map("grass")
    meadow(m, 17)
    # The house north-west of the start: roof, front wall, a doorway at
    # (52, 46) with its door; a path leads down from it to the main path.
    m.fill(46, 38, 12, 6, "roof")
    m.fill(46, 44, 12, 4, "wall")
    m.fill(52, 46, 2, 2, "doorway")
    m.fill(52, 48, 2, 12, "path")
    m.fill(52, 60, 10, 2, "path")
    # The main path from the north-west corner to the south-east one.
    m.fill(12, 8, 2, 18, "path")
    m.fill(12, 26, 50, 2, "path")
    m.fill(60, 26, 2, 38, "path")
    # A pond with shallow rims and a bridge across it.
    m.fill(30, 34, 14, 10, "shallow")
    m.fill(31, 35, 12, 8, "water")
    m.fill(36, 34, 2, 10, "bridge")
    # Trees along the north edge and in a grove, rocks, a fence, a ledge to
    # jump down and a swamp.
    for x in range(24, 60, 5):
        tree(m, x, 2)
    for x, y in ((4, 6), (8, 9), (16, 6), (19, 12)):
        tree(m, x, y)
    for x, y in ((40, 48), (38, 52), (20, 50), (8, 40)):
        m.set(x, y, "rock")
    m.fill(20, 30, 8, 1, "fence")
    m.fill(26, 54, 10, 1, "ledge")
    m.fill(4, 54, 6, 4, "swamp")

    lines = ["GLEVNW01"] + m.board_lines()
    lines.append("TILESETIMAGE pics1.png")
    lines.append("LINK house.nw 52 47 2 1 31 37")
    lines.append("LINK east.lvl 63 8 1 48 1 playery")  # the east border, outside the world map
    lines += sign(56, 58, ["Welcome to the demo world!",
                           "Arrow keys walk, S slashes,",
                           "A grabs, lifts and throws,",
                           "D reads a sign, B drops a bomb."])
    lines += sign(48, 50, ["The house. Walk into the door to open it."])
    lines += sign(28, 32, ["The pond. Mind the deep water."])
    lines += npc("door.png", 52, 46, ['//object "Door"'])
    for x, y in ((54, 52), (56, 52), (44, 30), (46, 30), (48, 30), (26, 46), (28, 46), (20, 20), (22, 20)):
        lines += npc("bush.png", x, y, ['//object "Bush"'])
    lines += npc("pot.png", 50, 22, ['//object "Bush", 3'])
    lines += npc("villager.png", 58, 52, [
        "// a villager who greets whoever touches her and minds a slash",
        "function onPlayerTouchesMe(player) {",
        '  this.chat = "Hello! Try the bushes and the pond.";',
        "  this.setTimer(3);",
        "}",
        "function onWasHit(player, power, x, y) {",
        '  this.chat = "Ouch! Mind that sword!";',
        "  this.setTimer(3);",
        "  return true;",
        "}",
        'function onTimeout() { this.chat = ""; }',
    ])
    lines += npc("chest.png", 40, 56, ['//object "Chest", 5'])
    lines.append("CHEST 40 56 bombs 0")
    return "\n".join(lines) + "\n"


def house_level():
    m = Map("wall")
    m.fill(20, 20, 24, 20, "floor")
    m.fill(20, 20, 24, 2, "shelf")
    m.fill(28, 28, 8, 6, "carpet")
    m.fill(30, 30, 4, 2, "table")
    m.set(29, 30, "chair")
    m.set(34, 31, "chair")
    m.set(40, 24, "bed_head")
    m.fill(40, 25, 1, 2, "bed")
    m.set(41, 24, "bed_head")
    m.fill(41, 25, 1, 2, "bed")
    m.set(21, 23, "plant")
    m.set(42, 37, "plant")
    m.fill(30, 40, 4, 1, "doorway")
    lines = ["GLEVNW01"] + m.board_lines()
    lines.append("LINK start.nw 30 40 4 1 52 49")
    lines += sign(24, 24, ["Home, sweet home.", "The bed is soft; the chairs are for sitting."])
    lines += npc("pot.png", 22, 36, ['//object "Bush", 3'])
    lines += npc("pot.png", 24, 36, ['//object "Bush", 3'])
    return "\n".join(lines) + "\n"


def east_level():
    """The JSON level east of the start: a river with a bridge, sand, lava."""
    m = Map("grass")
    meadow(m, 29)
    m.fill(0, 20, 64, 1, "shallow")
    m.fill(0, 21, 64, 4, "water")
    m.fill(0, 25, 64, 1, "shallow")
    m.fill(14, 20, 3, 6, "bridge")
    m.fill(40, 40, 16, 12, "sand")
    m.fill(46, 44, 4, 3, "lava")
    m.fill(30, 50, 6, 1, "ledge")
    for x in range(4, 60, 7):
        tree(m, x, 2)
    overlay = {0: m.chunks(0)}
    level = {
        "type": "level",
        "version": "1.0",
        "hcount": 64,
        "vcount": 64,
        "tileset": "pics1.json",
        "tileLayers": [{"index": 0, "chunks": overlay[0]}],
        "signs": [{"x": 15 * 16, "y": 30 * 16, "width": 32, "height": 16,
                   "text": "East meadow. The bridge leads north;\nthe desert lies south-east."}],
        "links": [{"x": 0, "y": 8 * 16, "width": 16, "height": 48 * 16, "nextLevel": "start.nw",
                   "nextX": "60", "nextY": "playery"}],
        "objects": [
            {"type": "levelNPCv1", "image": "sign.png", "x": 15 * 16, "y": 29 * 16, "code": "// a sign post\n"},
            {"type": "levelNPCv1", "image": "bush.png", "x": 20 * 16, "y": 34 * 16, "code": '//object "Bush"\n'},
            {"type": "levelNPCv1", "image": "bush.png", "x": 22 * 16, "y": 34 * 16, "code": '//object "Bush"\n'},
            {"type": "levelNPCv1", "image": "bush.png", "x": 24.5 * 16, "y": 36 * 16, "code": '//object "Bush"\n'},
            {"type": "levelNPCv1", "image": "pot.png", "x": 42 * 16, "y": 42 * 16, "code": '//object "Bush", 3\n'},
            {"type": "levelNPCv1", "image": "villager.png", "x": 10 * 16, "y": 40 * 16, "code": "\n".join([
                "// a villager strolling to and fro, greeting at the start",
                "function onCreated() {",
                "  this.canSuspend = false;",
                "  this.chat = \"Lovely day!\";",
                "  this.hspeed = 1;",
                "  this.setTimer(3);",
                "}",
                "function onTimeout() { this.chat = \"\"; this.hspeed = -this.hspeed; this.setTimer(3); }",
                "",
            ])},
        ],
    }
    return json.dumps(level, indent=1) + "\n"


def south_level():
    """South of the start: a wood with a lake, and the main path going on."""
    m = Map("grass")
    meadow(m, 41)
    m.fill(60, 0, 2, 20, "path")
    m.fill(20, 18, 42, 2, "path")
    m.fill(10, 30, 16, 12, "shallow")
    m.fill(11, 31, 14, 10, "water")
    for x, y in ((4, 4), (10, 6), (30, 4), (36, 8), (44, 3), (50, 10), (6, 48), (30, 50), (44, 44), (54, 30)):
        tree(m, x, y)
    m.fill(34, 30, 8, 1, "fence")
    lines = ["GLEVNW01"] + m.board_lines()
    lines.append("TILESETIMAGE pics1.png")
    lines += sign(40, 22, ["The south wood. The lake lies west."])
    for x, y in ((46, 24), (48, 24), (50, 26)):
        lines += npc("bush.png", x, y, ['//object "Bush"'])
    return "\n".join(lines) + "\n"


def southeast_level():
    """South-east of the start: sand dunes with rocks and pots."""
    m = Map("sand")
    m.fill(0, 18, 64, 2, "path")
    for x, y in ((10, 10), (24, 30), (40, 12), (50, 40), (16, 50)):
        m.set(x, y, "rock")
    m.fill(30, 44, 10, 1, "ledge")
    lines = ["GLEVNW01"] + m.board_lines()
    lines.append("TILESETIMAGE pics1.png")
    for x, y in ((20, 24), (22, 24), (36, 34)):
        lines += npc("pot.png", x, y, ['//object "Bush", 3'])
    return "\n".join(lines) + "\n"


def world_map():
    return "\n".join(["GRMAP001", "WIDTH 2", "HEIGHT 2", "TILESETIMAGE pics1.png", "LEVELNAMES",
                      '"start.nw","east.lvl"', '"south.nw","southeast.nw"', "LEVELNAMESEND"]) + "\n"



# --------------------------------------------------------------------------
# NPC classes and the offline start script.

BUSH_NPC = """NPC001
IMAGE bush.png
SHAPE 32 32
SERVERCODE
// A bush (or, made with the argument 3, a pot): anyone may lift and throw
// it; a slash, a blast or a landing throw breaks it into flying bits.
function onCreated(kind = 0) {
  this.kind = kind;
  this.canCarry = true;
}
function onWasHit(player, power, x, y) {
  this.putLeaps(this.kind, this.x + 8, this.y + 8);
  this.destroy();
}
function onWasExploded(power, x, y) {
  this.putLeaps(this.kind, this.x + 8, this.y + 8);
  this.destroy();
}
function onWasThrown() {
  this.putLeaps(this.kind, this.x + 8, this.y + 8);
  this.destroy();
}
SERVERCODEEND
"""

DOOR_NPC = """NPC001
IMAGE door.png
SHAPE 32 32
SERVERCODE
// A door: it opens when a player walks into it and closes again after
// three seconds.
function onPlayerTouchesMe(player) {
  this.hide();
  this.playSound("door.wav");
  this.setTimer(3);
}
function onTimeout() {
  this.show();
}
SERVERCODEEND
"""

CHEST_NPC = """NPC001
IMAGE chest.png
SHAPE 32 32
SERVERCODE
// A chest with some bombs in it, opened by touching it once.
function onCreated(bombs = 5) {
  this.bombs = bombs;
  this.opened = false;
}
function onPlayerTouchesMe(player) {
  if (this.opened) return;
  this.opened = true;
  player.bombs = player.bombs + this.bombs;
  this.chat = "+" $ this.bombs $ " bombs";
  this.playSound("chest.wav");
  this.setTimer(2);
}
function onTimeout() {
  this.chat = "";
}
SERVERCODEEND
"""

OFFLINE_SCRIPT = """// The demo world's offline start script. It runs once, before the level
// loads, and registers the handlers that play the game offline:
//  - input events: actions on key presses (S or Space slash, A grab, lift
//    and throw, D read a sign, B drop a bomb, J jump);
//  - the end of every frame's drawing: walking with the arrow keys (read
//    from the keyboard state), then the hearts, the bombs and the text of
//    the sign being read, drawn over the world.

global demo = {speed = 4, sign = "", signUntil = 0, state = null};

// Whether the key is held, as 0 or 1.
function demoKey(key) {
  if (keyboardCheck(key)) return 1;
  return 0;
}

// Whether an action still runs on its own; walking and new actions wait
// for it. The engine leaves the action set when it is over: a slash or a
// lift lasts as long as the freeze it starts, a hurt as long as the hurt
// push, a jump while the player is in the air.
function demoBusy(p) {
  return p.frozen() || p.isHurt || p.isJumping || p.action == ACTION_DIE;
}

// The actions that give way to walking or standing once they are over.
function demoSettles(a) {
  return a == ACTION_IDLE || a == ACTION_WALK || a == ACTION_CARRY || a == ACTION_CARRYSTILL || a == ACTION_GRAB ||
         a == ACTION_SLICE || a == ACTION_LIFT || a == ACTION_HURT || a == ACTION_JUMP;
}

// The tile type bit under the player's feet (16 px right of and 18 px
// below its top-left corner, where the engine looks for characters); 0,
// plain ground, where no tile lies there (a level without a ground layer,
// such as one whose file did not load), so that such a level is walked on
// without a word rather than with a failed call every frame.
function demoGround(p) {
  tile = p.getTile(toint((p.x + 16) / 16), toint((p.y + 18) / 16));
  if (tile == null) return 0;
  return 1 << tileGetType(tile);
}

function demoWalk(p) {
  if (demoBusy(p)) {
    p.hspeed = 0;
    p.vspeed = 0;
    // A hit shows as the hurt animation while the hit pushes the player.
    if (p.isHurt && p.action != ACTION_DIE && !p.isJumping) p.action = ACTION_HURT;
    return;
  }
  dx = demoKey(KEY_RIGHT) - demoKey(KEY_LEFT);
  dy = demoKey(KEY_DOWN) - demoKey(KEY_UP);
  p.hspeed = dx * demo.speed;
  p.vspeed = dy * demo.speed;
  moving = dx != 0 || dy != 0;
  if (moving) {
    // Keep facing a held direction while a second one is added.
    d = p.dir;
    keep = (d == 0 && dy < 0) || (d == 2 && dy > 0) || (d == 1 && dx < 0) || (d == 3 && dx > 0);
    if (!keep) p.dir = calcDir(dx, dy);
  }
  a = p.action;
  // Deep water or lava under the player's feet: it swims.
  ground = demoGround(p);
  if ((ground & (TILE_WATER | TILE_LAVA)) != 0) {
    if ((ground & TILE_LAVA) != 0) p.action = ACTION_SWIM_LAVA; else p.action = ACTION_SWIM;
    return;
  }
  if (demoSettles(a) || a == ACTION_SWIM || a == ACTION_SWIM_LAVA || a == ACTION_SIT) {
    if (p.isCarrying) {
      if (moving) p.action = ACTION_CARRY; else p.action = ACTION_CARRYSTILL;
    } else if (moving) {
      p.action = ACTION_WALK;
    } else if ((ground & TILE_CHAIR) != 0) {
      // Standing still on a chair: the player sits down.
      p.action = ACTION_SIT;
    } else if (a != ACTION_GRAB) {
      p.action = ACTION_IDLE;
    }
  }
  if (a == ACTION_GRAB && !demoKey(KEY_A)) p.action = ACTION_IDLE;
}

// Reads the sign ahead of the player: the box one step towards its facing.
function demoReadSign(p) {
  d = p.dir;
  x = p.x;
  y = p.y;
  if (d == 0) y -= 8; else if (d == 1) x -= 8; else if (d == 2) y += 8; else x += 8;
  return p.testForSigns(x, y);
}

function demoDropBomb(p) {
  if (p.bombs <= 0) return;
  p.bombs = p.bombs - 1;
  // The blast's centre cell lies two cells ahead of the player, so that
  // its arm towards the player ends where the player stands.
  d = p.dir;
  x = p.x;
  y = p.y;
  if (d == 0) y -= 64; else if (d == 1) x -= 64; else if (d == 2) y += 64; else x += 64;
  p.createExplosion(1, x, y);
}

function demoInput(event) {
  if (event.type != EVENT_KEY_PRESS || event.keyRepeat) return;
  p = localPlayer();
  if (!exists(p)) return;
  key = event.keyCode;
  if (demo.sign != "") {
    // Any key closes the sign being read.
    demo.sign = "";
    return;
  }
  if (demoBusy(p)) return;
  if (key == KEY_S || key == KEY_SPACE) {
    if (p.isCarrying) p.throwCarry(); else p.slay();
  } else if (key == KEY_A) {
    if (p.isCarrying) p.throwCarry(); else p.grab();
  } else if (key == KEY_D) {
    demoReadSign(p);
  } else if (key == KEY_B) {
    demoDropBomb(p);
  } else if (key == KEY_J) {
    p.jump();
  }
}

function demoShowSign(text) {
  demo.sign = text;
  demo.signUntil = time() + 8000;
}

function demoDrawHud(p) {
  left = viewRectX;
  top = viewRectY;
  depth = 10000;
  if (demo.state == null) demo.state = imageLoad("state.png");
  state = demo.state;
  full = p.fullHearts;
  hearts = p.hearts;
  for (i = 0; i < full; i++) {
    sx = 32;
    if (hearts >= i + 1) sx = 0; else if (hearts >= i + 0.5) sx = 16;
    drawImagePart(state, left + 8 + i * 18, top + 8, sx, 0, 16, 16, depth);
  }
  drawText("Bombs: " $ p.bombs, left + 8, top + 28, depth);
  if (demo.sign != "" && time() > demo.signUntil) demo.sign = "";
  if (demo.sign != "") {
    old = drawSetColour(makeColour(0, 0, 0, 170));
    drawFillRect(left + 16, top + viewRectHeight - 136, viewRectWidth - 32, 120, depth);
    drawSetColour(old);
    drawText(demo.sign, left + 28, top + viewRectHeight - 128, depth + 1);
  }
}

function demoFrame() {
  p = localPlayer();
  if (!exists(p)) return;
  demoWalk(p);
  demoDrawHud(p);
}

registerGameEvent(GAME_EVENT_SYSTEM_EVENT, demoInput);
registerGameEvent(GAME_EVENT_SHOW_SIGN, demoShowSign);
registerGameEvent(GAME_EVENT_DRAW_END, demoFrame);
"""

README = """# The demo world

Made by `tools/make_demo_world.py` (python3 standard library only); run it
again to remake every file here. Nothing comes from elsewhere.

Play it with this folder as the current folder, for example
`orvik world/demo.gmap` (the world map of `world/start.nw` and
`world/east.lvl` side by side, `world/south.nw` and `world/southeast.nw`
under them) or `orvik world/start.nw`. The game starts at (1000, 1000),
in the south-east corner of `start.nw`.

Keys: the arrow keys walk; S or Space slashes; A grabs, lifts and throws;
D reads the sign ahead; B drops a bomb (the chest west of the start holds
some); J jumps off a ledge. The house's door opens when walked into; the door leads
inside, and the house's doorway back out.

- `offlinescript.vez`: the offline start script (input, walking, HUD).
- `world/`: the tileset (`pics1.png`, `pics1.json`), the sprite sheet, the
  status and title images, the player's images, the bomb blast, the NPC
  images, the 18 default ganis, the sounds, the levels `start.nw`,
  `house.nw`, `south.nw`, `southeast.nw` and `east.lvl` (JSON), and the
  world map `demo.gmap`.
- `world/npcs/`: the NPC classes `Bush`, `Door` and `Chest`.
"""


def write(folder, name, data):
    path = os.path.join(folder, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    mode = "wb" if isinstance(data, bytes) else "w"
    with open(path, mode) as out:
        out.write(data)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_OUT
    world = os.path.join(out, "world")
    files = {
        "pics1.png": tileset_png(),
        "pics1.json": tileset_json(),
        "sprites.png": sprites_png(),
        "state.png": state_png(),
        "title.png": title_png(),
        "bomb1.png": bomb_png(),
        "head1.gif": head_gif(),
        "body1.png": body_png(),
        "sword1.gif": sword_gif(),
        "shield1.gif": shield_gif(),
        "bush.png": bush_png(),
        "door.png": door_png(),
        "chest.png": chest_png(),
        "villager.png": villager_png(),
        "sign.png": sign_png(),
        "pot.png": pot_png(),
        "start.nw": start_level(),
        "house.nw": house_level(),
        "east.lvl": east_level(),
        "south.nw": south_level(),
        "southeast.nw": southeast_level(),
        "demo.gmap": world_map(),
        "npcs/Bush.npc": BUSH_NPC,
        "npcs/Door.npc": DOOR_NPC,
        "npcs/Chest.npc": CHEST_NPC,
    }
    files.update(ganis())
    files.update(sounds())
    for name, data in files.items():
        write(world, name, data)
    # The title screen's background is read from the folder the game is
    # played from.
    write(out, "title.png", files["title.png"])
    write(out, "offlinescript.vez", OFFLINE_SCRIPT)
    write(out, "README.md", README)


if __name__ == "__main__":
    main()
