#!/usr/bin/env python3
"""Draws the program's icons and logo as PNG files beside this script.

Only Python's standard library is used: every picture is a list of flat
shapes painted in order, sampled 4 x 4 times per pixel for smooth edges, and
written as an RGBA PNG. Run it again after changing a drawing:

    python3 KxLibClient/src/images/make_icons.py
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = 4


# --- shapes: each is a function (x, y) -> inside?, in picture units --------
def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r_in, r_out):
    return lambda x, y: r_in * r_in <= (x - cx) ** 2 + (y - cy) ** 2 <= r_out * r_out


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def round_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def line(x0, y0, x1, y1, width):
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy

    def inside(x, y):
        t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        px, py = x0 + t * dx, y0 + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= (width / 2.0) ** 2
    return inside


def polygon(points):
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result
    return inside


def minus(a, b):
    return lambda x, y: a(x, y) and not b(x, y)


# --- colours ----------------------------------------------------------------
BLUE = (38, 104, 186, 255)
DARK_BLUE = (27, 58, 110, 255)
LIGHT_BLUE = (170, 205, 240, 255)
GREEN = (46, 150, 62, 255)
RED = (196, 40, 40, 255)
ORANGE = (235, 140, 30, 255)
YELLOW = (246, 196, 48, 255)
DARK_YELLOW = (200, 150, 20, 255)
GREY = (110, 110, 110, 255)
LIGHT_GREY = (215, 215, 215, 255)
WHITE = (255, 255, 255, 255)
BLACK = (30, 30, 30, 255)


# --- pictures, drawn on a 32 x 32 grid unless stated -------------------------
def find_devices():
    return [
        (rect(3, 5, 21, 17), GREY), (rect(5, 7, 19, 15), LIGHT_BLUE), (rect(9, 17, 15, 20), GREY),
        (ring(19, 18, 6, 8.5), DARK_BLUE), (circle(19, 18, 6), (255, 255, 255, 150)),
        (line(25, 24, 30, 30, 4), DARK_BLUE),
    ]


def set_ip_address():
    return [
        (line(8, 9, 24, 9, 2), GREY), (line(8, 9, 16, 24, 2), GREY), (line(24, 9, 16, 24, 2), GREY),
        (circle(8, 9, 5), BLUE), (circle(24, 9, 5), BLUE), (circle(16, 24, 5), BLUE),
        (polygon([(20, 30), (30, 20), (32, 22), (22, 32)]), ORANGE),
        (polygon([(20, 30), (22, 32), (18, 32)]), BLACK),
    ]


def plug(gap, colour):
    left = 16 - gap / 2.0
    right = 16 + gap / 2.0
    return [
        (line(1, 16, left - 8, 16, 3), GREY), (line(right + 8, 16, 31, 16, 3), GREY),
        (round_rect(left - 9, 9, left, 23, 2), colour), (round_rect(right, 9, right + 9, 23, 2), colour),
        (rect(left, 11.5, left + 3 + (0 if gap == 0 else 0), 13.5), GREY),
        (rect(left, 18.5, left + 3, 20.5), GREY),
    ]


def connect():
    return plug(0, GREEN)


def disconnect():
    shapes = plug(10, RED)
    shapes += [(line(13, 4, 19, 10, 2), RED), (line(19, 4, 13, 10, 2), RED)]
    return shapes


def arrow_down():
    return [(rect(11, 3, 21, 16), GREEN), (polygon([(3, 15), (29, 15), (16, 29)]), GREEN)]


def arrow_up():
    return [(rect(11, 16, 21, 29), BLUE), (polygon([(3, 17), (29, 17), (16, 3)]), BLUE)]


def record():
    return [(circle(16, 16, 13), (140, 0, 0, 255)), (circle(16, 16, 11), RED), (circle(12, 12, 3), (240, 120, 120, 255))]


def info():
    return [(circle(16, 16, 14), BLUE), (circle(16, 9, 2.5), WHITE), (rect(13.5, 13, 18.5, 25), WHITE)]


def folder_open():
    return [
        (round_rect(2, 6, 14, 12, 1.5), DARK_YELLOW), (round_rect(2, 9, 28, 27, 1.5), DARK_YELLOW),
        (polygon([(7, 14), (31, 14), (26, 27), (2, 27)]), YELLOW),
    ]


def save():
    return [
        (round_rect(3, 3, 29, 29, 2), DARK_BLUE), (rect(8, 3, 24, 12), LIGHT_GREY), (rect(19, 5, 22, 10), DARK_BLUE),
        (rect(7, 17, 25, 29), WHITE), (rect(9, 20, 23, 21), LIGHT_GREY), (rect(9, 24, 23, 25), LIGHT_GREY),
    ]


def delete():
    return [(circle(16, 16, 14), RED), (line(10, 10, 22, 22, 4), WHITE), (line(22, 10, 10, 22, 4), WHITE)]


def accept():
    return [(circle(16, 16, 14), GREEN), (line(9, 16, 14, 22, 4), WHITE), (line(14, 22, 24, 10, 4), WHITE)]


def warning():
    return [
        (polygon([(16, 1), (31, 29), (1, 29)]), DARK_YELLOW), (polygon([(16, 5), (28, 27), (4, 27)]), YELLOW),
        (polygon([(14, 11), (18, 11), (17, 21), (15, 21)]), BLACK), (circle(16, 24.5, 2), BLACK),
    ]


def logo():
    # 180 x 48: a lens with its light cone and a row of bars, no lettering.
    shapes = [
        (circle(24, 24, 21), DARK_BLUE), (circle(24, 24, 16), BLUE), (circle(24, 24, 10), LIGHT_BLUE),
        (circle(19, 19, 4), WHITE),
        (polygon([(44, 16), (70, 6), (70, 42), (44, 32)]), (246, 196, 48, 200)),
    ]
    for i, height in enumerate([30, 22, 36, 18, 28, 34, 24, 30, 20, 26]):
        x = 78 + i * 10
        shapes.append((round_rect(x, 24 - height / 2.0, x + 6, 24 + height / 2.0, 2), BLUE if i % 2 == 0 else DARK_BLUE))
    shapes.append((rect(78, 44, 174, 46), ORANGE))
    return shapes


# --- raster and PNG ----------------------------------------------------------
def render(shapes, width, height, grid_w=32.0, grid_h=32.0):
    sx, sy = grid_w / width, grid_h / height
    pixels = bytearray()
    for py in range(height):
        pixels.append(0)  # PNG filter type of the row: none
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]  # premultiplied
            for j in range(SAMPLES):
                for i in range(SAMPLES):
                    x = (px + (i + 0.5) / SAMPLES) * sx
                    y = (py + (j + 0.5) / SAMPLES) * sy
                    r = g = b = a = 0.0
                    for inside, (cr, cg, cb, ca) in shapes:
                        if inside(x, y):
                            alpha = ca / 255.0
                            r = cr * alpha + r * (1 - alpha)
                            g = cg * alpha + g * (1 - alpha)
                            b = cb * alpha + b * (1 - alpha)
                            a = alpha + a * (1 - alpha)
                    acc[0] += r
                    acc[1] += g
                    acc[2] += b
                    acc[3] += a
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            if alpha > 0:
                pixels += bytes([round(acc[0] / n / alpha), round(acc[1] / n / alpha), round(acc[2] / n / alpha),
                                 round(alpha * 255)])
            else:
                pixels += bytes(4)
    return bytes(pixels)


def write_png(path, width, height, raw):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
                chunk(b"IEND", b""))


ICONS = {
    "FindDevices.png": find_devices,
    "SetIpAddress.png": set_ip_address,
    "Connect.png": connect,
    "Disconnect.png": disconnect,
    "Down.png": arrow_down,
    "Up.png": arrow_up,
    "Record.png": record,
    "Info.png": info,
    "Open.png": folder_open,
    "Save.png": save,
    "Delete.png": delete,
    "Accept.png": accept,
    "Warning.png": warning,
}


def main():
    for name, drawing in ICONS.items():
        write_png(os.path.join(HERE, name), 32, 32, render(drawing(), 32, 32))
    write_png(os.path.join(HERE, "TOLVANEOPTICS_logo_small180.png"), 180, 48,
              render(logo(), 180, 48, 180.0, 48.0))
    names = sorted(list(ICONS) + ["TOLVANEOPTICS_logo_small180.png"])
    with open(os.path.join(HERE, "images.qrc"), "w") as f:
        f.write("<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/images\">\n")
        for name in names:
            f.write("    <file>%s</file>\n" % name)
        f.write("</qresource>\n</RCC>\n")


if __name__ == "__main__":
    main()
