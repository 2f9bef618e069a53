"""Reading a terminal's window: a screenshot as a frame, the grid of its 80x25 cells (80x24, the
page's blank top row left out), and a page's cells checked against it (background, ink, text
colour), the cursor's shape."""

import collections

# The PC's text-mode palette, as the program sends it where 24-bit colour is declared.
PC_PALETTE = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
    (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
    (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF),
]
COLS, ROWS = 80, 25
# A pixel is ink when one of its channels differs this much from the cell's background: glyph
# edges blend into it, and a faint blend is not a character.
INK = 64


class CheckFailed(Exception):
    def __init__(self, message, soft=False):
        super().__init__(message)
        self.soft = soft  # the program is where the next check expects it: it can go on


class Frame:
    """One screenshot: width, height and RGB bytes."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def row_bytes(self, x, y, n):
        i = (y * self.width + x) * 3
        return self.rgb[i:i + 3 * n]


def parse_ppm(data):
    """A binary PPM (P6, maxval 255) as written by imagemagick's import."""
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise CheckFailed("screenshot is not an 8-bit PPM")
    width, height = int(fields[1]), int(fields[2])
    return Frame(width, height, data[pos + 1:pos + 1 + width * height * 3])


class Grid:
    """Where the page's cells stand in the window: on 25 rows all of them, on 24 rows those of
    the page's rows 2-25 (top is the page's row on the window's first)."""

    def __init__(self, x0, y0, cw, ch, rows=ROWS):
        self.x0, self.y0, self.cw, self.ch, self.rows = x0, y0, cw, ch, rows
        self.top = ROWS - rows + 1

    def cell_rows(self, frame, col, row):
        """The pixel rows of one cell (col, and row of the page, from 1), each as bytes."""
        x = self.x0 + (col - 1) * self.cw
        y = self.y0 + (row - self.top) * self.ch
        return [frame.row_bytes(x, y + i, self.cw) for i in range(self.ch)]


def most_common_colour(frame, step=7):
    counts = collections.Counter(frame.rgb[i:i + 3] for i in range(0, len(frame.rgb), 3 * step))
    return counts.most_common(1)[0][0]


def find_grid(frame, rows=ROWS):
    """The cell grid, from the main menu: its background is the page's most common colour and
    fills all 80 by `rows` cells; column 10 and the top rows hold no text. The cell size is what
    the font gives: the filled width over 80 and height over the rows."""
    bg = most_common_colour(frame)

    def span(points):
        inside = [i for i, p in enumerate(points) if bytes(p) == bg]
        return (inside[0], inside[-1] + 1) if inside else (0, 0)

    probe_y = frame.height * 3 // 25
    x_lo, x_hi = span(frame.pixel(x, probe_y) for x in range(frame.width))
    probe_x = x_lo + (x_hi - x_lo) // 8
    y_lo, y_hi = span(frame.pixel(probe_x, y) for y in range(frame.height))
    cw, ch = (x_hi - x_lo) // COLS, (y_hi - y_lo) // rows
    x_rest, y_rest = (x_hi - x_lo) - cw * COLS, (y_hi - y_lo) - ch * rows
    if cw < 5 or ch < 9 or x_rest > 8 or y_rest > 8:
        raise CheckFailed(f"no 80x{rows} grid of cells in the window: the page's colour fills "
                          f"{x_hi - x_lo}x{y_hi - y_lo} pixels of {frame.width}x{frame.height}")
    # Where the terminal paints its border in the edge cells' colour, the border is in the span:
    # it is as wide on both sides.
    return Grid(x_lo + x_rest // 2, y_lo + y_rest // 2, cw, ch, rows)


def colour_distance(a, b):
    return max(abs(a[i] - b[i]) for i in range(3))


def cell_ink(rows, bg):
    """The cell's pixels that are ink: (row in cell, column in cell, colour)."""
    blank = bg * (len(rows[0]) // 3)
    ink = []
    for y, line in enumerate(rows):
        if line == blank:
            continue
        for x in range(0, len(line), 3):
            p = tuple(line[x:x + 3])
            if colour_distance(p, bg) >= INK:
                ink.append((y, x // 3, p))
    return ink


class Page:
    """What the screen must show: every cell's character and colours, where the cursor waits."""

    def __init__(self, name, attr, texts, cursor, skip_rows=()):
        self.name, self.attr, self.cursor, self.skip_rows = name, attr, cursor, skip_rows
        self.chars = {}  # (col, row) -> the character there; every other cell is blank
        self.place(texts)

    def place(self, texts):
        for t in texts:
            for i, c in enumerate(t["text"]):
                self.chars[(t["col"] + i, t["row"])] = c

    @staticmethod
    def of(json_page, skip_rows=()):
        c = json_page["cursor"]
        return Page(json_page["name"], json_page["attr"], json_page["texts"],
                    (c["col"], c["row"]), skip_rows)

    def with_texts(self, what, texts, cursor):
        page = Page(self.name + what, self.attr, [], cursor, self.skip_rows)
        page.chars = dict(self.chars)
        page.place(texts)
        return page

    @property
    def fg(self):
        return self.attr & 0x0F

    @property
    def bg(self):
        return (self.attr >> 4) & 0x07


class Colours:
    """The colour each PC colour number shows as in this terminal, learnt at first sight and
    then held to: one colour number, one colour, on every page; two numbers, two colours."""

    def __init__(self):
        self.seen = {}

    def copy(self):
        other = Colours()
        other.seen = dict(self.seen)
        return other

    def expect(self, index):
        return self.seen.get(index)

    def check(self, index, colour, what):
        want = self.expect(index)
        if want is None:
            clash = [i for i, c in self.seen.items() if colour_distance(c, colour) < 24]
            if clash:
                return f"{what}: colour {index} shows as {hexc(colour)}, as colour {clash[0]} does"
            self.seen[index] = colour
            return None
        if colour_distance(want, colour) > 8:
            return f"{what}: colour {index} is {hexc(colour)}, expected {hexc(want)}"
        return None

    def palette_faults(self):
        """Where 24-bit colour is declared, the colours must be the PC's own."""
        if not self.seen:
            return ["no page was seen"]
        return [f"colour {i} shows as {hexc(c)}, the PC's is {hexc(PC_PALETTE[i])}"
                for i, c in sorted(self.seen.items()) if c != PC_PALETTE[i]]


def hexc(c):
    return "#%02X%02X%02X" % tuple(c)


def check_page(frame, grid, page, colours):
    """Every cell of the page: its background, ink exactly where a character stands, the text's
    colour. The cursor's cell is left to wait_for_cursor. Returns the list of faults."""
    faults = []
    bg_want = colours.expect(page.bg)
    ink_colours = collections.Counter()
    for row in range(grid.top, ROWS + 1):
        if row in page.skip_rows:
            continue
        for col in range(1, COLS + 1):
            rows = grid.cell_rows(frame, col, row)
            corner = tuple(rows[0][0:3])
            char = page.chars.get((col, row), " ")
            where = f"cell ({col},{row}) '{char}'"
            if (col, row) == page.cursor:
                continue
            if bg_want is None:
                bg_want = corner
                fault = colours.check(page.bg, corner, f"{page.name} background")
                if fault:
                    return [fault]
            if colour_distance(corner, bg_want) > 8:
                faults.append(f"{where}: background {hexc(corner)}, expected {hexc(bg_want)}")
                continue
            ink = cell_ink(rows, bytes(bg_want))
            if char == " " and ink:
                faults.append(f"{where}: {len(ink)} pixels of ink in a blank cell")
            elif char != " " and not ink:
                faults.append(f"{where}: no ink where a character must be")
            ink_colours.update(p for _, _, p in ink)
        if len(faults) > 12:
            break
    if not faults and ink_colours:
        fault = colours.check(page.fg, ink_colours.most_common(1)[0][0], f"{page.name} text")
        if fault:
            faults.append(fault)
    return faults


def cursor_shape(frame, grid, cell, bg):
    """'underline', 'block', 'hidden' or 'other': the ink in the cursor's (blank) cell."""
    return shape_of(cell_ink(grid.cell_rows(frame, *cell), bytes(bg)), grid)


def shape_of(ink, grid):
    if not ink:
        return "hidden"
    rows = {y for y, _, _ in ink}
    cols = {x for _, x, _ in ink}
    if min(rows) >= grid.ch * 2 // 3 and len(cols) >= grid.cw // 2:
        return "underline"
    if len(rows) >= grid.ch * 2 // 3 and len(ink) >= grid.cw * grid.ch // 2:
        return "block"
    return "other"
