"""Every way the desktop game can end, tried on the real program in a virtual X server.

    /usr/bin/python3 tests/desktop/endings_test.py DIST_DIR

Each case runs a fresh copy of DIST_DIR (the game laid out as it ships), waits for its menu,
opens the guide with I and leaves it with Escape (keys arrive with text input off), starts a game
with Space and then ends the program: its window closed, one of the signals that end a program
(SIGTERM, SIGINT, SIGHUP, SIGQUIT), or its X server killed. Every ending must leave exactly one
"stopped" row in the copy's session log and exit with status 0; losing the X server also says so
in one line on standard error. Needs Debian's xvfb, xdotool and python3-xlib.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from Xlib import X, Xatom, display, error
from Xlib.protocol import event
from harness import Failure, check, poll

CSV_NAME = "dalvo_41_instruction_following_sessions.csv"
CSV_HEADER = ("game,status,started_at,ended_at,duration_seconds,language,levels_cleared,"
              "correct_actions,wrong_actions,hints_used,restarts,score")
SCREEN = "1600x1000x24"
ENDING_SIGNALS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGQUIT)


class Xvfb:
    """A virtual X server of its own, and a connection to it."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0", SCREEN],
            pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        check(number, "Xvfb did not start")
        self.name = ":" + number
        self.x = display.Display(self.name)

    def kill(self):
        """The server goes away at once, as a crashed one does."""
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(10)

    def close(self):
        try:
            self.x.close()
        except Exception:  # the server is gone already
            pass
        self.kill()

    def window_of(self, pid):
        """The mapped top-level window whose _NET_WM_PID is `pid`, else None."""
        pid_atom = self.x.intern_atom("_NET_WM_PID")
        for window in self.x.screen().root.query_tree().children:
            try:
                owner = window.get_full_property(pid_atom, Xatom.CARDINAL)
                if owner and owner.value[0] == pid and \
                        window.get_attributes().map_state == X.IsViewable:
                    return window
            except error.XError:  # the window went away while being looked at
                continue
        return None

    def pixels(self, window):
        geometry = window.get_geometry()
        return window.get_image(0, 0, geometry.width, geometry.height, X.ZPixmap,
                                0xFFFFFFFF).data

    def press(self, window, key):
        """A real key press (XTEST) into the focused window, as a keyboard makes it."""
        env = {**os.environ, "DISPLAY": self.name}
        for argv in (["xdotool", "windowfocus", "--sync", str(window.id)],
                     ["xdotool", "key", key]):
            subprocess.run(argv, env=env, timeout=10, check=True, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)

    def close_window(self, window):
        """What a window manager's close button sends."""
        protocols = self.x.intern_atom("WM_PROTOCOLS")
        delete = self.x.intern_atom("WM_DELETE_WINDOW")
        window.send_event(event.ClientMessage(window=window, client_type=protocols,
                                              data=(32, [delete, X.CurrentTime, 0, 0, 0])),
                          event_mask=X.NoEventMask)
        self.x.flush()


def default_signals():
    # Whatever this runner inherited (nohup, a shell's traps), the game starts as from a terminal.
    for number in ENDING_SIGNALS:
        signal.signal(number, signal.SIG_DFL)


class Run:
    """The game copied from `dist`, started on `server`, played up to a running session."""

    def __init__(self, dist, work, server):
        self.server = server
        self.game_dir = os.path.join(work, "game")
        shutil.copytree(dist, self.game_dir, ignore=shutil.ignore_patterns("session_logs"))
        home = os.path.join(work, "home")
        os.makedirs(home)
        env = {"PATH": "/usr/bin:/bin", "HOME": home, "DISPLAY": server.name,
               "SDL_RENDER_DRIVER": "software", "SDL_AUDIODRIVER": "dummy"}
        self.stderr_path = os.path.join(work, "stderr.txt")
        with open(self.stderr_path, "wb") as stderr:
            self.process = subprocess.Popen(
                [os.path.join(self.game_dir, "dalvo_41")], cwd=work, env=env,
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=stderr,
                preexec_fn=default_signals, start_new_session=True)

    def play_until_a_session_runs(self):
        server = self.server
        window = poll(lambda: self.process.poll() is None and server.window_of(self.process.pid),
                      30)
        check(window, f"no window: {self.stderr()}")
        self.window = window
        # The first frame has been presented once two looks in a row agree.
        shown = [None]

        def steady():
            now = server.pixels(window)
            same = now == shown[0] and any(now)
            shown[0] = now
            return now if same else None

        menu = poll(steady, 15, 0.2)
        check(menu, "the menu was never drawn")
        server.press(window, "i")
        guide = poll(lambda: (lambda p: p if p != menu else None)(server.pixels(window)), 10)
        check(guide, "I on the menu did not open the guide")
        server.press(window, "Escape")
        check(poll(lambda: server.pixels(window) == menu, 10),
              "Escape on the guide did not bring the menu back")
        server.press(window, "space")
        check(poll(lambda: server.pixels(window) != menu, 10),
              "Space on the menu did not start a game")

    def wait(self, timeout=20):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(10)
            raise Failure(f"the game did not end within {timeout} s")

    def stderr(self):
        with open(self.stderr_path, "rb") as text:
            return text.read().decode(errors="replace")

    def rows(self):
        path = os.path.join(self.game_dir, "session_logs", CSV_NAME)
        if not os.path.exists(path):
            return []
        with open(path, "rb") as csv:
            lines = csv.read().decode().split("\r\n")
        check(lines[0] == CSV_HEADER, f"the log does not start with the header: {lines[0]!r}")
        check(lines[-1] == "", "the log does not end in CR LF")
        return lines[1:-1]

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(10)


def describe(status):
    return f"killed by {signal.Signals(-status).name}" if status < 0 else f"exit status {status}"


def main():
    dist = os.path.abspath(sys.argv[1])
    root = tempfile.mkdtemp(prefix="dalvo_endings_")
    shared = Xvfb()
    failures = 0

    def case(name, end, server=shared, stderr_lines=0):
        nonlocal failures
        work = os.path.join(root, name.replace(" ", "_"))
        os.makedirs(work)
        run = Run(dist, work, server)
        try:
            run.play_until_a_session_runs()
            end(run)
            status = run.wait()
            rows = run.rows()
            report = f"{describe(status)}, {len(rows)} row(s)"
            check(status == 0, f"{report}; standard error: {run.stderr()!r}")
            check(len(rows) == 1 and rows[0].startswith("dalvo_41_instruction_following,stopped,"),
                  f"{report}: {rows}")
            lines = run.stderr().splitlines()
            check(len(lines) == stderr_lines, f"{report}; standard error: {run.stderr()!r}")
            print(f"ok    {name}: {report}{': ' + lines[0] if lines else ''}", flush=True)
        except (Failure, subprocess.SubprocessError, OSError, error.XError) as problem:
            failures += 1
            print(f"FAIL  {name}: {problem}", flush=True)
        finally:
            run.stop()

    try:
        case("window closed", lambda run: run.server.close_window(run.window))
        for number in ENDING_SIGNALS:
            case(number.name, lambda run, number=number: os.kill(run.process.pid, number))
        lost = Xvfb()
        try:
            case("X server killed", lambda run: lost.kill(), server=lost, stderr_lines=1)
        finally:
            lost.close()
    finally:
        shared.close()
        shutil.rmtree(root, ignore_errors=True)
    print(f"desktop endings: {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
