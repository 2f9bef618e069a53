#!/usr/bin/env python3
"""unitmenu in real terminal emulators under a virtual X server.

Each terminal opens at 80x25 with its own TERM and runs a shell script that starts the program,
writes its exit status to a file and then gives the user a shell. Keys are typed with xdotool
and the window is read back from screenshots, cell by cell: the background colour of every
cell, ink where a page has a character and none elsewhere, the text colour, the cursor's shape.
Every wait polls screenshots until the screen shows what is expected, within a bound.
xterm-cjk and xterm-cjk-c draw characters of ambiguous East Asian width two columns wide, and
run the checks of a refused key of that width (wide_checks).

Usage: terminals.py --binary PATH --pages PATH [--all] [--only NAME] [--out DIR] [--pictures DIR]
"""

import argparse
import collections
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

# The PC's text-mode palette, as the program sends it where 24-bit colour is declared.
PC_PALETTE = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
    (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
    (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF),
]
COLS, ROWS = 80, 25
PROMPT = "$ "  # the shell's, after the program
FONT = "DejaVu Sans Mono"
# A pixel is ink when one of its channels differs this much from the cell's background: glyph
# edges blend into it, and a faint blend is not a character.
INK = 64
# How long a page may take to show; generous, as CI machines are slow and the renderers of
# kitty and alacritty run on the processor here.
SETTLE_SECONDS = 20.0

# Checks known to fail until the program does what they check: (terminal, check) -> why, with
# "*" for every terminal. Such a failure is reported and does not fail the run; empty when every
# check is expected to pass.
PALETTE = "the PC's palette, declared 24-bit colour"
ALT_N = "Alt+N opens the temperature menu"
UNDERLINE = "underline cursor"
WIDE_GLYPH = "a glyph of ambiguous width echoed as its stand-in, one cell, the notice in place"
EXPECTED_FAILURES = {
    # The control for the check in xterm-cjk: C.UTF-8, so the program sends the glyph itself,
    # and xterm, told that ambiguous widths are wide, counts it two columns (a shell's
    # printf '\302\261X' shows the X two cells on), drawing it in the first. On the program's
    # pages no text follows such a glyph on its row, and the notice is addressed on its own
    # row, so here nothing visibly shifts: the check sees the glyph itself where the stand-in
    # must be. The program's answer is the East Asian locale, where such terminals are met.
    ("xterm-cjk-c", WIDE_GLYPH): "the glyph itself is sent, counted two columns wide",
}


def expected_failure(terminal, check):
    return EXPECTED_FAILURES.get((terminal, check)) or EXPECTED_FAILURES.get(("*", check))


class Terminal:
    """One terminal emulator: how to start it at 80x25 in the fixed font running a command."""

    def __init__(self, name, program, term, argv, truecolor, ci=True, env=None, files=None,
                 locale="C.UTF-8", wide=False):
        self.name, self.program, self.term, self.argv = name, program, term, argv
        self.files = files or {}  # its settings files, by their place in the home folder
        self.truecolor = truecolor  # whether the run declares 24-bit colour (COLORTERM)
        self.ci = ci  # run by default; the others only with --all
        self.env = env or {}
        self.locale = locale  # LANG and LC_ALL of the terminal, its shell and the program
        self.wide = wide  # drawing ambiguous widths wide: the checks of a glyph in a row

    def command(self, script):
        return [self.program] + [word.format(script=script, font=FONT, font_10=f"{FONT} 10")
                                 for word in self.argv.split()]


# Every terminal's options: 80x25, the font at 13 pixels (10 points at 96 dpi), no padding,
# no scroll bar, no cursor blinking where it can be turned off, the command to run. Each option
# is one word; "{font}" (or "{font_10}", with its size) and "{script}" are put in after the
# split.
SOFTWARE_GL = {"LIBGL_ALWAYS_SOFTWARE": "1"}
XTERM = "-b 0 -geometry 80x25 -fa {font} -fs 10 +sb -xrm *cursorBlink:false -e {script}"
TERMINALS = [
    Terminal("xterm", "xterm", "xterm", XTERM, truecolor=True),
    # xterm drawing the characters of ambiguous East Asian width two columns wide, as set for
    # East Asian users, in ja_JP.UTF-8: there the program sends such glyphs as ASCII stand-ins.
    Terminal("xterm-cjk", "xterm", "xterm", "-cjk_width " + XTERM, truecolor=True,
             locale="ja_JP.UTF-8", wide=True),
    # The same xterm in C.UTF-8, where the program sends the glyph itself: the control, which
    # shows what the stand-ins are for (an expected failure).
    Terminal("xterm-cjk-c", "xterm", "xterm", "-cjk_width " + XTERM, truecolor=True, wide=True),
    # The same xterm with no 24-bit colour declared: the 16 colours of its theme.
    Terminal("xterm-16", "xterm", "xterm", XTERM, truecolor=False),
    Terminal("rxvt-unicode", "urxvt", "rxvt-unicode-256color",
             "-b 0 -w 0 -geometry 80x25 -fn xft:{font}:pixelsize=13 +sb -e {script}",
             truecolor=True),
    Terminal("st", "stterm", "st-256color", "-g 80x25 -f {font}:pixelsize=13 -e {script}",
             truecolor=True),
    Terminal("kitty", "kitty", "xterm-kitty",
             "--config NONE -o font_family={font} -o font_size=10 -o initial_window_width=80c"
             " -o initial_window_height=25c -o remember_window_size=no -o window_padding_width=0"
             " -o cursor_blink_interval=0 -o placement_strategy=top-left {script}",
             truecolor=True, env=SOFTWARE_GL),
    Terminal("alacritty", "alacritty", "alacritty",
             "--config-file /dev/null -o font.normal.family={font} -o font.size=10"
             " -o window.dimensions.columns=80 -o window.dimensions.lines=25"
             " -o window.padding.x=0 -o window.padding.y=0 -o cursor.blinking=Never"
             " -e {script}",
             truecolor=True, env=SOFTWARE_GL),
    # mlterm shows 24-bit colours as the nearest of its 256: it is run in its sixteen.
    Terminal("mlterm", "mlterm", "mlterm", "-g 80x25 -w 13 -A --sb=false -e {script}",
             truecolor=False, ci=False, files={".mlterm/aafont": f"DEFAULT = {FONT}\n"}),
    Terminal("konsole", "konsole", "xterm-256color",
             "--separate --nofork --hide-menubar --hide-tabbar -p Font={font},10"
             " -p TerminalColumns=80 -p TerminalRows=25 -p ScrollBarPosition=2"
             " -p BlinkingCursorEnabled=false -e {script}",
             truecolor=True, ci=False),
    Terminal("xfce4-terminal", "xfce4-terminal", "xterm-256color",
             "--disable-server --geometry 80x25 --font={font_10} --hide-menubar --hide-toolbar"
             " --hide-scrollbar -x {script}",
             truecolor=True, ci=False),
]


class CheckFailed(Exception):
    def __init__(self, message, soft=False):
        super().__init__(message)
        self.soft = soft  # the program is where the next check expects it: it can go on


def run(*argv, env=None, timeout=10):
    return subprocess.run(argv, env=env, capture_output=True, timeout=timeout, check=False)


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
    """Where the 80x25 cells stand in the window."""

    def __init__(self, x0, y0, cw, ch):
        self.x0, self.y0, self.cw, self.ch = x0, y0, cw, ch

    def cell_rows(self, frame, col, row):
        """The pixel rows of one cell (col, row from 1), each as bytes."""
        x = self.x0 + (col - 1) * self.cw
        y = self.y0 + (row - 1) * self.ch
        return [frame.row_bytes(x, y + i, self.cw) for i in range(self.ch)]


def most_common_colour(frame, step=7):
    counts = collections.Counter(frame.rgb[i:i + 3] for i in range(0, len(frame.rgb), 3 * step))
    return counts.most_common(1)[0][0]


def find_grid(frame):
    """The cell grid, from the main menu: its background is the page's most common colour and
    fills all 80x25 cells; column 10 and the top rows hold no text. The cell size is what the
    font gives: the filled width over 80 and height over 25."""
    bg = most_common_colour(frame)

    def span(points):
        inside = [i for i, p in enumerate(points) if bytes(p) == bg]
        return (inside[0], inside[-1] + 1) if inside else (0, 0)

    probe_y = frame.height * 3 // 25
    x_lo, x_hi = span(frame.pixel(x, probe_y) for x in range(frame.width))
    probe_x = x_lo + (x_hi - x_lo) // 8
    y_lo, y_hi = span(frame.pixel(probe_x, y) for y in range(frame.height))
    cw, ch = (x_hi - x_lo) // COLS, (y_hi - y_lo) // ROWS
    x_rest, y_rest = (x_hi - x_lo) - cw * COLS, (y_hi - y_lo) - ch * ROWS
    if cw < 5 or ch < 9 or x_rest > 8 or y_rest > 8:
        raise CheckFailed(f"no 80x25 grid of cells in the window: the page's colour fills "
                          f"{x_hi - x_lo}x{y_hi - y_lo} pixels of {frame.width}x{frame.height}")
    # Where the terminal paints its border in the edge cells' colour, the border is in the span:
    # it is as wide on both sides.
    return Grid(x_lo + x_rest // 2, y_lo + y_rest // 2, cw, ch)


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
    for row in range(1, ROWS + 1):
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


# The bytes the terminal sends for a key (Alt+N, typed by the test), before the program runs;
# typed twice, as a terminal just started may take the first Alt for none (alacritty does). Not
# in the runs of wide glyphs, which do not look at Alt.
KEY_BEFORE = """echo > ready-for-a-key
IFS= read -r key && IFS= read -r key && printf '%s' "$key" | od -An -tx1 > key-before
"""


class Session:
    """One terminal emulator on the virtual display, running the program in a shell."""

    def __init__(self, terminal, display, binary, out):
        self.terminal, self.display, self.binary = terminal, display, binary
        self.dir = os.path.join(out, terminal.name)
        shutil.rmtree(self.dir, ignore_errors=True)
        os.makedirs(self.dir)
        self.home = tempfile.mkdtemp(prefix="home-", dir=self.dir)
        self.process = None
        self.window = None
        self.grid = None
        self.last = None
        self.colours = Colours()
        self.shots = 0
        self.known_pages = []  # to say which page is shown when another is expected

    def env(self):
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "DISPLAY": self.display,
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "LANG": self.terminal.locale,
            "LC_ALL": self.terminal.locale,
        }
        env.update(self.terminal.env)
        return env

    def write_script(self):
        colorterm = "export COLORTERM=truecolor" if self.terminal.truecolor else "unset COLORTERM"
        key_before = "" if self.terminal.wide else KEY_BEFORE
        path = os.path.join(self.dir, "run.sh")
        with open(path, "w") as f:
            f.write(f"""#!/bin/sh
# Run by the terminal: the program, its exit status to a file, then a shell for the user.
cd '{self.dir}' || exit 1
printf '%s\\n' "$TERM" > term
locale charmap > charmap
stty -g > stty-before
{key_before}{colorterm}
'{self.binary}'
echo $? > status
PS1='{PROMPT}' ENV= exec sh -i
""")
        os.chmod(path, 0o755)
        return path

    def start(self):
        script = self.write_script()
        for name, text in self.terminal.files.items():
            path = os.path.join(self.home, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        with open(os.path.join(self.dir, "terminal.log"), "w") as log:
            self.process = subprocess.Popen(self.terminal.command(script),
                                            env=self.env(), stdout=log, stderr=subprocess.STDOUT,
                                            start_new_session=True, cwd=self.dir)
        deadline = time.monotonic() + SETTLE_SECONDS
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise CheckFailed(f"{self.terminal.program} ended at once; see terminal.log")
            found = self.xdotool("search", "--onlyvisible", "--pid", str(self.process.pid))
            windows = found.stdout.split()
            if not windows:  # some terminals set no _NET_WM_PID: the only window on the display
                found = self.xdotool("search", "--onlyvisible", "--name", ".")
                windows = found.stdout.split()
            if windows:
                self.window = windows[-1].decode()
                self.xdotool("windowfocus", "--sync", self.window)
                return
            time.sleep(0.05)
        raise CheckFailed("no window appeared")

    def stop(self):
        if self.process and self.process.poll() is None:
            os.killpg(self.process.pid, 15)
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, 9)
                self.process.wait()

    def xdotool(self, *args):
        return run("xdotool", *args, env={"DISPLAY": self.display})

    def keys(self, *names):
        self.xdotool("windowfocus", "--sync", self.window)
        self.xdotool("key", "--clearmodifiers", *names)

    def type(self, text):
        self.xdotool("windowfocus", "--sync", self.window)
        self.xdotool("type", "--delay", "20", text)

    def screenshot(self):
        shot = run("import", "-window", self.window, "-depth", "8", "ppm:-",
                   env={"DISPLAY": self.display})
        if shot.returncode != 0:
            raise CheckFailed("screenshot failed: " + shot.stderr.decode(errors="replace"))
        self.shots += 1
        self.last = shot.stdout
        return parse_ppm(shot.stdout)

    def save(self, name, data=None):
        path = os.path.join(self.dir, name + ".ppm")
        with open(path, "wb") as f:
            f.write(data or self.last)
        return path

    def wait_for(self, page, seconds=SETTLE_SECONDS):
        """Polls screenshots until the page shows; the faults of the last one otherwise."""
        deadline = time.monotonic() + seconds
        faults = []
        while True:
            try:
                frame = self.screenshot()
            except CheckFailed as e:  # a window not yet mapped
                frame, faults = None, [str(e)]
            if frame and self.grid is None:
                try:
                    self.grid = find_grid(frame)
                except CheckFailed as e:
                    faults = [str(e)]
            if frame and self.grid is not None:
                trial = self.colours.copy()  # colours are learnt from a page that shows
                faults = check_page(frame, self.grid, page, trial)
                if not faults:
                    self.colours = trial
                    return frame
            if time.monotonic() > deadline:
                self.save("failed-" + page.name.replace(" ", "-"))
                instead = self.shown_instead(frame, page) if frame and self.grid else None
                if instead:
                    raise CheckFailed(f"the {instead} is shown, not the {page.name}")
                raise CheckFailed(f"{page.name} not shown: " + "; ".join(faults[:6]))
            time.sleep(0.05)

    def shown_instead(self, frame, page):
        for other in self.known_pages:
            if other.name != page.name and not check_page(frame, self.grid, other, Colours()):
                return other.name
        return None

    def wait_for_cursor(self, page, at=None, shape="underline", seconds=5.0):
        """The cursor at its cell (the page's, or the one given) in the shape given, on the
        page's background; a blinking one is caught while it shows."""
        deadline = time.monotonic() + seconds
        seen = collections.Counter()
        bg = self.colours.expect(page.bg)
        at = at or page.cursor
        while time.monotonic() < deadline:
            now = cursor_shape(self.screenshot(), self.grid, at, bg)
            if now == shape:
                return
            seen[now] += 1
            time.sleep(0.03)
        self.save("failed-cursor")
        raise CheckFailed(f"no {shape} cursor at {at} on the {page.name}; seen: "
                          + ", ".join(f"{k} {v}x" for k, v in seen.items()))

    def catch(self, page, showing, seconds):
        """A page that shows for a moment (a notice): polls screenshots while it shows. Returns
        (the frame that shows the page exactly with an underline cursor at its cell, None), or
        (None, the faults of the last frame that showed it) once it has gone or the time is
        up, or (None, None) when it never showed."""
        deadline = time.monotonic() + seconds
        faults, faulty = None, None
        while time.monotonic() < deadline:
            frame = self.screenshot()
            if not showing(frame):
                if faults:
                    break
                continue
            trial = self.colours.copy()
            faults = check_page(frame, self.grid, page, trial)
            shape = cursor_shape(frame, self.grid, page.cursor, self.colours.expect(page.bg))
            if not faults and shape == "underline":
                self.colours = trial
                return frame, None
            faults = faults or [f"{shape} cursor at {page.cursor}, not an underline"]
            faulty = self.last
        if faulty:
            self.save("failed-" + page.name.replace(" ", "-"), faulty)
        return None, faults

    def wait_for_file(self, name, seconds=SETTLE_SECONDS):
        path = os.path.join(self.dir, name)
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if os.path.exists(path):
                with open(path) as f:
                    text = f.read()
                if text.endswith("\n"):
                    return text.strip()
            time.sleep(0.05)
        raise CheckFailed(f"{name} not written within {seconds:.0f} s")


def load_pages(path):
    with open(path) as f:
        data = json.load(f)
    pages = {p["name"]: p for p in data["pages"]}
    return pages, data


def check_own_term(session):
    term = session.wait_for_file("term")
    if term != session.terminal.term:
        raise CheckFailed(f"TERM={term}, expected the terminal's own {session.terminal.term}")


# A key whose glyph is of ambiguous East Asian width, the PC's 241: its X key name, typed by
# xdotool as the character (whatever xdotool's own locale), and the character. Then its ASCII
# stand-in, the one the program sends where such glyphs may be drawn wide, as a key and a
# character: refused too, echoed at the same cell, it shows how the stand-in is drawn there.
WIDE_KEY, WIDE_CHAR = "plusminus", "\u00b1"
STANDIN_KEY, STANDIN_CHAR = "plus", "+"
# The refused key's notice shows for 0.7 s (the alert, then a pause) before the menu is drawn
# again: each try types the key again, as a screenshot may come too late.
WIDE_TRIES = 4


def wide_checks(session, pages, data):
    """The program in a terminal that draws ambiguous widths wide: a refused key of that width,
    echoed at the main menu's prompt, then the notice on the bottom row. Every cell is read
    while the notice shows: the echo one cell, the cells after it on its row blank, the notice
    at its columns, the cursor after it; and the echo drawn as its ASCII stand-in is."""
    main = Page.of(pages["main menu"])
    notice = data["notice"]
    end = Page.of(pages["end of the program"], skip_rows=(end_row_after(pages),))

    def refusing(char):
        echo = {"row": main.cursor[1], "col": main.cursor[0], "text": char}
        return main.with_texts(f" refusing '{char}'", [echo, notice],
                               (notice["col"] + len(notice["text"]), notice["row"]))

    def notice_showing(frame):
        # Ink in the first cells of the notice, on the page's background.
        bg = bytes(session.colours.expect(main.bg))
        return all(cell_ink(session.grid.cell_rows(frame, notice["col"] + i, notice["row"]), bg)
                   for i in range(4))

    def refused(key, char):
        """The frame that shows the key refused, every cell in place."""
        session.wait_for(main)  # not the notice of the key before
        for _ in range(WIDE_TRIES):
            session.keys(key)
            frame, faults = session.catch(refusing(char), notice_showing, seconds=3)
            if frame:
                return frame
            if faults:
                raise CheckFailed(f"key '{char}': " + "; ".join(faults[:6]))
        raise CheckFailed(f"the notice for '{char}' was not seen in {WIDE_TRIES} tries")

    def own_locale():
        charmap = session.wait_for_file("charmap")
        if charmap != "UTF-8":
            raise CheckFailed(f"{session.terminal.locale} gives the characters {charmap}: "
                              "the locale is not installed (scripts/deps makes it)")

    def main_menu():
        session.wait_for(main)

    def wide_glyph():
        standin = refused(STANDIN_KEY, STANDIN_CHAR)
        session.save("standin")
        wide = refused(WIDE_KEY, WIDE_CHAR)
        session.save("wide-glyph")
        # The terminal gives the glyph itself two columns, drawn in the first: on these pages
        # nothing stands after it, so only the glyph tells what the terminal counts.
        if session.grid.cell_rows(wide, *main.cursor) != \
                session.grid.cell_rows(standin, *main.cursor):
            raise CheckFailed(f"'{WIDE_CHAR}' is not drawn as its stand-in '{STANDIN_CHAR}': "
                              "the glyph itself was sent, which this terminal counts two "
                              "columns wide")

    def exit_status():
        session.wait_for(main)
        session.keys("4")
        status = session.wait_for_file("status")
        if status != "0":
            raise CheckFailed(f"exit status {status}, expected 0")
        session.wait_for(end)

    session.known_pages = [Page.of(p) for p in pages.values()]
    return [
        ("its own TERM", lambda: check_own_term(session), SOFT),
        (f"its locale, {session.terminal.locale}", own_locale),
        ("main menu", main_menu),
        (WIDE_GLYPH, wide_glyph, SOFT),
        ("key 4: status 0, the last page left", exit_status),
    ]


def checks(session, pages, data):
    """The checks, in the order a user meets them. Yields (name, callable)."""
    if session.terminal.wide:
        return wide_checks(session, pages, data)
    main = Page.of(pages["main menu"])
    temperature = Page.of(pages["temperature menu"])
    distance = Page.of(pages["distance menu"])
    celsius = Page.of(pages["Celsius entry"])
    sentence = data["celsius_result_of_100"]
    result = celsius.with_texts(" with 100 converted", [
        {"row": celsius.cursor[1], "col": celsius.cursor[0], "text": "100"}, sentence],
        (sentence["col"] + len(sentence["text"]), sentence["row"]))
    end = Page.of(pages["end of the program"], skip_rows=(end_row_after(pages),))

    def main_menu():
        session.wait_for(main)
        session.save("main-menu")

    def underline_cursor():
        session.wait_for_cursor(main)
        session.save("main-menu")  # the picture with its cursor showing

    def key_to(key, page):
        def step():
            session.keys(key)
            session.wait_for(page)
        return step

    def celsius_result():
        session.keys("1")
        session.wait_for(celsius)
        session.type("100")
        session.keys("Return")
        session.wait_for(result, seconds=SETTLE_SECONDS)
        session.wait_for(temperature)

    def alt_n():
        # The PC's Alt+N is 0 then 49, the code of '1': a refused key, then the temperature menu.
        session.keys("alt+n")
        try:
            session.wait_for(temperature)
        except CheckFailed as e:
            session.wait_for(main, seconds=2)  # the key was taken as another: the rest can go on
            raise CheckFailed(str(e), soft=True) from e
        session.keys("3")
        session.wait_for(main)

    def exit_status():
        session.keys("4")
        status = session.wait_for_file("status")
        if status != "0":
            raise CheckFailed(f"exit status {status}, expected 0")
        session.wait_for(end)

    def cursor_put_back():
        # The shell's prompt on the row after the last text, the cursor after it, in the shape
        # the terminal had before: a block, in each of these terminals as installed.
        session.wait_for_cursor(end, at=(len(PROMPT) + 1, end.skip_rows[0]), shape="block")

    def key_before():
        session.wait_for_file("ready-for-a-key")
        session.keys("alt+n", "Return", "alt+n", "Return")
        session.wait_for_file("key-before")

    def alt_put_back():
        # Alt+N as the terminal sent it before the program: its Alt mode is the user's again.
        session.type("IFS= read -r key; printf '%s' \"$key\" | od -An -tx1 > key-after")
        # Typed at once: in the terminal's line mode the shell reads its line alone.
        session.keys("Return", "alt+n", "Return")
        before, after = (session.wait_for_file(n) for n in ("key-before", "key-after"))
        if before != after:
            raise CheckFailed(f"Alt+N sends {after} after the program, {before} before it")

    def shell_usable():
        session.type("stty -g > stty-after; echo ran > shell-ran")
        session.keys("Return")
        session.wait_for_file("shell-ran")
        before, after = (without_iutf8(session.wait_for_file(n))
                         for n in ("stty-before", "stty-after"))
        if before != after:
            raise CheckFailed(f"terminal modes after the program differ: {before} -> {after}")

    session.known_pages = [Page.of(p) for p in pages.values()]

    def palette():
        faults = session.colours.palette_faults()
        if faults:
            raise CheckFailed("; ".join(faults))

    return [
        ("its own TERM", lambda: check_own_term(session), SOFT),
        ("Alt+N typed before the program", key_before),
        ("main menu", main_menu),
        (UNDERLINE, underline_cursor, SOFT),
        ("distance menu", key_to("3", distance)),
        ("back to the main menu", key_to("3", main)),
        ("temperature menu", key_to("1", temperature)),
        ("Celsius screen and its result", celsius_result),
        ("back again", key_to("3", main)),
        (ALT_N, alt_n),
        ("key 4: status 0, the last page left", exit_status),
        ("the terminal's own cursor shape put back", cursor_put_back, SOFT),
        ("the shell usable after, its terminal modes as before", shell_usable),
        ("Alt+N sent as before the program", alt_put_back),
    ] + ([(PALETTE, palette, ALWAYS, SOFT)]
         if session.terminal.truecolor else [])


# A check that runs whatever failed before it: it judges what the others saw.
ALWAYS = "always"
# A check whose failure does not stop the ones after it: the program goes on as before.
SOFT = "soft"


# The input flag that says the input is UTF-8 (IUTF8 in termios.h): VTE terminals set it on
# their side of the pseudo-terminal a moment after the shell starts, so it is not the program's.
IUTF8 = 0o40000


def without_iutf8(stty_g):
    """The modes as `stty -g` prints them (input flags first, in hex), IUTF8 left out."""
    fields = stty_g.split(":")
    fields[0] = "%x" % (int(fields[0], 16) & ~IUTF8)
    return ":".join(fields)


def end_row_after(pages):
    # The shell's prompt takes the row after the last text: the program ends its last line.
    return pages["end of the program"]["texts"][-1]["row"] + 1


def run_terminal(terminal, display, args, pages, data):
    session = Session(terminal, display, args.binary, args.out)
    results = []
    started = time.monotonic()
    try:
        session.start()
        failed = None
        for name, step, *when in checks(session, pages, data):
            if failed and ALWAYS not in when:
                results.append((name, "skipped", f"after '{failed}'"))
                continue
            try:
                step()
                results.append((name, "ok", ""))
            except CheckFailed as e:
                results.append((name, "FAILED", str(e)))
                if SOFT not in when and not e.soft:
                    failed = failed or name
    except CheckFailed as e:
        results.append(("start", "FAILED", str(e)))
    finally:
        session.stop()
    term = ""
    term_file = os.path.join(session.dir, "term")
    if os.path.exists(term_file):
        with open(term_file) as f:
            term = f.read().strip()
    grid = f"cell {session.grid.cw}x{session.grid.ch}" if session.grid else "no grid"
    elapsed = time.monotonic() - started
    print(f"== {terminal.name} (TERM={term}, {'24-bit' if terminal.truecolor else '16'} colours,"
          f" {grid}, {session.shots} screenshots, {elapsed:.1f} s)")
    for name, outcome, why in results:
        expected = expected_failure(terminal.name, name)
        if outcome == "FAILED" and expected:
            outcome, why = "expected failure", f"{expected} ({why})"
        elif outcome == "ok" and expected:
            why = "marked as expected to fail: the mark can go"
        print(f"   {outcome:>8}  {name}" + (f": {why}" if why else ""))
    if args.pictures and os.path.exists(os.path.join(session.dir, "main-menu.ppm")):
        os.makedirs(args.pictures, exist_ok=True)
        g = session.grid
        run("convert", os.path.join(session.dir, "main-menu.ppm"), "-crop",
            f"{g.cw * COLS}x{g.ch * ROWS}+{g.x0}+{g.y0}", "+repage", "-resize", "320x",
            "-strip", os.path.join(args.pictures, terminal.name + ".png"))
    return all(outcome != "FAILED" or expected_failure(terminal.name, name)
               for name, outcome, _ in results)


def start_display():
    """Xvfb on a free display number, which it tells through a pipe."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                             "-nolisten", "tcp", "-noreset", "+extension", "GLX"],
                            pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(write_end)
    with os.fdopen(read_end) as f:
        number = f.readline().strip()
    if not number:
        raise SystemExit("Xvfb did not start")
    return xvfb, ":" + number


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", required=True)
    parser.add_argument("--pages", required=True, help="the pages as JSON (pages_json)")
    parser.add_argument("--all", action="store_true",
                        help="konsole, xfce4-terminal and mlterm too")
    parser.add_argument("--only", action="append", help="only this terminal (repeatable)")
    parser.add_argument("--out", default="build/terminals", help="screenshots and logs")
    parser.add_argument("--pictures", help="write the main menu in each terminal here (PNG)")
    args = parser.parse_args()
    args.binary = os.path.abspath(args.binary)
    args.out = os.path.abspath(args.out)
    pages, data = load_pages(args.pages)
    chosen = [t for t in TERMINALS
              if (args.only and t.name in args.only) or (not args.only and (t.ci or args.all))]
    missing = [t.program for t in chosen if not shutil.which(t.program)]
    if missing:
        raise SystemExit("not installed: " + " ".join(missing) + " (see scripts/deps)")
    xvfb, display = start_display()
    try:
        ok = [run_terminal(t, display, args, pages, data) for t in chosen]
    finally:
        os.killpg(xvfb.pid, 15)
        xvfb.wait()
    failed = [t.name for t, good in zip(chosen, ok) if not good]
    print("failed in: " + " ".join(failed) if failed else "all passed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
