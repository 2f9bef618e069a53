"""The terminal emulators: how each starts at 80x25 in the fixed font with its own TERM, which
run by default, and the checks known to fail in one of them."""

from checks import WIDE_GLYPH

FONT = "DejaVu Sans Mono"

# Checks known to fail until the program does what they check: (terminal, check) -> why, with
# "*" for every terminal. Such a failure is reported and does not fail the run; empty when every
# check is expected to pass.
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
    """One terminal emulator: how to start it at 80x25 (or 24 rows) in the fixed font running a
    command."""

    def __init__(self, name, program, term, argv, truecolor, ci=True, env=None, files=None,
                 locale="C.UTF-8", wide=False, rows=25, escape=False, wine=False):
        self.name, self.program, self.term, self.argv = name, program, term, argv
        self.files = files or {}  # its settings files, by their place in the home folder
        self.truecolor = truecolor  # whether the run declares 24-bit colour (COLORTERM)
        self.ci = ci  # run by default; the others only with --all
        self.env = env or {}
        self.locale = locale  # LANG and LC_ALL of the terminal, its shell and the program
        self.wide = wide  # drawing ambiguous widths wide: the checks of a glyph in a row
        self.rows = rows  # 24: the page shown without its blank top row; the first checks only
        self.escape = escape  # Escape alone typed, and refused as the PC's 27
        self.wine = wine  # the Windows build's: run only when named (--only)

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
    Terminal("xterm", "xterm", "xterm", XTERM, truecolor=True, escape=True),
    # xterm drawing the characters of ambiguous East Asian width two columns wide, as set for
    # East Asian users, in ja_JP.UTF-8: there the program sends such glyphs as ASCII stand-ins.
    Terminal("xterm-cjk", "xterm", "xterm", "-cjk_width " + XTERM, truecolor=True,
             locale="ja_JP.UTF-8", wide=True),
    # The same xterm in C.UTF-8, where the program sends the glyph itself: the control, which
    # shows what the stand-ins are for (an expected failure).
    Terminal("xterm-cjk-c", "xterm", "xterm", "-cjk_width " + XTERM, truecolor=True, wide=True),
    # The same xterm with no 24-bit colour declared: the 16 colours of its theme.
    Terminal("xterm-16", "xterm", "xterm", XTERM, truecolor=False),
    # xterm at its own default size, 80x24, as most terminals open: the main menu and key 4.
    Terminal("xterm-80x24", "xterm", "xterm", XTERM.replace("-geometry 80x25 ", ""),
             truecolor=True, rows=24),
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
    # unitmenu.exe under wine in xterm, started from cmd as from a console (scripts/windows runs
    # it, with --binary a script that does so): wine's console hands the program's sequences
    # on to xterm, the PC's exact colours among them.
    Terminal("xterm-wine", "xterm", "xterm", XTERM, truecolor=True, ci=False, escape=True,
             wine=True),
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
