#!/usr/bin/env python3
"""Draws the tool's images into src/resources/res/ (PNG files and one animated GIF).

Only the standard library is used: shapes are signed-distance functions rendered with
anti-aliased coverage, text uses a small stroke font defined below, PNG is written with zlib and
the GIF with an LZW encoder of our own. Run it again after changing a picture and commit the
outputs:  python3 src/resources/generate_images.py
"""

import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "res")

# One calm palette for the whole product.
FACE = (247, 247, 247)
FRAME = (181, 181, 181)
BLUE = (46, 109, 180)
BLUE_LIGHT = (91, 155, 213)
BLUE_PALE = (200, 222, 242)
BLUE_DARK = (28, 72, 126)
GREY = (120, 120, 120)
GREY_LIGHT = (200, 200, 200)
WHITE = (255, 255, 255)
RED = (196, 64, 56)
GREEN = (62, 140, 84)


# --- canvas ---------------------------------------------------------------------------------

class Canvas:
    """RGBA floats, painted with shapes given as signed distance functions (negative inside)."""

    def __init__(self, width, height, fill=None):
        self.w, self.h = width, height
        base = (fill[0], fill[1], fill[2], 255) if fill else (0, 0, 0, 0)
        self.px = [list(base) for _ in range(width * height)]

    def paint(self, sdf, color, alpha=1.0, box=None):
        """Blends color over every pixel by the coverage of the shape (1 px soft edge)."""
        x0, y0, x1, y1 = box if box else (0, 0, self.w, self.h)
        x0, y0 = max(0, int(x0)), max(0, int(y0))
        x1, y1 = min(self.w, int(math.ceil(x1))), min(self.h, int(math.ceil(y1)))
        for y in range(y0, y1):
            for x in range(x0, x1):
                d = sdf(x + 0.5, y + 0.5)
                cover = min(1.0, max(0.0, 0.5 - d)) * alpha
                if cover <= 0:
                    continue
                c = color(x + 0.5, y + 0.5) if callable(color) else color
                self._blend(y * self.w + x, c, cover)

    def _blend(self, i, c, a):
        p = self.px[i]
        da = p[3] / 255.0
        oa = a + da * (1 - a)
        if oa <= 0:
            return
        for k in range(3):
            p[k] = (c[k] * a + p[k] * da * (1 - a)) / oa
        p[3] = oa * 255

    def rgba_bytes(self):
        return [tuple(int(round(v)) for v in p) for p in self.px]


# --- shapes -----------------------------------------------------------------------------------

def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ring(cx, cy, r, width):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - width / 2


def rounded_rect(x0, y0, x1, y1, r):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hw, hh = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r

    def sdf(x, y):
        qx, qy = abs(x - cx) - hw, abs(y - cy) - hh
        outside = math.hypot(max(qx, 0), max(qy, 0))
        return outside + min(max(qx, qy), 0) - r
    return sdf


def segment(ax, ay, bx, by, width):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy or 1e-9

    def sdf(x, y):
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
        return math.hypot(x - ax - t * dx, y - ay - t * dy) - width / 2
    return sdf


def polyline(points, width):
    parts = [segment(*points[i], *points[i + 1], width) for i in range(len(points) - 1)]
    return union(*parts)


def polygon(points):
    """Convex or concave polygon, even-odd fill."""
    n = len(points)

    def sdf(x, y):
        d = float("inf")
        inside = False
        for i in range(n):
            ax, ay = points[i]
            bx, by = points[(i + 1) % n]
            dx, dy = bx - ax, by - ay
            l2 = dx * dx + dy * dy or 1e-9
            t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / l2))
            d = min(d, math.hypot(x - ax - t * dx, y - ay - t * dy))
            if (ay > y) != (by > y) and x < ax + (y - ay) * dx / (by - ay):
                inside = not inside
        return -d if inside else d
    return sdf


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def subtract(a, b):
    return lambda x, y: max(a(x, y), -b(x, y))


def vertical_gradient(top, bottom, y0, y1):
    def color(_x, y):
        t = max(0.0, min(1.0, (y - y0) / max(1e-9, y1 - y0)))
        return tuple(top[k] + (bottom[k] - top[k]) * t for k in range(3))
    return color


# --- stroke font --------------------------------------------------------------------------------
# Glyphs on a grid 0..4 wide, cap height 0..7 (baseline 7, x-height 3, descender to 9). Each glyph
# is a list of polylines; arcs are written out as points.

def _arc(cx, cy, rx, ry, a0, a1, steps=10):
    return [(cx + rx * math.cos(math.radians(a0 + (a1 - a0) * i / steps)),
             cy + ry * math.sin(math.radians(a0 + (a1 - a0) * i / steps))) for i in range(steps + 1)]


GLYPHS = {
    "U": (4, [[(0, 0)] + _arc(2, 5, 2, 2, 180, 0)[0:] + [(4, 0)]]),
    "p": (4, [[(0, 3), (0, 9.5)], _arc(2, 5, 2, 2, 0, 360, 16)]),
    "d": (4, [[(4, 0), (4, 7)], _arc(2, 5, 2, 2, 0, 360, 16)]),
    "r": (3, [[(0, 3), (0, 7)], [(0, 5)] + _arc(2.5, 5, 2.5, 2, 180, 270, 6)]),
    "i": (1, [[(0.5, 3), (0.5, 7)], [(0.5, 1.0), (0.5, 1.1)]]),
    "f": (3, [[(1, 7), (1, 2)] + _arc(2.5, 2, 1.5, 1.5, 180, 290, 6), [(0, 3.2), (3, 3.2)]]),
    "t": (3, [[(1, 1), (1, 6)] + _arc(2.2, 6, 1.2, 1, 180, 90, 5), [(0, 3.2), (2.8, 3.2)]]),
    "v": (4, [[(0, 3), (2, 7), (4, 3)]]),
    "1": (3, [[(0.2, 1.5), (2, 0), (2, 7)]]),
    "0": (4, [_arc(2, 3.5, 2, 3.5, 0, 360, 20)]),
    ".": (1, [[(0.5, 6.9), (0.5, 7)]]),
    "Y": (4, [[(0, 0), (2, 3.5), (4, 0)], [(2, 3.5), (2, 7)]]),
    "e": (4, [[(0.1, 5), (4, 5)] + _arc(2, 5, 2, 2, 0, -320, 14)]),
    "s": (3.4, [_arc(1.7, 4, 1.5, 1, -20, -270, 8) + _arc(1.7, 6, 1.5, 1, -90, 160, 8)]),
    "N": (4, [[(0, 7), (0, 0), (4, 7), (4, 0)]]),
    "o": (4, [_arc(2, 5, 2, 2, 0, 360, 16)]),
    " ": (2, []),
}


def text_shape(text, x, y, cap, width, spacing=1.2):
    """The text as one shape: cap = height of capitals in pixels, x/y = left of the baseline."""
    scale = cap / 7.0
    parts = []
    pen = x
    for ch in text:
        advance, strokes = GLYPHS[ch]
        for stroke in strokes:
            pts = [(pen + px * scale, y - 7 * scale + py * scale) for px, py in stroke]
            if len(pts) == 1:
                pts = pts * 2
            parts.append(polyline(pts, width))
        pen += (advance + spacing) * scale
    return union(*parts) if parts else (lambda _x, _y: 1e9), pen


def text_width(text, cap, spacing=1.2):
    scale = cap / 7.0
    return sum((GLYPHS[ch][0] + spacing) * scale for ch in text) - spacing * scale


# --- writers ------------------------------------------------------------------------------------

def write_png(name, canvas, alpha=True):
    pixels = canvas.rgba_bytes()
    raw = bytearray()
    for y in range(canvas.h):
        raw.append(0)
        for x in range(canvas.w):
            p = pixels[y * canvas.w + x]
            raw.extend(p if alpha else p[:3])
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", canvas.w, canvas.h, 8, 6 if alpha else 2, 0, 0, 0)
    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


def lzw_encode(indices, min_code_size):
    """GIF flavour of LZW: variable code width up to 12 bits, codes packed LSB first."""
    clear = 1 << min_code_size
    end = clear + 1
    out = bytearray()
    bit_buffer = 0
    bit_count = 0

    def emit(code, width):
        nonlocal bit_buffer, bit_count
        bit_buffer |= code << bit_count
        bit_count += width
        while bit_count >= 8:
            out.append(bit_buffer & 0xFF)
            bit_buffer >>= 8
            bit_count -= 8

    def fresh_table():
        return {bytes([i]): i for i in range(clear)}

    table = fresh_table()
    next_code = end + 1
    width = min_code_size + 1
    emit(clear, width)
    current = b""
    for index in indices:
        candidate = current + bytes([index])
        if candidate in table:
            current = candidate
            continue
        emit(table[current], width)
        if next_code < 4096:
            table[candidate] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            emit(clear, width)
            table = fresh_table()
            next_code = end + 1
            width = min_code_size + 1
        current = bytes([index])
    if current:
        emit(table[current], width)
    emit(end, width)
    if bit_count:
        out.append(bit_buffer & 0xFF)
    return bytes(out)


def write_gif(name, width, height, palette, frames, delay_cs):
    """Animated GIF89a looping forever; frames are lists of palette indices."""
    bits = max(1, (len(palette) - 1).bit_length())
    size = 1 << bits
    table = b"".join(bytes(c) for c in palette) + b"\0\0\0" * (size - len(palette))
    data = bytearray(b"GIF89a")
    data += struct.pack("<HHBBB", width, height, 0x80 | ((bits - 1) << 4) | (bits - 1), 0, 0)
    data += table
    data += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    min_code = max(2, bits)
    for frame in frames:
        data += struct.pack("<BBBBHBB", 0x21, 0xF9, 4, 0x04, delay_cs, 0, 0)
        data += struct.pack("<BHHHHB", 0x2C, 0, 0, width, height, 0)
        data.append(min_code)
        encoded = lzw_encode(frame, min_code)
        for i in range(0, len(encoded), 255):
            block = encoded[i:i + 255]
            data.append(len(block))
            data += block
        data.append(0)
    data.append(0x3B)
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


# --- pictures -----------------------------------------------------------------------------------

def draw_mark(c, x0, y0, size):
    """The product mark: a blue rounded square, a white arrow rising out of two waves."""
    s = size
    r = max(2.0, s * 0.22)
    c.paint(rounded_rect(x0, y0, x0 + s, y0 + s, r),
            vertical_gradient(BLUE_LIGHT, BLUE_DARK, y0, y0 + s))
    stroke = max(1.2, s * 0.085)
    cx = x0 + s / 2
    head = [(cx, y0 + s * 0.16), (x0 + s * 0.78, y0 + s * 0.46), (cx + s * 0.11, y0 + s * 0.46),
            (cx + s * 0.11, y0 + s * 0.62), (cx - s * 0.11, y0 + s * 0.62),
            (cx - s * 0.11, y0 + s * 0.46), (x0 + s * 0.22, y0 + s * 0.46)]
    c.paint(polygon(head), WHITE)
    if s >= 20:
        for row, shade in ((0.72, WHITE), (0.85, BLUE_PALE)):
            pts = [(x0 + s * (0.18 + 0.64 * i / 16),
                    y0 + s * row + math.sin(i / 16 * 2 * math.pi) * s * 0.035) for i in range(17)]
            c.paint(polyline(pts, stroke * 0.8), shade)
    else:
        c.paint(segment(x0 + s * 0.22, y0 + s * 0.8, x0 + s * 0.78, y0 + s * 0.8, stroke), WHITE)


def app_icon(size):
    c = Canvas(size, size)
    draw_mark(c, 0.5, 0.5, size - 1)
    return c


def skin():
    c = Canvas(468, 138, FRAME)
    c.paint(rounded_rect(1, 1, 467, 137, 0.01), FACE)
    # a quiet rule under the title, so the face does not look empty
    c.paint(segment(178, 42, 430, 42, 1), (228, 232, 238))
    return c


def title():
    c = Canvas(168, 25, FACE)
    shape, pen = text_shape("Updrift", 2, 20, 15, 2.3)
    c.paint(shape, BLUE)
    small, _ = text_shape("v1.1.0", pen + 6, 20, 8, 1.3)
    c.paint(small, GREY)
    return c


def frame_button(kind, state):
    """15 x 14 faces of the minimise (bar) and close (cross) buttons."""
    c = Canvas(15, 14, FACE)
    ground = {"normal": FACE, "pressed": (214, 226, 240), "focused": (232, 239, 247),
              "disabled": FACE}[state]
    ink = {"normal": GREY, "pressed": BLUE_DARK, "focused": BLUE, "disabled": GREY_LIGHT}[state]
    c.paint(rounded_rect(0.5, 0.5, 14.5, 13.5, 2), ground)
    if state in ("pressed", "focused"):
        c.paint(subtract(rounded_rect(0.5, 0.5, 14.5, 13.5, 2),
                         rounded_rect(1.5, 1.5, 13.5, 12.5, 1.5)), BLUE_LIGHT)
    if kind == "min":
        c.paint(segment(4, 9.5, 11, 9.5, 1.8), ink)
    else:
        c.paint(segment(4.5, 4, 10.5, 10, 1.6), ink)
        c.paint(segment(10.5, 4, 4.5, 10, 1.6), ink)
    return c


def hand_cursor():
    """32 x 32 pointing hand; hot spot at the tip of the index finger (11, 2)."""
    c = Canvas(32, 32)
    finger = rounded_rect(9, 1.5, 13.5, 16, 2.2)
    knuckles = [rounded_rect(13, 9.5, 17, 17, 2), rounded_rect(16.5, 10.5, 20.5, 18, 2),
                rounded_rect(20, 12, 24, 19, 2)]
    thumb = polyline([(5, 14), (7.5, 17.5), (9.5, 20)], 4)
    palm = rounded_rect(8.5, 14, 24, 27, 4)
    hand = union(finger, thumb, palm, *knuckles)
    outline = lambda x, y: hand(x, y) - 1.2
    c.paint(outline, (20, 20, 20))
    c.paint(hand, WHITE)
    for x in (13.2, 16.8, 20.3):
        c.paint(segment(x, 15, x, 18.5, 0.8), (150, 150, 150))
    return c


def logo():
    c = Canvas(130, 130, FACE)
    draw_mark(c, 9, 5, 112)
    return c


def small_icon(kind):
    c = Canvas(16, 16)
    if kind == "scan":  # magnifier over a rising arrow
        c.paint(ring(6.5, 6.5, 4.3, 2), BLUE)
        c.paint(segment(9.8, 9.8, 14, 14, 2.6), BLUE_DARK)
        c.paint(polygon([(6.5, 3.8), (8.8, 6.8), (4.2, 6.8)]), BLUE_LIGHT)
    elif kind == "stop":
        c.paint(rounded_rect(2.5, 2.5, 13.5, 13.5, 2.5), RED)
        c.paint(rounded_rect(5.5, 5.5, 10.5, 10.5, 0.8), WHITE)
    elif kind == "settings":  # gear
        teeth = []
        for i in range(8):
            a = i * math.pi / 4
            teeth.append(segment(8 + 4 * math.cos(a), 8 + 4 * math.sin(a),
                                 8 + 6.3 * math.cos(a), 8 + 6.3 * math.sin(a), 2.4))
        gear = subtract(union(circle(8, 8, 5), *teeth), circle(8, 8, 2))
        c.paint(gear, GREY)
    elif kind == "results":  # a page with lines and a tick
        c.paint(rounded_rect(2.5, 1.5, 13.5, 14.5, 1.5), BLUE)
        c.paint(rounded_rect(3.5, 2.5, 12.5, 13.5, 1), WHITE)
        for y in (5, 8, 11):
            c.paint(segment(6.5, y, 11, y, 1.1), GREY)
        c.paint(polyline([(3.9, 8), (4.8, 9), (5.8, 7)], 1.0), GREEN)
    return c


def program_default():
    """32 x 32 icon of a detected program that has none: a plain window frame."""
    c = Canvas(32, 32)
    c.paint(rounded_rect(2.5, 4.5, 29.5, 27.5, 2.5), GREY)
    c.paint(rounded_rect(3.5, 9.5, 28.5, 26.5, 1.5), WHITE)
    c.paint(rounded_rect(3.5, 5.5, 28.5, 9, 1), BLUE)
    for x in (21, 24.5):
        c.paint(circle(x, 7.2, 1), WHITE)
    c.paint(rounded_rect(7, 13, 16, 22, 1.2), BLUE_PALE)
    for y in (14.5, 18, 21.5):
        c.paint(segment(19, y, 25, y, 1.2), GREY_LIGHT)
    return c


def link_image(label, color):
    """75 x 20 faces of the Yes and No links of the new-version balloon."""
    c = Canvas(75, 20)
    c.paint(rounded_rect(0.5, 0.5, 74.5, 19.5, 5), vertical_gradient(
        tuple(min(255, v + 40) for v in color), color, 0, 20))
    cap = 9
    w = text_width(label, cap)
    shape, _ = text_shape(label, (75 - w) / 2, 10 + cap / 2, cap, 1.6)
    c.paint(shape, WHITE)
    return c


def animation_frames():
    """208 x 13 strip: a bright run of blocks drifting left to right over pale ones."""
    palette = [WHITE, BLUE_PALE, BLUE_LIGHT, BLUE, (150, 186, 224)]
    cell, gap, count = 8, 2, 21  # 21 cells of 8 px with 2 px gaps fill 208 px
    frames = []
    steps = 24
    for f in range(steps):
        head = (f / steps) * (count + 6) - 3
        pixels = []
        for y in range(13):
            row = []
            for x in range(208):
                i, within = divmod(x, cell + gap)
                if within >= cell or y < 2 or y > 10 or i >= count:
                    row.append(0)
                    continue
                distance = head - i
                if 0 <= distance < 1:
                    row.append(3)
                elif 1 <= distance < 2.5:
                    row.append(2)
                elif 2.5 <= distance < 4:
                    row.append(4)
                else:
                    row.append(1)
            pixels.extend(row)
        frames.append(pixels)
    return palette, frames


def main():
    os.makedirs(OUT, exist_ok=True)
    for size in (48, 32, 16):
        write_png("128-%d.png" % size, app_icon(size))
    palette, frames = animation_frames()
    write_gif("140.gif", 208, 13, palette, frames, 6)
    write_png("141.png", skin(), alpha=False)
    faces = {142: ("min", "normal"), 148: ("min", "pressed"), 149: ("min", "focused"),
             147: ("min", "disabled"), 146: ("close", "normal"), 144: ("close", "pressed"),
             145: ("close", "focused"), 143: ("close", "disabled")}
    for res_id, (kind, state) in faces.items():
        write_png("%d.png" % res_id, frame_button(kind, state), alpha=False)
    write_png("150.png", program_default())
    write_png("151.png", hand_cursor())
    write_png("152.png", logo())
    for res_id, kind in ((153, "scan"), (154, "stop"), (155, "settings"), (156, "results")):
        write_png("%d.png" % res_id, small_icon(kind))
    write_png("158.png", title(), alpha=False)
    write_png("159.png", link_image("No", GREY))
    write_png("160.png", link_image("Yes", BLUE))


if __name__ == "__main__":
    main()
