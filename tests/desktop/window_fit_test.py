"""The desktop game's window on displays with a panel, in a virtual X server with a window manager.

    /usr/bin/python3 tests/desktop/window_fit_test.py DIST_DIR [SCREENSHOT_DIR]

Each case starts Xvfb at a display size and evilwm, then reserves a panel's strip by setting the
root window's _NET_WORKAREA with xprop, as a desktop's panel does, and runs the game from a copy
of DIST_DIR; the bare cases run it with no window manager, where nothing frames the window. Where
the game's largest window and its frame do not fit the work area, the window opens smaller with
the frame's proportions, inside the work area, shows the whole menu scaled and takes a press on a
card where the player sees the card; where they fit, it opens exactly as it always has. The
screenshots are kept in SCREENSHOT_DIR (default DIST_DIR/../window-fit).
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from Xlib import X, display
from harness import Failure, check, poll

EXE = "dalvo_41"
CSV = os.path.join("session_logs", "dalvo_41_instruction_following_sessions.csv")
BACKGROUND = (247, 250, 252)
TEXT = (48, 52, 60)
WHITE = (255, 255, 255)


class Screen:
    """Xvfb of one size, with evilwm and the work area a panel would leave, or bare: no window
    manager and no work area."""

    def __init__(self, size, work_area):
        self.processes = []
        read_end, write_end = os.pipe()
        self._spawn(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0",
                     f"{size[0]}x{size[1]}x24"], pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = poll(numbers.readline, 30)
        check(number, "Xvfb did not start")
        self.name = ":" + number.strip()
        self.x = display.Display(self.name)
        self.root = self.x.screen().root
        self.env = {k: v for k, v in os.environ.items() if k not in ("SDL_VIDEODRIVER",)}
        self.env.update(DISPLAY=self.name, SDL_AUDIODRIVER="dummy")
        if work_area is None:
            check(self.work_area() is None, f"a bare X server has a work area: {self.work_area()}")
            return
        self._spawn(["evilwm", "-fn", "fixed"], env=self.env)
        # The window manager publishes its own work area, the whole screen, once it runs; the
        # panel's strip is taken from it after that.
        check(poll(lambda: self.work_area() == (0, 0, *size), 10),
              f"evilwm did not publish its work area: {self.work_area()}")
        subprocess.run(["xprop", "-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA",
                        ", ".join(str(v) for v in work_area)], env=self.env, timeout=10,
                       check=True)
        check(poll(lambda: self.work_area() == tuple(work_area), 5),
              f"the work area is {self.work_area()}, not {work_area}")

    def _spawn(self, argv, **kwargs):
        process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, **kwargs)
        self.processes.append(process)
        return process

    def close(self):
        self.x.close()
        for process in reversed(self.processes):
            if process.poll() is None:
                process.kill()
                process.wait(10)

    def work_area(self):
        value = self.root.get_full_property(self.x.intern_atom("_NET_WORKAREA"), X.AnyPropertyType)
        return tuple(value.value[:4]) if value else None

    def game_window(self, pid):
        """The game's client window once the window manager shows it."""
        pid_atom = self.x.intern_atom("_NET_WM_PID")
        stack = [self.root]
        while stack:
            window = stack.pop()
            try:
                children = window.query_tree().children
                owner = window.get_full_property(pid_atom, X.AnyPropertyType)
                viewable = window.get_attributes().map_state == X.IsViewable
            except Exception:  # gone while being looked at
                continue
            if owner and owner.value[0] == pid and viewable:
                return window
            stack.extend(children)
        return None

    def client_rect(self, window):
        geometry = window.get_geometry()
        origin = window.translate_coords(self.root, 0, 0)
        return -origin.x, -origin.y, geometry.width, geometry.height

    def frame_rect(self, window):
        """The client with the frame the window manager says it put around it."""
        x, y, w, h = self.client_rect(window)
        value = window.get_full_property(self.x.intern_atom("_NET_FRAME_EXTENTS"),
                                         X.AnyPropertyType)
        left, right, top, bottom = value.value if value else (0, 0, 0, 0)
        return x - left, y - top, w + left + right, h + top + bottom

    def picture(self, rect, path):
        """The pixels of `rect` on the screen, also saved as PNG at `path`."""
        x, y, w, h = rect
        subprocess.run(["import", "-display", self.name, "-window", "root", "-crop",
                        f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8", path], timeout=30,
                       check=True, stderr=subprocess.DEVNULL)
        raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], timeout=30, check=True,
                             capture_output=True).stdout
        check(len(raw) == w * h * 3, f"a picture of {len(raw)} bytes for {w}x{h}")
        return Picture(w, h, raw)

    def click(self, x, y):
        for argv in (["xdotool", "mousemove", str(x), str(y)], ["xdotool", "click", "1"]):
            subprocess.run(argv, env=self.env, timeout=10, check=True)
            time.sleep(0.1)

    def key(self, name):
        subprocess.run(["xdotool", "key", name], env=self.env, timeout=10, check=True)
        time.sleep(0.1)


class Picture:
    def __init__(self, w, h, raw):
        self.w, self.h, self.raw = w, h, raw

    def __eq__(self, other):
        return self.raw == other.raw

    def share(self, colour):
        """The fraction of a sample of the pixels in exactly that colour."""
        step = 7
        pixel = bytes(colour)
        samples = range(0, len(self.raw) - 2, 3 * step)
        return sum(1 for i in samples if self.raw[i:i + 3] == pixel) / len(samples)

    def rows_with(self, colour):
        """The indices of the rows that hold a pixel of exactly that colour."""
        pixel = bytes(colour)
        stride = self.w * 3
        rows = []
        for row in range(self.h):
            line = self.raw[row * stride:(row + 1) * stride]
            at = line.find(pixel)
            while at >= 0 and at % 3:
                at = line.find(pixel, at + 1)
            if at >= 0:
                rows.append(row)
        return rows


def inside(inner, outer):
    ix, iy, iw, ih = inner
    ox, oy, ow, oh = outer
    return ix >= ox and iy >= oy and ix + iw <= ox + ow and iy + ih <= oy + oh


def run_case(dist, shots, name, size, work_area, expect):
    screen = Screen(size, work_area)
    work = tempfile.mkdtemp(prefix="dalvo_fit_")
    game = None
    try:
        copy = os.path.join(work, "game")
        shutil.copytree(dist, copy, ignore=shutil.ignore_patterns("session_logs"))
        env = dict(screen.env, XDG_DATA_HOME=os.path.join(work, "data"))
        game = subprocess.Popen([os.path.join(copy, EXE)], cwd=copy, env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        window = poll(lambda: screen.game_window(game.pid), 20)
        check(window is not None, "no game window within 20 s")
        shot = os.path.join(shots, f"{name}-menu.png")
        # The first frame is drawn: most of the window shows the background.
        menu = poll(lambda: (lambda p: p if p.share(BACKGROUND) > 0.5 else None)(
            screen.picture(screen.client_rect(window), shot)), 10)
        check(menu is not None, "the menu was never drawn")
        client = screen.client_rect(window)
        frame = screen.frame_rect(window)
        print(f"      {name}: window {client[2]}x{client[3]} at {client[0]},{client[1]}, "
              f"with its frame {frame}, work area {work_area}")
        expect(client, frame)
        usable = work_area or (0, 0, *size)
        check(inside(frame, usable), f"the window's frame {frame} leaves the usable area {usable}")
        # The whole menu is in the window, scaled: its text from the title near the top to the
        # guide key's line near the bottom, and nothing cut off at the bottom edge.
        text_rows = menu.rows_with(TEXT)
        check(text_rows and text_rows[0] < client[3] * 0.2, "the title is not at the top")
        check(text_rows[-1] < client[3] - 2, "the menu's last line is cut off")

        # A press in the middle starts a game; one at 16 % across and 44 % down is on the first
        # card of the board, wherever the window shows the frame.
        x, y, w, h = client
        screen.click(x + w // 2, y + h // 2)
        board = poll(lambda: (lambda p: p if p.share(WHITE) > 0.3 else None)(
            screen.picture(client, os.path.join(shots, f"{name}-board.png"))), 10)
        check(board is not None, "a press on the menu showed no board of cards")
        screen.click(x + w * 16 // 100, y + h * 44 // 100)
        pressed = poll(lambda: (lambda p: p if p != board else None)(
            screen.picture(client, os.path.join(shots, f"{name}-pressed.png"))), 10)
        check(pressed is not None, "the press on the first card changed nothing")
        screen.key("Escape")
        game.send_signal(signal.SIGTERM)
        check(game.wait(20) == 0, "the game did not end cleanly")
        with open(os.path.join(copy, CSV), "rb") as log:
            rows = log.read().decode().split("\r\n")[1:-1]
        check(len(rows) == 1, f"one session row expected: {rows}")
        fields = rows[0].split(",")
        check(int(fields[7]) + int(fields[8]) == 1,
              f"the press on the card was not one press on a card: {rows[0]}")
    finally:
        if game and game.poll() is None:
            game.kill()
            game.wait(10)
        screen.close()
        shutil.rmtree(work, ignore_errors=True)


def run_late_borders_case(dist, shots):
    """No window manager announces itself, yet one frames the window later: the window, opened at
    the frame's size, makes room for the borders once they are known. The frame's extents are set
    on the window as such a window manager sets them, then the window is moved a pixel, which
    reaches the game as a window event."""
    screen = Screen((1366, 768), None)
    work = tempfile.mkdtemp(prefix="dalvo_fit_")
    game = None
    try:
        copy = os.path.join(work, "game")
        shutil.copytree(dist, copy, ignore=shutil.ignore_patterns("session_logs"))
        env = dict(screen.env, XDG_DATA_HOME=os.path.join(work, "data"))
        game = subprocess.Popen([os.path.join(copy, EXE)], cwd=copy, env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        window = poll(lambda: screen.game_window(game.pid), 20)
        check(window is not None, "no game window within 20 s")
        opened = screen.client_rect(window)
        check(opened == (30, 14, 1306, 740), f"the window opened at {opened}")
        left, right, top, bottom = 4, 4, 36, 4
        subprocess.run(["xprop", "-id", str(window.id), "-f", "_NET_FRAME_EXTENTS", "32c", "-set",
                        "_NET_FRAME_EXTENTS", f"{left}, {right}, {top}, {bottom}"],
                       env=screen.env, timeout=10, check=True)
        # SDL may hear of the extents by itself and the game make room at once; only when it has
        # not within a second does a move of a pixel bring it a window event (a move made after
        # the game's own would put the window back where it was).
        resized = poll(lambda: screen.client_rect(window)[2:] != opened[2:] or None, 1)
        if resized is None:
            subprocess.run(["xdotool", "windowmove", str(window.id), "31", "14"], env=screen.env,
                           timeout=10, check=True)

        def framed(rect):
            x, y, w, h = rect
            return (x, y, w + left + right, h + top + bottom)

        # The game sets the new size, then the new place: a look between the two would see the
        # resized window still at its old place, so the look waits for both.
        seen = []

        def refitted():
            rect = screen.client_rect(window)
            seen.append(rect)
            moved = rect[2:] != opened[2:] and inside(framed(rect), (0, 0, 1366, 768))
            return rect if moved else None

        fitted = poll(refitted, 10)
        check(fitted is not None or seen[-1][2:] != opened[2:],
              "the window never made room for its borders")
        fitted = fitted or seen[-1]
        # With nothing to reparent it, the window sits where a window manager would put the
        # frame's top left.
        x, y, w, h = fitted
        outer = framed(fitted)
        print(f"      late-borders: window {w}x{h}, with its frame {outer}")
        proportions_kept((1306, 740))(fitted, outer)
        check(inside(outer, (0, 0, 1366, 768)), f"the frame {outer} leaves the display")
        menu = screen.picture(fitted, os.path.join(shots, "late-borders-menu.png"))
        check(menu.share(BACKGROUND) > 0.5, "the refitted window does not show the menu")
        game.send_signal(signal.SIGTERM)
        check(game.wait(20) == 0, "the game did not end cleanly")
    finally:
        if game and game.poll() is None:
            game.kill()
            game.wait(10)
        screen.close()
        shutil.rmtree(work, ignore_errors=True)


def proportions_kept(frame_size):
    def expect(client, _frame):
        w, h = client[2], client[3]
        check(w < frame_size[0] and h < frame_size[1],
              f"{w}x{h} is not smaller than {frame_size}")
        check(abs(w * frame_size[1] - h * frame_size[0]) < max(frame_size),
              f"{w}x{h} has not the proportions of {frame_size}")
    return expect


def as_always(position, frame_size):
    def expect(client, frame):
        check(client[2:] == frame_size, f"the window is {client[2:]}, not {frame_size}")
        # SDL centres the window's client area; the window manager puts its frame there.
        check(frame[:2] == position, f"the window's frame is at {frame[:2]}, not {position}")
    return expect


def main():
    dist = os.path.abspath(sys.argv[1])
    shots = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else
                            os.path.join(dist, "..", "window-fit"))
    os.makedirs(shots, exist_ok=True)
    cases = [
        ("1366x768 with a 40 px panel below: smaller, proportions kept", "panel-below",
         (1366, 768), (0, 0, 1366, 728), proportions_kept((1306, 740))),
        ("1366x768 with a 32 px panel above: below the panel", "panel-above",
         (1366, 768), (0, 32, 1366, 736), proportions_kept((1306, 740))),
        ("1024x600, smaller than the smallest window, with a 40 px panel", "netbook",
         (1024, 600), (0, 0, 1024, 560), proportions_kept((1100, 740))),
        ("1920x1080 with a 40 px panel: the full size, centred as always", "full-hd",
         (1920, 1080), (0, 0, 1920, 1040), as_always((240, 90), (1440, 900))),
        # Without a window manager nothing frames the window: the display's whole size less the
        # margins, as the size rule gives it.
        ("1366x768 without a window manager: 1306x740, centred", "bare-laptop",
         (1366, 768), None, as_always((30, 14), (1306, 740))),
        ("1920x1080 without a window manager: 1440x900, centred", "bare-full-hd",
         (1920, 1080), None, as_always((240, 90), (1440, 900))),
        ("1024x600 without a window manager: smaller, proportions kept", "bare-netbook",
         (1024, 600), None, proportions_kept((1100, 740))),
    ]
    failed = 0
    for title, name, size, work_area, expect in cases:
        started = time.monotonic()
        try:
            run_case(dist, shots, name, size, work_area, expect)
            print(f"ok    {title} ({time.monotonic() - started:.1f} s)", flush=True)
        except (Failure, subprocess.SubprocessError, OSError) as error:
            failed += 1
            print(f"FAIL  {title}: {error}", flush=True)
    started = time.monotonic()
    title = "1366x768, borders known only once the window is open: room made for them"
    try:
        run_late_borders_case(dist, shots)
        print(f"ok    {title} ({time.monotonic() - started:.1f} s)", flush=True)
    except (Failure, subprocess.SubprocessError, OSError) as error:
        failed += 1
        print(f"FAIL  {title}: {error}", flush=True)
    print(f"Screenshots in {shots}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
