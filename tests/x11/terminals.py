#!/usr/bin/env python3
"""unitmenu in real terminal emulators under a virtual X server.

Each terminal opens at 80x25 with its own TERM and runs a shell script that starts the program,
writes its exit status to a file and then gives the user a shell. Keys are typed with xdotool
and the window is read back from screenshots, cell by cell: the background colour of every
cell, ink where a page has a character and none elsewhere, the text colour, the cursor's shape.
Every wait polls screenshots until the screen shows what is expected, within a bound.
xterm-cjk and xterm-cjk-c draw characters of ambiguous East Asian width two columns wide, and
run the checks of a refused key of that width (wide_checks).

The parts beside this file: emulators.py, the table of terminals and how each starts;
session.py, the virtual X server and one terminal on it; frames.py, a screenshot read cell by
cell against a page; checks.py, the checks in the order a user meets them. This file runs them
and reports.

Usage: terminals.py --binary PATH --pages PATH [--all] [--only NAME] [--out DIR] [--pictures DIR]
"""

import argparse
import json
import os
import shutil
import sys
import time

from checks import ALWAYS, SOFT, checks
from emulators import TERMINALS, expected_failure
from frames import COLS, CheckFailed
from session import Session, run, start_display


def load_pages(path):
    with open(path) as f:
        data = json.load(f)
    pages = {p["name"]: p for p in data["pages"]}
    return pages, data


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
            f"{g.cw * COLS}x{g.ch * g.rows}+{g.x0}+{g.y0}", "+repage", "-resize", "320x",
            "-strip", os.path.join(args.pictures, terminal.name + ".png"))
    return all(outcome != "FAILED" or expected_failure(terminal.name, name)
               for name, outcome, _ in results)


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
              if (args.only and t.name in args.only)
              or (not args.only and not t.wine and (t.ci or args.all))]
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
