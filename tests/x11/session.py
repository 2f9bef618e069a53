"""The X session: a virtual X server, and one terminal emulator on it running the program in
a shell, typed at with xdotool and read back from screenshots."""

import collections
import os
import shutil
import subprocess
import tempfile
import time

from frames import CheckFailed, Colours, check_page, cursor_shape, find_grid, parse_ppm

PROMPT = "$ "  # the shell's, after the program
# How long a page may take to show; generous, as CI machines are slow and the renderers of
# kitty and alacritty run on the processor here.
SETTLE_SECONDS = 20.0


def run(*argv, env=None, timeout=10):
    return subprocess.run(argv, env=env, capture_output=True, timeout=timeout, check=False)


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
                    self.grid = find_grid(frame, self.terminal.rows)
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
