#!/usr/bin/env python3
"""Draws the photo grid's badge images (16 x 16 RGBA PNGs) and the thumbnail
cache's two pictures into a folder.

    tools/make_badge_images.py Varnel/Resources

AliasArrow: a white arrow bending up and right on a dark square (the photo's
file is kept through an alias); hide: a crossed-out eye; flag: an orange flag;
library: two stacked photos, the source list's icon of a library;
duplicate_library: that library with a second one behind it and a green plus,
the source list's icon of a library being duplicated.
merge: two small libraries whose blue arrows meet in a third, the icon of a
merge (and of a transfer item before it knows its kind); album_copy: an
album's pages with a green plus, the icon of copying albums and events;
import: a tray with a blue arrow coming down into it, the icon of copying
photos and of importing files; rebuild_library: the library with a green
arrow turning round its lower right corner, the icon of rebuilding a library.
dotted_rectangle (64 x 64): a grey dotted outline, shown while a thumbnail is
being made; exclamation (32 x 32): a white exclamation mark on a red disc, for
a photo whose files give no picture, and the missing-file badge on dark
backgrounds; exclamation_dark (32 x 32): the same mark on a dark red disc with
a black rim, the missing-file badge on light backgrounds; missing (128 x 128):
a grey frame around a torn picture, previewed in place of a missing file.
The photo list's drag badges (20 high): a red capsule with a white rim that
the count of dragged photos is written on, one width per number of digits:
dragBadge1-2 (24 wide, one or two digits), dragBadge3 (30), dragBadge4 (38)
and dragBadge5 (46, five digits and more).
The duplicate actions' badges, each twice: "<stem>_white" drawn in white for
dark backgrounds and "<stem>_black" in black for light ones: move_to_trash (a
bin), keyword (a tag), flag (a flag), hidden (a crossed-out eye), album (an
album's pages) and checkmark (a tick, the photo a task keeps).
quit_iPhoto_overlay (32 x 32): a red disc with a white bar across it in the
upper left, the quit sign that the main window draws iPhoto's icon over (in
the lower right quarter) while iPhoto runs.
The library list's images: checkmark16, a dark tick with soft edges, the check
mark of the active library; stop_progress, a grey disc with a white cross, the
button that cancels a task in its row; options, a grey cog wheel with eight
teeth round a hole, the icon of the maintenance tasks (repairing file
references, archiving data files).

The album outline's icons, one per name the version table gives under
"albumIcons" ("sl-icon-album", "sl-icon-folder", ...): small pictures of
each kind of album, event and collection in the colours of a source list.
Only the standard library is used, so the images can be drawn again anywhere.
"""

import math
import os
import struct
import sys
import zlib

SIZE = 16


def write_png(path, pixels):
    raw = b"".join(b"\x00" + bytes(v for px in row for v in px) for row in pixels)
    height, width = len(pixels), len(pixels[0])

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
                  + chunk(b"IEND", b""))


def blank(size=SIZE):
    return [[(0, 0, 0, 0) for _ in range(size)] for _ in range(size)]


def alias_arrow():
    px = blank()
    for y in range(SIZE):
        for x in range(SIZE):
            if 1 <= x <= 14 and 1 <= y <= 14:
                px[y][x] = (40, 40, 40, 230)
    white = (255, 255, 255, 255)
    # The shaft: up from the bottom left, then right.
    for y in range(6, 13):
        px[y][4] = px[y][5] = white
    for x in range(4, 11):
        px[6][x] = px[7][x] = white
    # The head, pointing right.
    for i in range(4):
        for y in range(6 - i, 8 + i):
            px[y][12 - i] = white
    return px


def hide():
    px = blank()
    grey = (70, 70, 70, 255)
    cx, cy = 7.5, 7.5
    for y in range(SIZE):
        for x in range(SIZE):
            # The eye's outline: two arcs meeting at the corners.
            d = abs((x - cx) / 7.0) ** 2 + abs((y - cy) / 4.0) ** 2
            if 0.75 <= d <= 1.05 or math.hypot(x - cx, y - cy) <= 2.0:
                px[y][x] = grey
    red = (200, 30, 30, 255)
    for i in range(1, 15):
        px[i][i] = red
        px[i][min(i + 1, 15)] = red
    return px


def flag():
    px = blank()
    pole = (90, 60, 30, 255)
    orange = (245, 140, 20, 255)
    for y in range(1, 15):
        px[y][3] = px[y][4] = pole
    for y in range(2, 9):
        for x in range(5, 14):
            if not (x >= 11 and y in (4, 5, 6) and x - 11 > abs(y - 5)):
                px[y][x] = orange
    return px


def library():
    px = blank()
    edge = (90, 90, 90, 255)
    white = (250, 250, 250, 255)
    # The photo behind, up and to the right.
    for y in range(1, 11):
        for x in range(5, 15):
            px[y][x] = edge if y in (1, 10) or x in (5, 14) else (200, 200, 200, 255)
    # The photo in front: a white border round a sky, a sun and a hill.
    for y in range(5, 15):
        for x in range(1, 12):
            if y in (5, 14) or x in (1, 11):
                px[y][x] = edge
            elif y in (6, 13) or x in (2, 10):
                px[y][x] = white
            elif (x - 4) ** 2 + (y - 12.5) ** 2 <= 9 or (x - 9) ** 2 + (y - 13) ** 2 <= 6:
                px[y][x] = (60, 150, 60, 255)
            elif math.hypot(x - 8, y - 8) <= 1.2:
                px[y][x] = (250, 200, 40, 255)
            else:
                px[y][x] = (110, 170, 230, 255)
    return px


def duplicate_library():
    px = blank()
    edge = (90, 90, 90, 255)
    # The copy behind, up and to the right: a plain outline.
    for y in range(0, 9):
        for x in range(7, 16):
            if y in (0, 8) or x in (7, 15):
                px[y][x] = edge
            else:
                px[y][x] = (215, 215, 215, 255)
    # The library in front, as the library icon draws its front photo.
    front = library()
    for y in range(4, 16):
        for x in range(0, 12):
            if front[y][x][3]:
                px[y][x] = front[y][x]
    # A green plus in the top left corner.
    green = (40, 160, 60, 255)
    for i in range(0, 7):
        px[3][i] = px[i][3] = green
    for i in range(1, 6):
        px[2][i] = px[4][i] = green
        px[i][2] = px[i][4] = green
    return px


def merge():
    px = blank()
    edge = (90, 90, 90, 255)
    paper = (215, 215, 215, 255)
    blue = (40, 110, 200, 255)

    def frame(left, top, width, height):
        for y in range(top, top + height):
            for x in range(left, left + width):
                px[y][x] = edge if y in (top, top + height - 1) or x in (left, left + width - 1) else paper

    # Two libraries at the top, the merged one at the bottom.
    frame(0, 0, 6, 5)
    frame(10, 0, 6, 5)
    frame(4, 10, 8, 6)
    # Arrows from each down to the middle one.
    for i in range(4):
        px[5 + i][3 + i // 2] = blue
        px[5 + i][12 - i // 2] = blue
    for x in range(6, 10):
        px[9][x] = blue
    px[8][7] = px[8][8] = blue
    return px


def album_copy():
    px = blank()
    edge = (90, 90, 90, 255)
    # Two pages of an album, the back one offset up and right.
    for y in range(1, 11):
        for x in range(6, 15):
            px[y][x] = edge if y in (1, 10) or x in (6, 14) else (200, 200, 200, 255)
    for y in range(4, 15):
        for x in range(3, 12):
            if y in (4, 14) or x in (3, 11):
                px[y][x] = edge
            elif x == 4:
                px[y][x] = (150, 110, 70, 255)  # the binding
            else:
                px[y][x] = (245, 245, 245, 255)
    # A green plus in the bottom right corner.
    green = (40, 160, 60, 255)
    for i in range(9, 16):
        px[12][i] = px[i][12] = green
    for i in range(10, 15):
        px[11][i] = px[13][i] = green
        px[i][11] = px[i][13] = green
    return px


def import_():
    px = blank()
    edge = (90, 90, 90, 255)
    blue = (40, 110, 200, 255)
    # The tray: a floor and two low walls.
    for x in range(1, 15):
        px[14][x] = px[15][x] = edge
    for y in range(10, 14):
        px[y][1] = px[y][14] = edge
    # The arrow: a shaft down the middle and its head above the tray.
    for y in range(0, 9):
        px[y][7] = px[y][8] = blue
    for i in range(5):
        for x in range(3 + i, 13 - i):
            px[8 + i][x] = blue
    return px


def rebuild_library():
    px = library()
    green = (40, 160, 60, 255)
    white = (255, 255, 255, 255)
    # A ring round (11.5, 11.5) on a white disc, so that it reads over the
    # photos, open on its upper right where an arrowhead ends it, pointing on
    # round the ring.
    cx = cy = 11.5
    for y in range(6, 16):
        for x in range(6, 16):
            r = math.hypot(x - cx, y - cy)
            angle = math.degrees(math.atan2(cy - y, x - cx)) % 360
            if 2.2 <= r <= 3.9 and not 0 <= angle <= 75:
                px[y][x] = green
            elif r <= 4.8:
                px[y][x] = white
    for column, (top, bottom) in ((12, (6, 10)), (13, (7, 9)), (14, (8, 8))):
        for y in range(top, bottom + 1):
            px[y][column] = green
    return px


def dotted_rectangle():
    size = 64
    px = blank(size)
    grey = (150, 150, 150, 255)
    # Dots of 2 pixels with gaps of 2 along a rectangle inset by 4.
    for i in range(4, size - 4):
        if (i // 2) % 2 == 0:
            for edge in (4, 5, size - 6, size - 5):
                px[edge][i] = grey
                px[i][edge] = grey
    return px


def exclamation():
    size = 32
    px = blank(size)
    c = (size - 1) / 2.0
    for y in range(size):
        for x in range(size):
            d = math.hypot(x - c, y - c)
            if d <= 15.0:
                # A soft edge: partly covered pixels get partial alpha.
                alpha = int(255 * max(0.0, min(1.0, 15.5 - d)))
                px[y][x] = (205, 35, 35, alpha)
    white = (255, 255, 255, 255)
    for y in range(6, 21):
        for x in range(14, 18):
            px[y][x] = white
    for y in range(23, 27):
        for x in range(14, 18):
            px[y][x] = white
    return px


def exclamation_dark():
    size = 32
    px = blank(size)
    c = (size - 1) / 2.0
    for y in range(size):
        for x in range(size):
            d = math.hypot(x - c, y - c)
            if d <= 15.0:
                alpha = int(255 * max(0.0, min(1.0, 15.5 - d)))
                # A black rim keeps the disc apart from a white background.
                px[y][x] = (20, 20, 20, alpha) if d > 13.0 else (140, 15, 15, 255)
    white = (255, 255, 255, 255)
    for y in range(6, 21):
        for x in range(14, 18):
            px[y][x] = white
    for y in range(23, 27):
        for x in range(14, 18):
            px[y][x] = white
    return px


def missing():
    size = 128
    px = blank(size)
    frame = (120, 120, 120, 255)
    paper = (235, 235, 235, 255)
    for y in range(8, 120):
        for x in range(8, 120):
            edge = x < 14 or x >= 114 or y < 14 or y >= 114
            px[y][x] = frame if edge else paper
    # A tear across the picture: the lower right half is gone.
    for y in range(14, 114):
        for x in range(14, 114):
            tear = 128 - x + 6 * math.sin(x / 6.0)
            if y > tear:
                px[y][x] = (0, 0, 0, 0)
            elif y > tear - 3:
                px[y][x] = frame
    # A red cross in the part that is left.
    red = (205, 35, 35, 255)
    for i in range(24, 56):
        for w in range(-2, 3):
            px[i][i + w] = red
            px[i][79 - i + w] = red
    return px


def drag_badge(width, height=20):
    """A capsule: red inside, a white rim of 2 pixels, edges smoothed."""
    px = [[(0, 0, 0, 0) for _ in range(width)] for _ in range(height)]
    radius = height / 2.0
    for y in range(height):
        for x in range(width):
            # Distance from the pixel's centre to the capsule's spine.
            cx = min(max(x + 0.5, radius), width - radius)
            d = math.hypot(x + 0.5 - cx, y + 0.5 - radius)
            coverage = max(0.0, min(1.0, radius - d + 0.5))
            if coverage <= 0.0:
                continue
            rim = max(0.0, min(1.0, d - (radius - 2.5) + 0.5))
            r = int(round(210 + (255 - 210) * rim))
            g = int(round(35 + (255 - 35) * rim))
            b = int(round(35 + (255 - 35) * rim))
            px[y][x] = (r, g, b, int(round(255 * coverage)))
    return px


DRAG_BADGES = (("dragBadge1-2", 24), ("dragBadge3", 30), ("dragBadge4", 38), ("dragBadge5", 46))


# ---- the duplicate actions' badges: one shape, drawn in the given colour

def action_move_to_trash(ink):
    px = blank()
    # The lid and its handle.
    for x in range(2, 14):
        px[3][x] = ink
    for x in range(6, 10):
        px[1][x] = ink
    px[2][6] = px[2][9] = ink
    # The bin: its sides narrow towards the bottom, with three ribs.
    for y in range(5, 15):
        inset = (y - 5) // 5
        left, right = 3 + inset, 12 - inset
        px[y][left] = px[y][right] = ink
        if y == 14:
            for x in range(left, right + 1):
                px[y][x] = ink
    for y in range(7, 13):
        px[y][6] = px[y][9] = ink
    return px


def action_keyword(ink):
    px = blank()
    # A tag pointing left: its outline and its hole.
    for x in range(6, 15):
        px[3][x] = px[12][x] = ink
    for y in range(3, 13):
        px[y][14] = ink
    for i in range(5):
        px[3 + i][6 - i] = px[12 - i][6 - i] = ink
    px[7][7] = px[8][7] = px[7][8] = px[8][8] = ink
    return px


def action_flag(ink):
    px = blank()
    for y in range(1, 15):
        px[y][3] = ink
    for y in range(2, 9):
        for x in range(4, 14):
            if not (x >= 11 and y in (4, 5, 6) and x - 11 > abs(y - 5)):
                px[y][x] = ink
    return px


def action_hidden(ink):
    px = blank()
    cx, cy = 7.5, 7.5
    for y in range(SIZE):
        for x in range(SIZE):
            d = abs((x - cx) / 7.0) ** 2 + abs((y - cy) / 4.0) ** 2
            if 0.75 <= d <= 1.05 or math.hypot(x - cx, y - cy) <= 2.0:
                px[y][x] = ink
    for i in range(1, 15):
        px[i][15 - i] = ink
    return px


def action_album(ink):
    px = blank()
    # Two pages of an open album with a picture on each.
    for y in range(3, 13):
        px[y][1] = px[y][14] = px[y][7] = px[y][8] = ink
    for x in range(1, 15):
        px[3][x] = px[12][x] = ink
    for y in range(5, 10):
        for x in (3, 4, 5, 10, 11, 12):
            px[y][x] = ink
    return px


def action_checkmark(ink):
    px = blank()
    # A tick two pixels wide: down to the left, then up to the right.
    for i in range(4):
        px[8 + i][2 + i] = px[8 + i][3 + i] = ink
    for i in range(8):
        px[11 - i][5 + i] = px[11 - i][6 + i] = ink
    return px


def checkmark16():
    px = blank()
    # A tick three pixels thick, its edges softened by distance to the strokes.
    strokes = (((3.0, 8.5), (6.5, 12.0)), ((6.5, 12.0), (13.0, 3.5)))

    def distance(x, y, a, b):
        (ax, ay), (bx, by) = a, b
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - (ax + t * dx), y - (ay + t * dy))

    for y in range(SIZE):
        for x in range(SIZE):
            d = min(distance(x + 0.5, y + 0.5, a, b) for a, b in strokes)
            alpha = int(255 * max(0.0, min(1.0, 2.0 - d)))
            if alpha:
                px[y][x] = (40, 40, 40, alpha)
    return px


def stop_progress():
    px = blank()
    c = (SIZE - 1) / 2.0
    for y in range(SIZE):
        for x in range(SIZE):
            d = math.hypot(x - c, y - c)
            if d <= 7.5:
                alpha = int(255 * max(0.0, min(1.0, 8.0 - d)))
                px[y][x] = (128, 128, 128, alpha)
            # The cross: both diagonals, two pixels thick, inside the disc.
            if 4 <= x <= 11 and 4 <= y <= 11 and (abs(x - y) <= 0.5 or abs(x + y - 15) <= 0.5):
                px[y][x] = (255, 255, 255, 255)
    return px


def options():
    px = blank()
    c = (SIZE - 1) / 2.0
    grey = (95, 100, 110)
    for y in range(SIZE):
        for x in range(SIZE):
            dx, dy = x - c, y - c
            d = math.hypot(dx, dy)
            # Eight teeth: the rim reaches 7.4 where a tooth stands, 5.6
            # between them; the hole in the middle is 2.4 wide.
            angle = math.atan2(dy, dx) + math.pi / 8
            tooth = math.cos(angle * 8) > 0.1
            outer = 7.4 if tooth else 5.6
            alpha = max(0.0, min(1.0, outer + 0.5 - d)) * max(0.0, min(1.0, d - 2.0))
            if alpha > 0:
                px[y][x] = grey + (int(255 * alpha),)
    return px


def quit_iphoto_overlay():
    size = 32
    px = blank(size)
    c = 13.0
    for y in range(size):
        for x in range(size):
            d = math.hypot(x + 0.5 - c, y + 0.5 - c)
            alpha = int(255 * max(0.0, min(1.0, 12.5 - d)))
            if alpha:
                px[y][x] = (200, 30, 30, alpha)
            # The bar: white, inside the disc, its ends rounded by the disc's edge.
            if 11 <= y <= 14 and 5 <= x <= 20 and d <= 11.0:
                px[y][x] = (255, 255, 255, 255)
    return px


ACTION_BADGES = (("move_to_trash", action_move_to_trash), ("keyword", action_keyword), ("flag", action_flag),
                 ("hidden", action_hidden), ("album", action_album), ("checkmark", action_checkmark))


# ---- the album outline's icons (16 x 16), one per "albumIcons" name

def _rect(px, left, top, right, bottom, colour):
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            px[y][x] = colour


def _frame(px, left, top, right, bottom, edge, fill):
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            px[y][x] = edge if y in (top, bottom) or x in (left, right) else fill


def _disc(px, cx, cy, radius, colour):
    for y in range(SIZE):
        for x in range(SIZE):
            if math.hypot(x - cx, y - cy) <= radius:
                px[y][x] = colour


def _landscape(px, left, top, right, bottom):
    """A sky, a sun and a green hill inside the given box."""
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            hill = y >= bottom - 2 - (x - left) // 3
            px[y][x] = (70, 150, 70, 255) if hill else (120, 175, 230, 255)
    px[top + 1][right - 1] = px[top + 1][right - 2] = (250, 200, 40, 255)


def icon_album():
    px = blank()
    _frame(px, 2, 2, 13, 13, (60, 90, 150, 255), (250, 250, 250, 255))
    _landscape(px, 4, 4, 11, 11)
    return px


def icon_photos(modern=False):
    px = library()
    if modern:
        # The later library icon: a blue border round the front photo.
        blue = (50, 110, 200, 255)
        for y in range(5, 15):
            px[y][1] = px[y][11] = blue
        for x in range(1, 12):
            px[5][x] = px[14][x] = blue
    return px


def icon_book():
    px = blank()
    cover = (170, 60, 40, 255)
    _rect(px, 3, 1, 13, 14, cover)
    _rect(px, 3, 1, 4, 14, (110, 35, 25, 255))
    _rect(px, 13, 2, 13, 13, (240, 235, 220, 255))
    _landscape(px, 6, 4, 11, 9)
    return px


def icon_flagged():
    return flag()


def icon_folder():
    px = blank()
    edge = (70, 110, 170, 255)
    body = (120, 165, 220, 255)
    _rect(px, 1, 3, 6, 4, edge)
    _frame(px, 1, 5, 14, 13, edge, body)
    for x in range(2, 14):
        px[6][x] = (165, 200, 240, 255)
    return px


def _calendar(mark):
    px = blank()
    _frame(px, 2, 3, 13, 14, (110, 110, 110, 255), (250, 250, 250, 255))
    _rect(px, 2, 3, 13, 5, (200, 50, 45, 255))
    px[2][5] = px[2][10] = (80, 80, 80, 255)
    mark(px)
    return px


def icon_last_months():
    def mark(px):
        for y in (8, 11):
            for x in (4, 7, 10):
                px[y][x] = px[y][x + 1] = (90, 90, 90, 255)
    return _calendar(mark)


def icon_last_import():
    px = blank()
    _frame(px, 1, 8, 14, 14, (90, 90, 90, 255), (230, 230, 230, 255))
    blue = (40, 110, 200, 255)
    for y in range(1, 8):
        px[y][7] = px[y][8] = blue
    for i in range(4):
        for x in range(4 + i, 12 - i):
            px[7 + i][x] = blue
    return px


def _service(colour, letter):
    px = blank()
    _disc(px, 7.5, 7.5, 7.0, colour)
    white = (255, 255, 255, 255)
    for (x, y) in letter:
        px[y][x] = white
    return px


def icon_published():
    # A globe: a blue disc with white meridian and equator.
    px = blank()
    _disc(px, 7.5, 7.5, 7.0, (60, 130, 210, 255))
    white = (235, 245, 255, 255)
    for i in range(2, 14):
        px[7][i] = px[i][7] = white
    for y in range(SIZE):
        for x in range(SIZE):
            if abs(abs((x - 7.5) / 3.6) ** 2 + ((y - 7.5) / 7.0) ** 2 - 1.0) < 0.12:
                px[y][x] = white
    return px


def icon_facebook():
    # A white "f" on blue.
    f = [(8, y) for y in range(4, 13)] + [(9, 3), (10, 3), (7, 7), (9, 7), (10, 7)] + [(7, y) for y in range(4, 13)]
    return _service((60, 90, 155, 255), f)


def icon_flickr():
    px = blank()
    _disc(px, 4.5, 7.5, 3.5, (0, 100, 210, 255))
    _disc(px, 11.0, 7.5, 3.5, (250, 0, 130, 255))
    return px


def icon_mobile_me():
    # A white cloud on blue.
    px = blank()
    _disc(px, 7.5, 7.5, 7.0, (70, 140, 220, 255))
    white = (255, 255, 255, 255)
    for (cx, cy, r) in ((5.5, 8.5, 2.2), (8.5, 7.0, 2.8), (11.0, 9.0, 1.8)):
        for y in range(SIZE):
            for x in range(SIZE):
                if math.hypot(x - cx, y - cy) <= r:
                    px[y][x] = white
    _rect(px, 4, 9, 12, 10, white)
    return px


def icon_event(modern=False):
    # Two photos stacked askew, the event's pile.
    px = blank()
    edge = (90, 90, 90, 255)
    _frame(px, 5, 1, 14, 10, edge, (225, 225, 225, 255))
    _frame(px, 1, 4, 11, 14, edge, (250, 250, 250, 255))
    _landscape(px, 3, 6, 9, 12)
    if modern:
        for y in range(4, 15):
            px[y][1] = px[y][11] = (200, 120, 40, 255)
        for x in range(1, 12):
            px[4][x] = px[14][x] = (200, 120, 40, 255)
    return px


def icon_selected_event():
    px = icon_event()
    # A tick in the corner: the event chosen.
    green = (40, 160, 60, 255)
    for i in range(3):
        px[12 + i][9 + i] = green
    for i in range(4):
        px[13 - i][12 + i] = green
    return px


def icon_slideshow():
    px = blank()
    _frame(px, 1, 2, 14, 12, (80, 80, 80, 255), (40, 40, 40, 255))
    white = (240, 240, 240, 255)
    for i in range(4):
        for y in range(5 + i, 10 - i):
            px[y][6 + i] = white
    _rect(px, 6, 13, 9, 14, (80, 80, 80, 255))
    return px


def icon_smart_album():
    px = blank()
    _frame(px, 2, 2, 13, 13, (120, 80, 170, 255), (250, 250, 250, 255))
    # A gear: a ring with teeth.
    purple = (120, 80, 170, 255)
    for y in range(SIZE):
        for x in range(SIZE):
            r = math.hypot(x - 7.5, y - 7.5)
            angle = math.degrees(math.atan2(y - 7.5, x - 7.5)) % 45
            if 2.0 <= r <= 3.6 or (3.6 < r <= 4.8 and angle < 20):
                px[y][x] = purple
    return px


def icon_subscribed():
    px = icon_album()
    # Radio waves in the corner: photos that come by subscription.
    orange = (240, 130, 20, 255)
    for y in range(SIZE):
        for x in range(SIZE):
            r = math.hypot(x - 13, y - 13)
            if x <= 13 and y <= 13 and (2.5 <= r <= 3.3 or 5.0 <= r <= 5.8):
                px[y][x] = orange
    px[13][13] = px[12][13] = px[13][12] = orange
    return px


def icon_photocast():
    px = blank()
    _disc(px, 7.5, 7.5, 7.0, (240, 130, 20, 255))
    white = (255, 255, 255, 255)
    for y in range(SIZE):
        for x in range(SIZE):
            r = math.hypot(x - 4, y - 11)
            if x >= 4 and y <= 11 and (3.0 <= r <= 4.0 or 6.0 <= r <= 7.0):
                px[y][x] = white
    px[11][4] = px[10][4] = px[11][5] = px[10][5] = white
    return px


def icon_project():
    px = blank()
    _frame(px, 1, 3, 14, 13, (140, 100, 50, 255), (215, 170, 100, 255))
    _rect(px, 5, 2, 10, 3, (140, 100, 50, 255))
    _frame(px, 4, 6, 11, 11, (110, 110, 110, 255), (250, 250, 250, 255))
    return px


def icon_aperture_projects():
    px = blank()
    _frame(px, 3, 1, 14, 10, (140, 100, 50, 255), (200, 160, 95, 255))
    _frame(px, 1, 4, 12, 14, (140, 100, 50, 255), (215, 170, 100, 255))
    _frame(px, 4, 7, 9, 11, (110, 110, 110, 255), (250, 250, 250, 255))
    return px


def icon_trash():
    px = action_move_to_trash((90, 95, 105, 255))
    for y in range(6, 14):
        for x in range(5, 11):
            if px[y][x][3] == 0:
                px[y][x] = (200, 205, 215, 255)
    return px


ALBUM_ICONS = (("sl-icon-album", icon_album), ("sl-icon-photos", icon_photos),
               ("sl-icon-photos93", lambda: icon_photos(True)), ("sl-icon-book", icon_book),
               ("sl-icon-flagged", icon_flagged), ("sl-icon-folder", icon_folder),
               ("sl-icon-lastMonths", icon_last_months), ("sl-icon-lastImport", icon_last_import),
               ("sl-icon-published", icon_published), ("sl-icon-facebook", icon_facebook),
               ("sl-icon-flickr", icon_flickr), ("sl-icon-mobileMe", icon_mobile_me),
               ("sl-icon-event", icon_event), ("sl-icon-event93", lambda: icon_event(True)),
               ("sl-icon-selectedEvent", icon_selected_event), ("sl-icon-slideshow", icon_slideshow),
               ("sl-icon-smartAlbum", icon_smart_album), ("sl-icon-subscribed", icon_subscribed),
               ("sl-icon-photocast", icon_photocast), ("sl-icon-project", icon_project),
               ("sl-icon-apertureProjects", icon_aperture_projects), ("sl-icon-trash", icon_trash))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(folder, exist_ok=True)
    for name, draw in (("AliasArrow", alias_arrow), ("hide", hide), ("flag", flag), ("library", library),
                       ("duplicate_library", duplicate_library), ("dotted_rectangle", dotted_rectangle), ("exclamation", exclamation),
                       ("exclamation_dark", exclamation_dark), ("missing", missing), ("merge", merge),
                       ("album_copy", album_copy), ("import", import_), ("rebuild_library", rebuild_library)):
        write_png(os.path.join(folder, name + ".png"), draw())
    for name, width in DRAG_BADGES:
        write_png(os.path.join(folder, name + ".png"), drag_badge(width))
    for name, draw in (("checkmark16", checkmark16), ("stop_progress", stop_progress),
                       ("quit_iPhoto_overlay", quit_iphoto_overlay), ("options", options)):
        write_png(os.path.join(folder, name + ".png"), draw())
    for stem, draw in ACTION_BADGES:
        write_png(os.path.join(folder, stem + "_white.png"), draw((255, 255, 255, 255)))
        write_png(os.path.join(folder, stem + "_black.png"), draw((0, 0, 0, 255)))
    for name, draw in ALBUM_ICONS:
        write_png(os.path.join(folder, name + ".png"), draw())


if __name__ == "__main__":
    main()
