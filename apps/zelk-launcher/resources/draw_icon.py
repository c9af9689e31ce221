#!/usr/bin/python3
"""Draws the launcher's icon and writes it as a Windows .ico file.

The drawing is the window's own scene in small: a striped sun over a neon
horizon and its grid, in the window's palette, under a bold Z. Shapes are
described in unit coordinates (0..1, y downwards) and sampled several times
per pixel, so every size is drawn from the shapes themselves, not scaled
from another size. The output depends only on this file: no clock, no
outside art.

    draw_icon.py OUTPUT.ico [--preview OUTPUT.png]
"""

import argparse
import math
import os
import struct
import zlib

# The window's palette (gui/layout/colour.h), as straight RGB.
ACCENT = (255, 46, 147)
AMBER = (255, 194, 77)
CYAN = (46, 242, 255)
WHITE = (255, 255, 255)
NIGHT_TOP = (38, 8, 66)
NIGHT_BOTTOM = (9, 2, 23)
OUTLINE = (9, 2, 23)

SIZES = (16, 20, 24, 32, 40, 48, 64, 256)
# Sizes from this one on are stored as PNG, as Windows expects of 256 x 256.
PNG_FROM = 256
HORIZON = 0.71
SUN_CENTRE = (0.5, 0.47)
SUN_RADIUS = 0.31
# The Z: three convex pieces (top bar, diagonal, bottom bar).
Z_PIECES = (
    ((0.27, 0.22), (0.73, 0.22), (0.73, 0.33), (0.27, 0.33)),
    ((0.60, 0.33), (0.73, 0.33), (0.40, 0.66), (0.27, 0.66)),
    ((0.27, 0.66), (0.73, 0.66), (0.73, 0.77), (0.27, 0.77)),
)
Z_OUTLINE = 0.035


def samples_for(size):
    """Samples per pixel along each axis: small sizes need more to stay smooth."""
    return 4 if size <= 64 else 2


def mix(a, b, t):
    t = min(max(t, 0.0), 1.0)
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def inside_rounded_square(x, y, inset=0.03, radius=0.19):
    lo, hi = inset + radius, 1 - inset - radius
    dx = max(lo - x, 0.0, x - hi)
    dy = max(lo - y, 0.0, y - hi)
    return dx * dx + dy * dy <= radius * radius and inset <= x <= 1 - inset and inset <= y <= 1 - inset


def edge_lines(corners):
    """Each edge of a convex polygon given clockwise on screen, as its
    outward unit normal and offset: n . p - offset is the distance outside."""
    lines = []
    for index, (ax, ay) in enumerate(corners):
        bx, by = corners[(index + 1) % len(corners)]
        length = math.hypot(bx - ax, by - ay)
        nx, ny = (by - ay) / length, -(bx - ax) / length
        lines.append((nx, ny, nx * ax + ny * ay))
    return lines


Z_EDGES = tuple(edge_lines(piece) for piece in Z_PIECES)


def z_distance(x, y):
    """Signed distance (negative inside) to the Z; square at the corners,
    which suits its outline."""
    return min(max(nx * x + ny * y - offset for nx, ny, offset in piece) for piece in Z_EDGES)


def sun_colour(x, y):
    cx, cy = SUN_CENTRE
    if (x - cx) ** 2 + (y - cy) ** 2 > SUN_RADIUS ** 2 or y >= HORIZON:
        return None
    # Gaps across the lower half, wider towards the horizon.
    below = (y - cy) / SUN_RADIUS
    if below > 0:
        band = below * 4.0
        if band - math.floor(band) < 0.18 + 0.3 * below:
            return None
    return mix(AMBER, ACCENT, (y - (cy - SUN_RADIUS)) / (2 * SUN_RADIUS))


def ground_colour(x, y):
    """The grid below the horizon: lines that run to the sun's centre line
    and lines across that crowd towards the horizon."""
    depth = (y - HORIZON) / (1 - HORIZON)
    width = 0.012 + 0.02 * depth
    for k in range(-4, 5):
        # Where this line meets the bottom edge, joined to the vanishing point.
        lx = 0.5 + (0.5 + k * 0.22 - 0.5) * depth
        if abs(x - lx) < width:
            return mix(NIGHT_BOTTOM, CYAN, 0.35 + 0.65 * depth)
    for step in range(1, 5):
        ly = HORIZON + (1 - HORIZON) * (step / 4.0) ** 1.6
        if abs(y - ly) < width * 0.8:
            return mix(NIGHT_BOTTOM, CYAN, 0.35 + 0.65 * depth)
    return NIGHT_BOTTOM


def sample(x, y):
    """The colour and coverage (0 or 1) of one point of the drawing."""
    if not inside_rounded_square(x, y):
        return (0, 0, 0), 0.0
    colour = mix(NIGHT_TOP, NIGHT_BOTTOM, y / HORIZON)
    sun = sun_colour(x, y)
    if sun is not None:
        colour = sun
    if y > HORIZON:
        colour = ground_colour(x, y)
    if abs(y - HORIZON) < 0.014:
        colour = ACCENT
    distance = z_distance(x, y)
    if distance < 0:
        colour = WHITE
    elif distance < Z_OUTLINE:
        colour = OUTLINE
    return colour, 1.0


def draw(size):
    """size x size straight RGBA pixels, top row first."""
    samples = samples_for(size)
    pixels = []
    for row in range(size):
        for column in range(size):
            red = green = blue = coverage = 0.0
            for sy in range(samples):
                for sx in range(samples):
                    x = (column + (sx + 0.5) / samples) / size
                    y = (row + (sy + 0.5) / samples) / size
                    colour, alpha = sample(x, y)
                    red += colour[0] * alpha
                    green += colour[1] * alpha
                    blue += colour[2] * alpha
                    coverage += alpha
            count = samples * samples
            if coverage == 0:
                pixels.append((0, 0, 0, 0))
            else:
                pixels.append((round(red / coverage), round(green / coverage), round(blue / coverage),
                               round(255 * coverage / count)))
    return pixels


def png_bytes(size, pixels):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    rows = b"".join(b"\0" + bytes(channel for pixel in pixels[row * size:(row + 1) * size] for channel in pixel)
                    for row in range(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def dib_bytes(size, pixels):
    """A 32-bit icon image: BITMAPINFOHEADER (twice the height: colour and
    mask), BGRA rows bottom-up, then the 1-bit AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = bytearray()
    mask = bytearray()
    mask_row_bytes = ((size + 31) // 32) * 4
    for row in reversed(range(size)):
        line = pixels[row * size:(row + 1) * size]
        for red, green, blue, alpha in line:
            colour += bytes((blue, green, red, alpha))
        bits = bytearray(mask_row_bytes)
        for column, pixel in enumerate(line):
            if pixel[3] == 0:
                bits[column // 8] |= 0x80 >> (column % 8)
        mask += bits
    return header + bytes(colour) + bytes(mask)


def ico_bytes(images):
    """images: [(size, bytes)] in order of size."""
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for size, data in images:
        side = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return directory + entries + b"".join(data for _, data in images)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("output")
    parser.add_argument("--preview", help="also write the 256 x 256 drawing as a PNG file")
    arguments = parser.parse_args()
    images = []
    for size in SIZES:
        pixels = draw(size)
        images.append((size, png_bytes(size, pixels) if size >= PNG_FROM else dib_bytes(size, pixels)))
        if arguments.preview and size == 256:
            with open(arguments.preview, "wb") as preview:
                preview.write(png_bytes(size, pixels))
    temporary = arguments.output + ".tmp"
    with open(temporary, "wb") as out:
        out.write(ico_bytes(images))
    os.replace(temporary, arguments.output)


if __name__ == "__main__":
    main()
