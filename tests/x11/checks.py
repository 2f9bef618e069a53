"""The checks, in the order a user meets them: the pages through the menus, the cursor, Alt, the
exit and the terminal left as it was; in terminals that draw ambiguous widths wide, the checks of
a refused key of that width."""

from frames import CheckFailed, Page, cell_ink
from session import PROMPT, SETTLE_SECONDS

# The names of the checks that the table of expected failures (emulators.py) refers to.
PALETTE = "the PC's palette, declared 24-bit colour"
ALT_N = "Alt+N opens the temperature menu"
UNDERLINE = "underline cursor"
ESCAPE = "Escape is not on the menu"
WIDE_GLYPH = "a glyph of ambiguous width echoed as its stand-in, one cell, the notice in place"

# A check that runs whatever failed before it: it judges what the others saw.
ALWAYS = "always"
# A check whose failure does not stop the ones after it: the program goes on as before.
SOFT = "soft"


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


def refusal(session, main, notice):
    """refused(key, char): the main menu refusing a key, echoed at its prompt as char, then the
    notice on the bottom row, every cell read while the notice shows; the frame."""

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
        session.wait_for(main)  # not the notice of the key before
        for _ in range(WIDE_TRIES):
            session.keys(key)
            frame, faults = session.catch(refusing(char), notice_showing, seconds=3)
            if frame:
                return frame
            if faults:
                raise CheckFailed(f"key '{char}': " + "; ".join(faults[:6]))
        raise CheckFailed(f"the notice for '{char}' was not seen in {WIDE_TRIES} tries")

    return refused


def wide_checks(session, pages, data):
    """The program in a terminal that draws ambiguous widths wide: a refused key of that width,
    echoed at the main menu's prompt, then the notice on the bottom row. Every cell is read
    while the notice shows: the echo one cell, the cells after it on its row blank, the notice
    at its columns, the cursor after it; and the echo drawn as its ASCII stand-in is."""
    main = Page.of(pages["main menu"])
    notice = data["notice"]
    end = Page.of(pages["end of the program"], skip_rows=(end_row_after(pages),))
    refused = refusal(session, main, notice)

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

    def escape():
        # Escape alone is the PC's 27, not on the menu: echoed as its glyph, the notice.
        refusal(session, main, data["notice"])("Escape", "\u2190")
        session.wait_for(main)

    def palette():
        faults = session.colours.palette_faults()
        if faults:
            raise CheckFailed("; ".join(faults))

    if session.terminal.rows != 25:
        return [
            ("its own TERM", lambda: check_own_term(session), SOFT),
            ("Alt+N typed before the program", key_before),
            ("main menu", main_menu),
            (UNDERLINE, underline_cursor, SOFT),
            ("key 4: status 0, the last page left", exit_status),
            ("the shell usable after, its terminal modes as before", shell_usable),
        ]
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
    ] + ([(ESCAPE, escape)] if session.terminal.escape else []) + [
        ("key 4: status 0, the last page left", exit_status),
        ("the terminal's own cursor shape put back", cursor_put_back, SOFT),
        ("the shell usable after, its terminal modes as before", shell_usable),
        ("Alt+N sent as before the program", alt_put_back),
    ] + ([(PALETTE, palette, ALWAYS, SOFT)]
         if session.terminal.truecolor else [])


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

