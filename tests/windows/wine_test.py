"""The Windows build under Wine in a virtual X server, checked as a player would see it.

    /usr/bin/python3 tests/windows/wine_test.py BUILD_WIN_DIR [SCREENSHOT_DIR]

A fresh Wine prefix in a temporary folder; the game is run from a folder with a Korean name and
checked by its window, its banner, its answers to key presses, its exit status and the session row
it writes, also when its folder cannot be written; then the installer and uninstaller run
silently, then, on a second, smaller screen whose taskbar's strip is kept free (the root
window's _NET_WORKAREA, which Wine takes for the Windows work area), a window that opens smaller
so that it and its frame fit above the taskbar; the installer by its pages to its finish page, the
Start menu's records entry with no records, with a log and with a report, the replication of the
rows to a PouchDB Server (and to servers of the test's own that misbehave) over WinHTTP, and last
the end of the Windows session, which must write the running session's row also while the
replication's sender runs. Every external step has a timeout,
and the whole run is bounded as well. The screenshots of the board and of the installer's finish
page are kept in SCREENSHOT_DIR (default BUILD_WIN_DIR/wine-test).
"""

import contextlib
import glob
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import zipfile

from Xlib import X, display, protocol

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
from harness import Failure, check, poll  # noqa: E402
from couch_servers import BadServer, PouchServer  # noqa: E402

TITLE = "지시 따르기"
EXE = "dalvo_41.exe"
RECORDS_TITLE = "지시 따르기 기록"
RECORDS_EXE = "dalvo_41_records.exe"
REPORT_NAME = "dalvo_41_records.html"
CSV_NAME = "dalvo_41_instruction_following_sessions.csv"
CSV_HEADER = ("game,status,started_at,ended_at,duration_seconds,language,levels_cleared,"
              "correct_actions,wrong_actions,hints_used,restarts,score")
RULE = "=" * 60
# The console's text mode ends each line with CR LF.
BANNER = "".join(line + "\r\n" for line in (
    RULE, TITLE, "말한 차례대로 눌러 보세요.", RULE, "현재 플랫폼: Windows")).encode()
SCREEN = (1920, 1080)
WINDOW_SIZE = (1440, 900)
# A 40 px taskbar along the bottom.
WORK_AREA = (0, 0, 1920, 1040)
LAPTOP_SCREEN = (1366, 768)
LAPTOP_WORK_AREA = (0, 0, 1366, 728)
# The largest window a 1366 x 768 display gives, which with its frame is taller than 728.
LAPTOP_FRAME = (1306, 740)
BACKGROUND = bytes((247, 250, 252))
CARD = bytes((255, 255, 255))
TEXT = bytes((48, 52, 60))
TOTAL_SECONDS = 600
# A face without Hangul: put where Windows keeps Malgun Gothic, it shows whether the game took it.
# What every Windows artefact carries beside the programs: the research note and the carers'
# guide to the records, as in the repository.
SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
NOTES = {"RESEARCH_BASIS.md": os.path.join(SOURCE_DIR, "RESEARCH_BASIS.md"),
         "RECORDS_FOR_CARERS.md": os.path.join(SOURCE_DIR, "docs", "RECORDS_FOR_CARERS.md")}
NOT_MALGUN = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
# The replication's files in the game's data folder, and what the Wine tests run it alone with.
REPLICATION_CONF = "dalvo_41_replication.conf"
OUTBOX = "dalvo_41_replication_outbox.txt"
DEVICE_ID = "dalvo_41_device_id"
PROBE_EXE = "dalvo_replication_probe.exe"
COUCH_USER, COUCH_PASSWORD = "pc-1", "pc-1-pw"
# Rows waiting to be sent, for the sender run alone.
PROBE_OUTBOX = "".join(
    f'dalvo41:probe:s:2026-03-02T1{n}:00:00\t{{"_id":"dalvo41:probe:s:2026-03-02T1{n}:00:00",'
    f'"kind":"session","device":"probe"}}\n' for n in range(3))


class Desktop:
    """Xvfb with a window manager, and a Wine prefix of its own, all under one temporary folder."""

    def __init__(self, stack, screen=SCREEN, work_area=WORK_AREA):
        self.root = tempfile.mkdtemp(prefix="dalvo_wine_")
        stack.callback(self._remove_root)
        self.processes = []
        stack.callback(self._stop_processes)
        self.display_name = self._start_xvfb(screen)
        self.x = display.Display(self.display_name)
        stack.callback(self.x.close)
        # Without a window manager every exit of a Wine program waits for one.
        self._spawn(["evilwm", "-fn", "fixed"], env={**os.environ, "DISPLAY": self.display_name})
        self.env = self._wine_environment()
        self._reserve_taskbar(screen, work_area)
        stack.callback(self._stop_wine)
        self._run(["wine", "wineboot", "-i"], 120)
        self._run(["wineserver", "-w"], 60)
        self.drive_c = os.path.join(self.env["WINEPREFIX"], "drive_c")
        users = [u for u in os.listdir(os.path.join(self.drive_c, "users")) if u != "Public"]
        check(len(users) == 1, f"one Wine user expected, found {users}")
        self.user_dir = os.path.join(self.drive_c, "users", users[0])

    def _remove_root(self):
        for path, _, _ in os.walk(self.root):
            subprocess.run(["chattr", "-i", path], stderr=subprocess.DEVNULL, check=False)
        shutil.rmtree(self.root, ignore_errors=True)

    def _spawn(self, argv, **kwargs):
        process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, **kwargs)
        self.processes.append(process)
        return process

    def _stop_processes(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.kill()
                process.wait(10)

    def _start_xvfb(self, screen):
        read_end, write_end = os.pipe()
        self._spawn(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0",
                     f"{screen[0]}x{screen[1]}x24"], pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = poll(numbers.readline, 30)
        check(number, "Xvfb did not start")
        return ":" + number.strip()

    def work_area(self):
        value = self.x.screen().root.get_full_property(self.x.intern_atom("_NET_WORKAREA"),
                                                       X.AnyPropertyType)
        return tuple(value.value[:4]) if value else None

    def _reserve_taskbar(self, screen, work_area):
        """The work area a taskbar leaves, set once the window manager has set its own."""
        check(poll(lambda: self.work_area() == (0, 0, *screen), 10),
              f"evilwm did not publish its work area: {self.work_area()}")
        subprocess.run(["xprop", "-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA",
                        ", ".join(str(v) for v in work_area)], env=self.env, timeout=10,
                       check=True)
        check(poll(lambda: self.work_area() == work_area, 5),
              f"the work area is {self.work_area()}, not {work_area}")

    def _wine_environment(self):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("XDG_", "WINE", "WAYLAND"))}
        home = os.path.join(self.root, "home")
        os.makedirs(home)
        env.update({
            "HOME": home,
            "DISPLAY": self.display_name,
            "WINEPREFIX": os.path.join(self.root, "prefix"),
            "WINEARCH": "win64",
            "WINEDEBUG": "-all",
            # No offer to install Mono or Gecko, and no menu entries on the host.
            "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d",
        })
        return env

    def _stop_wine(self):
        subprocess.run(["wineserver", "-k"], env=self.env, timeout=30, check=False,
                       stderr=subprocess.DEVNULL)

    def _run(self, argv, timeout):
        result = subprocess.run(argv, env=self.env, timeout=timeout, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        return result.returncode

    def wine(self, argv, timeout):
        return self._run(["wine"] + argv, timeout)

    def wait_wine_idle(self):
        self._run(["wineserver", "-w"], 60)

    def start_game(self, windows_path, log):
        """The game started by its Windows path, its standard output going to `log`."""
        with open(log, "wb") as out:
            return subprocess.Popen(["wine", windows_path], env=self.env, cwd=self.root,
                                    stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=subprocess.DEVNULL)

    def wine_processes(self, fragment):
        """The ids of this prefix's Wine processes whose command line holds `fragment`."""
        found = []
        marker = f"WINEPREFIX={self.env['WINEPREFIX']}".encode()
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                    command = cmdline.read().replace(b"\0", b" ").decode(errors="replace")
                with open(f"/proc/{pid}/environ", "rb") as environ:
                    ours = marker in environ.read().split(b"\0")
            except OSError:  # gone, or not ours to read
                continue
            if ours and fragment in command:
                found.append(int(pid))
        return found

    def window_texts(self, program, tools):
        """The texts of the windows of the Windows program named `program` and of their controls,
        read by the test tool window_texts.exe; empty while it has no window."""
        out = os.path.join(self.drive_c, "window_texts.txt")
        with contextlib.suppress(FileNotFoundError):
            os.remove(out)
        shutil.copy(os.path.join(tools, "dalvo_window_texts.exe"), self.drive_c)
        if self.wine(["C:\\dalvo_window_texts.exe", program, "C:\\window_texts.txt"], 30) != 0:
            return []
        with open(out, encoding="utf-8") as texts:
            return texts.read().splitlines()

    # The X side ------------------------------------------------------------------------------

    def _windows(self, window=None):
        window = window or self.x.screen().root
        for child in window.query_tree().children:
            yield child
            yield from self._windows(child)

    def game_window(self, program=EXE):
        """The top-level window of `program` (the game's by default) once it is mapped at its full
        size, else None."""
        for window in self._windows():
            try:
                wm_class = window.get_wm_class()
                if not wm_class or wm_class[1] != program:
                    continue
                attributes = window.get_attributes()
                geometry = window.get_geometry()
            except Exception:  # the window went away while being looked at
                continue
            if attributes.map_state == X.IsViewable and geometry.width > 1:
                return window
        return None

    def title(self, window):
        value = window.get_full_property(self.x.intern_atom("_NET_WM_NAME"),
                                         self.x.intern_atom("UTF8_STRING"))
        return value.value.decode() if value else None

    def size(self, window):
        geometry = window.get_geometry()
        return geometry.width, geometry.height

    def frame(self, window):
        """The window with the frame the window manager put around it, on the screen."""
        geometry = window.get_geometry()
        origin = window.translate_coords(self.x.screen().root, 0, 0)
        value = window.get_full_property(self.x.intern_atom("_NET_FRAME_EXTENTS"),
                                         X.AnyPropertyType)
        left, right, top, bottom = value.value if value else (0, 0, 0, 0)
        return (-origin.x - left, -origin.y - top, geometry.width + left + right,
                geometry.height + top + bottom)

    def save_picture(self, window, path):
        """The window's pixels from the screen, in the format that names `path`."""
        geometry = window.get_geometry()
        origin = window.translate_coords(self.x.screen().root, 0, 0)
        crop = f"{geometry.width}x{geometry.height}+{-origin.x}+{-origin.y}"
        # A stale window makes import wait forever, so the root window is read and cropped.
        subprocess.run(["import", "-display", self.display_name, "-window", "root", "-crop",
                        crop, "+repage", "-depth", "8", path], timeout=30, check=True,
                       stderr=subprocess.DEVNULL)

    def capture(self, window, path):
        """The window's pixels, also kept as a binary PPM at `path`."""
        self.save_picture(window, path)
        with open(path, "rb") as image:
            magic, _, maximum, pixels = image.read().split(b"\n", 3)
        check(magic == b"P6" and maximum == b"255", "unexpected screenshot format")
        return pixels

    def press(self, window, key):
        # Keys go where the pointer and the focus are: the pointer rests in the strip below the
        # cards, whatever the window's size.
        origin = window.translate_coords(self.x.screen().root, 0, 0)
        width, height = self.size(window)
        env = {**self.env, "DISPLAY": self.display_name}
        for argv in (["xdotool", "mousemove", str(-origin.x + width // 2),
                      str(-origin.y + height - 20)],
                     ["xdotool", "windowfocus", str(window.id)],
                     ["xdotool", "key", key]):
            subprocess.run(argv, env=env, timeout=10, check=True)
            time.sleep(0.1)

    def close(self, window):
        """What a window manager's close button sends."""
        protocols = self.x.intern_atom("WM_PROTOCOLS")
        delete = self.x.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(event, event_mask=X.NoEventMask)
        self.x.flush()


def picture_when(desktop, window, path, accept, timeout):
    """The window's pixels once `accept` takes them, within `timeout` seconds; else None."""
    def attempt():
        pixels = desktop.capture(window, path)
        return pixels if accept(pixels) else None
    return poll(attempt, timeout, 0.3)


def share(pixels, colour):
    """The fraction of the pixels in exactly that colour."""
    step = 7  # a sample of the pixels is plenty
    samples = [pixels[i:i + 3] for i in range(0, len(pixels) - 2, 3 * step)]
    return sum(1 for s in samples if s == colour) / max(1, len(samples))


class Play:
    """One run of the game: started, shown, `menu_keys` pressed on the menu, a game begun with
    `start_key` and one card pressed, then ended by `end(window)`, by default its window closed."""

    def __init__(self, desktop, windows_path, name, screenshot=None, end=None, start_key="space",
                 menu_keys=()):
        self.desktop = desktop
        self.end = end or desktop.close
        self.start_key = start_key
        self.menu_keys = menu_keys
        work = os.path.join(desktop.root, name)
        os.makedirs(work)
        self.stdout_path = os.path.join(work, "stdout.txt")
        process = desktop.start_game(windows_path, self.stdout_path)
        try:
            self._play(process, work, screenshot)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait(10)

    def _play(self, process, work, screenshot):
        desktop = self.desktop
        window = poll(desktop.game_window, 30)
        check(window is not None, "no game window within 30 s")
        # The first frame is drawn: most of the window shows the background.
        menu = picture_when(desktop, window, os.path.join(work, "menu.ppm"),
                            lambda pixels: share(pixels, BACKGROUND) > 0.3, 15)
        check(menu is not None, "the menu was never drawn")
        self.menu = menu
        self.title = desktop.title(window)
        self.size = desktop.size(window)
        self.frame = desktop.frame(window)
        for key in self.menu_keys:
            desktop.press(window, key)
            changed = picture_when(desktop, window, os.path.join(work, f"menu-{key}.ppm"),
                                   lambda pixels: pixels != menu, 10)
            check(changed is not None, f"{key} on the menu changed nothing on the screen")
            menu = changed
        desktop.press(window, self.start_key)
        board = picture_when(desktop, window, os.path.join(work, "board.ppm"),
                             lambda pixels: pixels != menu, 10)
        check(board is not None, f"{self.start_key} on the menu changed nothing on the screen")
        if screenshot:
            desktop.save_picture(window, screenshot)
        self.board_shares = share(board, CARD), share(board, TEXT)
        desktop.press(window, "Return")
        pressed = picture_when(desktop, window, os.path.join(work, "pressed.ppm"),
                               lambda pixels: pixels != board, 10)
        check(pressed is not None, "Enter on the board changed nothing on the screen")
        self.end(window)
        try:
            self.status = process.wait(20)
        except subprocess.TimeoutExpired:
            raise Failure("the game did not end within 20 s of being ended")
        with open(self.stdout_path, "rb") as out:
            self.stdout = out.read()


def write_replication_settings(folder, server, password=COUCH_PASSWORD, enabled="yes"):
    """The settings file as a carer writes it, with the password in plain text."""
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, REPLICATION_CONF), "w", newline="\r\n") as settings:
        settings.write(f"enabled = {enabled}\nserver = {server}\ndatabase = centre\n"
                       f"user = {COUCH_USER}\npassword = {password}\n")


def remove_replication_files(folder):
    for name in (REPLICATION_CONF, OUTBOX, OUTBOX + ".lock", DEVICE_ID):
        with contextlib.suppress(FileNotFoundError):
            os.remove(os.path.join(folder, name))


def outbox_ids(folder):
    """The ids of the documents waiting in the outbox of `folder`."""
    with contextlib.suppress(FileNotFoundError):
        with open(os.path.join(folder, OUTBOX), encoding="utf-8") as outbox:
            return [line.split("\t", 1)[0] for line in outbox.read().splitlines()]
    return []


def read_rows(path):
    with open(path, "rb") as csv:
        text = csv.read().decode()
    check(text.endswith("\r\n"), f"{path} does not end in CR LF")
    lines = text[:-2].split("\r\n")
    check(lines[0] == CSV_HEADER, f"{path} does not start with the header: {lines[0]!r}")
    return [line.split(",") for line in lines[1:]]


def check_stopped_row(row, presses):
    check(row[0] == "dalvo_41_instruction_following" and row[1] == "stopped",
          f"not a stopped row of this game: {row}")
    correct, wrong, score = int(row[7]), int(row[8]), int(row[11])
    check(correct + wrong == presses, f"{presses} press(es) expected in {row}")
    check(score == correct, f"score differs from the correct presses in {row}")


# What every Windows has; anything else would have to ship beside the executable.
SYSTEM_DLLS = {"advapi32.dll", "crypt32.dll", "gdi32.dll", "imm32.dll", "kernel32.dll",
               "msvcrt.dll", "ole32.dll", "oleaut32.dll", "setupapi.dll", "shell32.dll",
               "user32.dll", "version.dll", "winhttp.dll", "winmm.dll"}


def check_gui_program(exe):
    """A GUI program that imports only system DLLs."""
    dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", exe], capture_output=True,
                          text=True, timeout=60, check=True).stdout
    dlls = {line.split(":", 1)[1].strip().lower() for line in dump.splitlines()
            if "DLL Name:" in line}
    check(dlls and dlls <= SYSTEM_DLLS,
          f"{exe}: DLLs beyond the system's: {sorted(dlls - SYSTEM_DLLS)}")
    check("(Windows GUI)" in dump, f"{exe} is not a GUI executable")


def check_executable(exe):
    """Only system DLLs imported; the manifest, version information and icon embedded."""
    check_gui_program(exe)
    with open(exe, "rb") as binary:
        data = binary.read()
    for text in ("<activeCodePage", ">UTF-8<", "<dpiAware", "asInvoker"):
        check(text.encode() in data, f"the manifest lacks {text}")
    for text in ("VS_VERSION_INFO", "ProductName", TITLE):
        check(text.encode("utf-16-le") in data, f"the version information lacks {text}")
    # The icon's images are PNG, each starting with its signature.
    check(data.count(b"\x89PNG\r\n\x1a\n") >= 6, "the icon's images are missing")


# The program that stands in for the default browser: it only shows what it was given.
NOTEPAD = '"C:\\windows\\notepad.exe" "%1"'


def register_html_handler(desktop, command):
    """Makes `command` the shell's way of opening an .html file."""
    for key, value in ((".html", "dalvo.test.report"),
                       ("dalvo.test.report\\shell\\open\\command", command)):
        check(desktop.wine(["reg", "add", "HKCR\\" + key, "/ve", "/d", value, "/f"], 30) == 0,
              f"could not register {key}")


def make_unwritable(folder):
    """The folder can no longer take new entries, also for root; False where that cannot be."""
    if os.geteuid() == 0:
        return subprocess.run(["chattr", "+i", folder], stderr=subprocess.DEVNULL,
                              timeout=10, check=False).returncode == 0
    os.chmod(folder, 0o555)
    return True


def read_bytes(path):
    with open(path, "rb") as file:
        return file.read()


def check_artefacts(build, dist):
    """The folder and the zip ship the programs, the font and both notes, byte for byte."""
    for name, source in NOTES.items():
        check(read_bytes(os.path.join(dist, name)) == read_bytes(source),
              f"{name} in {dist} is not the repository's")
    zips = sorted(glob.glob(os.path.join(build, "dalvo_41-*-windows.zip")), key=os.path.getmtime)
    check(zips, f"no zip in {build}")
    with zipfile.ZipFile(zips[-1]) as archive:
        names = [name for name in archive.namelist() if not name.endswith("/")]
        folders = {name.split("/")[0] for name in names}
        check(len(folders) == 1, f"the zip holds more than one folder: {sorted(folders)}")
        folder = folders.pop()
        inside = {name[len(folder) + 1:] for name in names}
        for name in (EXE, RECORDS_EXE, "assets/fonts/NotoSansCJKkr-Game.otf", *NOTES):
            check(name in inside, f"{name} is not in {zips[-1]}")
        for name, source in NOTES.items():
            check(archive.read(f"{folder}/{name}") == read_bytes(source),
                  f"{name} in the zip is not the repository's")


def main():
    build = os.path.abspath(sys.argv[1])
    shots = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(build, "wine-test"))
    os.makedirs(shots, exist_ok=True)
    dist = os.path.join(build, "dist")
    # The newest installer, should an older version's still lie there.
    setups = sorted(glob.glob(os.path.join(build, "dalvo_41-*-setup.exe")), key=os.path.getmtime)
    results = []

    def case(name, body):
        started = time.monotonic()
        try:
            body()
            results.append(True)
            print(f"ok    {name} ({time.monotonic() - started:.1f} s)", flush=True)
        except (Failure, subprocess.SubprocessError, OSError) as error:
            results.append(False)
            print(f"FAIL  {name}: {error}", flush=True)

    def out_of_time(*_):
        raise Failure(f"the Wine tests ran out of their {TOTAL_SECONDS} s")

    signal.signal(signal.SIGALRM, out_of_time)
    signal.alarm(TOTAL_SECONDS)
    started = time.monotonic()
    with contextlib.ExitStack() as stack:
        desktop = Desktop(stack)
        print(f"Wine prefix ready in {time.monotonic() - started:.1f} s", flush=True)
        folder_name = TITLE
        game_dir = os.path.join(desktop.drive_c, "users", "Public", folder_name)
        shutil.copytree(dist, game_dir)
        game_path = f"C:\\users\\Public\\{folder_name}\\{EXE}"
        logs = os.path.join(game_dir, "session_logs")
        fallback = os.path.join(desktop.user_dir, "AppData", "Roaming", "dalvo", "dalvo_41",
                                "session_logs", CSV_NAME)
        progress = os.path.join(desktop.user_dir, "AppData", "Roaming", "dalvo", "dalvo_41",
                                "dalvo_41_progress.json")
        state = {}
        malgun = os.path.join(desktop.drive_c, "windows", "Fonts", "malgun.ttf")
        installed = os.path.join(desktop.user_dir, "AppData", "Local", "Programs", TITLE)
        user = os.path.basename(desktop.user_dir)
        installed_win = f"C:\\users\\{user}\\AppData\\Local\\Programs\\{TITLE}"
        programs_menu = os.path.join(desktop.user_dir, "AppData", "Roaming", "Microsoft",
                                     "Windows", "Start Menu", "Programs")
        user_logs = os.path.dirname(fallback)
        data_dir = os.path.dirname(progress)
        tools = os.path.join(build, "test-tools")

        def system_font():
            shutil.copy(NOT_MALGUN, malgun)
            try:
                play = Play(desktop, game_path, "system_font",
                            os.path.join(shots, "board-other-malgun.png"))
            finally:
                os.remove(malgun)
            check(play.status == 0, f"exit status {play.status}")
            check(state["blocked"].menu == state["play"].menu,
                  "two runs with the shipped font drew different menus")
            check(play.menu != state["play"].menu,
                  "the menu looks the same with another malgun.ttf in the fonts folder")

        def korean_folder():
            play = Play(desktop, game_path, "korean_folder",
                        os.path.join(shots, "board.png"))
            state["play"] = play
            check(play.title == TITLE, f"window title {play.title!r}")
            check(play.size == WINDOW_SIZE, f"window size {play.size}")
            check(play.stdout == BANNER, f"banner {play.stdout!r}")
            # White cards over half the window, and their words in the text colour.
            cards, text = play.board_shares
            check(cards > 0.4 and text > 0.005, f"no board of cards: {play.board_shares}")
            check(play.status == 0, f"exit status {play.status}")
            rows = read_rows(os.path.join(logs, CSV_NAME))
            check(len(rows) == 1, f"one row expected, found {len(rows)}")
            check_stopped_row(rows[0], 1)
            check(not os.path.exists(fallback), "a row went to the fallback as well")
            # Wine has no Malgun Gothic: the shipped font drew that.
            check(not os.path.exists(malgun), f"{malgun} exists in a fresh prefix")
            check(not os.path.exists(progress), "a game left in level 1 saved a progress file")

        def blocked_by_file():
            shutil.rmtree(logs, ignore_errors=True)
            with open(logs, "w") as blocker:
                blocker.write("not a folder\n")
            try:
                play = Play(desktop, game_path, "blocked_by_file")
                state["blocked"] = play
            finally:
                os.remove(logs)
            check(play.status == 0, f"exit status {play.status}")
            rows = read_rows(fallback)
            check(len(rows) == 1, f"one row expected in {fallback}, found {len(rows)}")
            check_stopped_row(rows[0], 1)

        def read_only():
            if not make_unwritable(game_dir):
                print("      (the folder cannot be made read-only here; checked by file only)")
                return
            try:
                play = Play(desktop, game_path, "read_only")
            finally:
                subprocess.run(["chattr", "-i", game_dir], stderr=subprocess.DEVNULL,
                               check=False)
                os.chmod(game_dir, 0o755)
            check(play.status == 0, f"exit status {play.status}")
            check(not os.path.exists(logs), "the read-only folder took a log folder")
            rows = read_rows(fallback)
            check(len(rows) == 2, f"a second row expected in {fallback}, found {len(rows)}")
            check_stopped_row(rows[1], 1)

        def continued():
            # A game stopped at level 7 by an earlier run: C continues it, O turns the slow
            # messages on, and the record is written over in place.
            os.makedirs(os.path.dirname(progress), exist_ok=True)
            with open(progress, "w", encoding="utf-8") as record:
                record.write('{"players":{"기본":{"level":7,"finished":false}},'
                             '"options":{"slow_messages":false}}\n')
            shutil.rmtree(logs, ignore_errors=True)
            play = Play(desktop, game_path, "continued", os.path.join(shots, "continued.png"),
                        start_key="c", menu_keys=("o",))
            check(play.status == 0, f"exit status {play.status}")
            check(play.menu != state["play"].menu, "the menu shows nothing to continue")
            with open(progress, encoding="utf-8") as record:
                kept = json.load(record)
            check(kept == {"players": {"기본": {"level": 7, "finished": False}},
                           "options": {"slow_messages": True}}, f"progress kept as {kept}")
            leftovers = [name for name in os.listdir(os.path.dirname(progress))
                         if name not in ("dalvo_41_progress.json", "session_logs")]
            check(not leftovers, f"left beside the record: {leftovers}")
            rows = read_rows(os.path.join(logs, CSV_NAME))
            check(len(rows) == 1, f"one row expected, found {len(rows)}")
            check_stopped_row(rows[0], 1)
            os.remove(progress)

        def voice():
            # V asks SAPI for a Korean voice. Wine has none unless one was installed: the menu then
            # says so, the option stays off, and the game plays on.
            if os.path.exists(progress):
                os.remove(progress)
            shutil.rmtree(logs, ignore_errors=True)
            play = Play(desktop, game_path, "voice", os.path.join(shots, "board-voice.png"),
                        menu_keys=("v",))
            check(play.status == 0, f"exit status {play.status}")
            subprocess.run(["convert", os.path.join(desktop.root, "voice", "menu-v.ppm"),
                            os.path.join(shots, "menu-voice.png")], timeout=30, check=True)
            kept = {}
            if os.path.exists(progress):
                with open(progress, encoding="utf-8") as record:
                    kept = json.load(record)
            reading = kept.get("options", {}).get("read_aloud", False)
            print(f"      SAPI {'has' if reading else 'has no'} Korean voice here", flush=True)
            rows = read_rows(os.path.join(logs, CSV_NAME))
            check(len(rows) == 1, f"one row expected, found {len(rows)}")
            check_stopped_row(rows[0], 1)
            if os.path.exists(progress):
                os.remove(progress)

        def report_opened():
            # 인쇄용으로 열기 from the Korean folder: the shell's handler is given the report's
            # plain path; a handler that cannot start leaves the screen saying it was only saved.
            register_html_handler(desktop, NOTEPAD)
            shutil.rmtree(logs, ignore_errors=True)
            work = os.path.join(desktop.root, "report")
            os.makedirs(work)
            process = desktop.start_game(game_path, os.path.join(work, "stdout.txt"))
            try:
                window = poll(desktop.game_window, 30)
                check(window is not None, "no game window within 30 s")
                menu = picture_when(desktop, window, os.path.join(work, "menu.ppm"),
                                    lambda pixels: share(pixels, BACKGROUND) > 0.3, 15)
                check(menu is not None, "the menu was never drawn")
                desktop.press(window, "r")
                records = picture_when(desktop, window, os.path.join(work, "records.ppm"),
                                       lambda pixels: pixels != menu, 10)
                check(records is not None, "R on the menu changed nothing on the screen")
                desktop.press(window, "p")
                report = f"C:\\users\\Public\\{folder_name}\\session_logs\\{REPORT_NAME}"
                pids = poll(lambda: desktop.wine_processes(f"notepad.exe {report}"), 20)
                for pid in pids or []:
                    os.kill(pid, signal.SIGKILL)
                check(pids, f"the report was not opened as {report}")
                opened = picture_when(desktop, window, os.path.join(work, "opened.ppm"),
                                      lambda pixels: pixels != records, 10)
                check(opened is not None, "the screen did not say the report was opened")
                desktop.save_picture(window, os.path.join(shots, "report-opened.png"))
                register_html_handler(desktop, '"C:\\nowhere\\browser.exe" "%1"')
                desktop.press(window, "p")
                saved = picture_when(desktop, window, os.path.join(work, "saved.ppm"),
                                     lambda pixels: pixels != opened, 10)
                check(saved is not None, "a report nothing opened was still said to be opened")
                desktop.save_picture(window, os.path.join(shots, "report-saved.png"))
                check(os.path.isfile(os.path.join(logs, REPORT_NAME)), "no report in the folder")
                desktop.close(window)
                check(process.wait(20) == 0, "the game did not end well")
            finally:
                if process.poll() is None:
                    process.kill()
                    process.wait(10)

        def installer():
            check(setups, f"no installer in {build}")
            shutil.copy(setups[-1], os.path.join(desktop.drive_c, "setup.exe"))
            check(desktop.wine(["C:\\setup.exe", "/S"], 120) == 0, "the installer failed")
            desktop.wait_wine_idle()
            start_menu = os.path.join(programs_menu, TITLE + ".lnk")
            records_entry = os.path.join(programs_menu, RECORDS_TITLE + ".lnk")
            shortcut = os.path.join(desktop.user_dir, "Desktop", TITLE + ".lnk")
            shipped = [os.path.relpath(os.path.join(folder, name), dist)
                       for folder, _, names in os.walk(dist) for name in names]
            check(EXE in shipped, f"{EXE} is not in {dist}")
            for path in [os.path.join(installed, name) for name in shipped] + [
                    start_menu, records_entry, shortcut]:
                check(os.path.isfile(path), f"not installed: {path}")
            for name, source in NOTES.items():
                check(read_bytes(os.path.join(installed, name)) == read_bytes(source),
                      f"the installed {name} is not the repository's")
            play = Play(desktop, f"C:\\users\\{os.path.basename(desktop.user_dir)}\\AppData\\"
                                 f"Local\\Programs\\{TITLE}\\{EXE}", "installed")
            check(play.status == 0, f"exit status of the installed game {play.status}")
            installed_log = os.path.join(installed, "session_logs", CSV_NAME)
            check(len(read_rows(installed_log)) == 1, "the installed game wrote no row")
            uninstaller = f"C:\\users\\{os.path.basename(desktop.user_dir)}\\AppData\\Local\\" \
                          f"Programs\\{TITLE}\\uninstall.exe"
            check(desktop.wine([uninstaller, "/S"], 120) == 0, "the uninstaller failed")
            # The uninstaller goes on in a copy of itself.
            desktop.wait_wine_idle()
            uninstalled = [os.path.join(installed, name) for name in NOTES]
            for path in (os.path.join(installed, EXE), os.path.join(installed, "uninstall.exe"),
                         os.path.join(installed, RECORDS_EXE), os.path.join(installed, "assets"),
                         start_menu, records_entry, shortcut, *uninstalled):
                check(not os.path.exists(path), f"left after uninstalling: {path}")
            check(len(read_rows(installed_log)) == 1, "the session log went with the program")

        def finish_page():
            # The installer as a player meets it: Enter on its components and folder pages, then
            # the finish page once the files are in.
            shutil.copy(setups[-1], os.path.join(desktop.drive_c, "setup.exe"))
            setup = desktop.start_game("C:\\setup.exe", os.path.join(desktop.root, "setup.txt"))
            try:
                window = poll(lambda: desktop.game_window("setup.exe"), 30)
                check(window is not None, "no installer window within 30 s")
                for _ in range(2):
                    desktop.press(window, "Return")
                    time.sleep(1)
                texts = poll(lambda: [t for t in desktop.window_texts("setup.exe", tools)
                                      if "session_logs" in t], 60, 1)
                check(texts, "the installer never showed its finish page")
                page = "\n".join(desktop.window_texts("setup.exe", tools))
                desktop.save_picture(window, os.path.join(shots, "installer-finish.png"))
                for place in (installed_win + "\\session_logs",
                              "%APPDATA%\\dalvo\\dalvo_41\\session_logs",
                              f'"{RECORDS_TITLE}"'):
                    check(place in page, f"the finish page does not name {place}: {page!r}")
                # Its close button is off there: the game's box unticked (Alt+R), then 마침.
                for key in ("alt+r", "Return"):
                    desktop.press(window, key)
                check(poll(lambda: setup.poll() is not None, 20), "the installer did not close")
                check(desktop.game_window() is None, "the game started with its box unticked")
            finally:
                if setup.poll() is None:
                    setup.kill()
                    setup.wait(10)

        def records_entry():
            # The entry's target is run as the Start menu would run it (Wine's start cannot follow
            # a link whose target has a Korean name).
            with open(os.path.join(programs_menu, RECORDS_TITLE + ".lnk"), "rb") as link:
                data = link.read()
            check(RECORDS_EXE.encode() in data or RECORDS_EXE.encode("utf-16-le") in data,
                  f"the entry does not start {RECORDS_EXE}")
            check_gui_program(os.path.join(installed, RECORDS_EXE))
            entry = installed_win + "\\" + RECORDS_EXE
            game_logs = os.path.join(installed, "session_logs")
            run = os.path.join(desktop.root, "records-entry.txt")

            def opened_by_entry(program, path):
                """Runs the entry; the ids of the processes of `program` it started on `path`."""
                process = desktop.start_game(entry, run)
                check(process.wait(30) == 0, f"the entry failed opening {path}")
                pids = poll(lambda: desktop.wine_processes(f"{program} {path}"), 15)
                for pid in pids or []:
                    os.kill(pid, signal.SIGKILL)
                check(pids, f"the entry did not open {path} with {program}")

            # No game played yet: the entry says so, naming where the records will be.
            for folder in (game_logs, user_logs):
                os.rename(folder, folder + ".aside")
            try:
                process = desktop.start_game(entry, run)
                texts = poll(lambda: desktop.window_texts(RECORDS_EXE, tools), 30, 1)
                check(texts, "the entry showed nothing with no records")
                page = "\n".join(texts)
                check("아직 기록이 없습니다." in page and installed_win + "\\session_logs" in page,
                      f"not the no-records message: {page!r}")
                check(not os.path.exists(game_logs) and not os.path.exists(user_logs),
                      "the entry made a folder")
                desktop.close(desktop.game_window(RECORDS_EXE))
                check(process.wait(20) == 0, "the no-records message did not close")
            finally:
                for folder in (game_logs, user_logs):
                    os.rename(folder + ".aside", folder)
            # The installed game wrote its report as its session ended: the default browser (a
            # stand-in for it, that only shows what it was given) opens it, that session in it.
            register_html_handler(desktop, NOTEPAD)
            installed_report = os.path.join(game_logs, REPORT_NAME)
            check(os.path.isfile(installed_report), "the installed game's session left no report")
            with open(installed_report, encoding="utf-8") as report:
                check("<td>멈춤</td>" in report.read(),
                      "the report lacks the installed game's session")
            os.utime(installed_report)
            opened_by_entry("notepad.exe", installed_win + "\\session_logs\\" + REPORT_NAME)
            # With no report anywhere, the folder whose log was written last, in the shell's
            # folder window; the installed game's rows are the newest.
            for folder in (game_logs, user_logs):
                with contextlib.suppress(FileNotFoundError):
                    os.remove(os.path.join(folder, REPORT_NAME))
            os.utime(os.path.join(game_logs, CSV_NAME))
            opened_by_entry("explorer.exe", installed_win + "\\session_logs")
            # A report, here in the user's data folder, is opened the same way.
            with open(os.path.join(user_logs, REPORT_NAME), "w") as report:
                report.write("<!doctype html><title>지난 기록</title>\n")
            opened_by_entry("notepad.exe", f"C:\\users\\{user}\\AppData\\Roaming\\dalvo\\"
                                           f"dalvo_41\\session_logs\\{REPORT_NAME}")
            check(desktop.wine([installed_win + "\\uninstall.exe", "/S"], 120) == 0,
                  "the uninstaller failed")
            desktop.wait_wine_idle()
            check(not os.path.exists(os.path.join(programs_menu, RECORDS_TITLE + ".lnk")),
                  "the records entry stayed after uninstalling")

        def session_end():
            # What Windows sends every window as the user logs off or shuts down: WM_ENDSESSION,
            # after which the process may be ended at once.
            # Replication on, so that its thread runs: it ends before the handler returns.
            shutil.rmtree(logs, ignore_errors=True)
            server = couch()
            write_replication_settings(data_dir, server.url)
            play = Play(desktop, game_path, "session_end",
                        end=lambda window: desktop.wine(["wineboot", "--end-session"], 60))
            check(play.status == 0, f"exit status {play.status}")
            rows = read_rows(os.path.join(logs, CSV_NAME))
            check(len(rows) == 1, f"one row expected, found {len(rows)}")
            check_stopped_row(rows[0], 1)
            with open(os.path.join(data_dir, DEVICE_ID), encoding="utf-8") as device_file:
                session = f"dalvo41:{device_file.read().strip()}:s:{rows[0][2]}"
            check(session in outbox_ids(data_dir) + server.ids("centre"),
                  "the session's row is neither waiting nor in the database")

        case("the executable: static, GUI, manifest, version information, icon",
             lambda: check_executable(os.path.join(dist, EXE)))
        case("the folder and the zip: the programs, the font, the research note, the carers' guide",
             lambda: check_artefacts(build, dist))
        case("the game in a folder with a Korean name: window, banner, keys, exit, session row",
             korean_folder)
        case("its log folder blocked by a file: the row goes to %APPDATA%", blocked_by_file)
        case("its folder read-only: the row goes to %APPDATA%", read_only)
        case("malgun.ttf in the Windows fonts folder is the font before the shipped one",
             system_font)
        case("a game stopped at level 7 continues with C; O's option is written over in %APPDATA%",
             continued)
        case("V on the menu asks SAPI for a Korean voice; without one the menu says so and play "
             "goes on", voice)
        case("the report opened by its plain path from the Korean folder, or said to be saved",
             report_opened)
        case("silent install, shortcuts, the installed game, silent uninstall keeping the logs",
             installer)
        case("the installer's pages: its finish page says where the records are", finish_page)
        case("the Start menu's records entry: no records, the records' folder, the report",
             records_entry)

        def couch():
            """The centre's PouchDB Server, started once, with its database and this PC's user."""
            if "couch" not in state:
                server = PouchServer(stack, os.path.join(desktop.root, "couch"))
                server.add_database("centre", COUCH_USER, COUCH_PASSWORD)
                state["couch"] = server
            return state["couch"]

        def run_probe(folder, seconds):
            """The game's sender run alone over the settings and outbox in the Windows folder
            `folder`; what it said: waiting, stored, retries, error, stop_ms."""
            shutil.copy(os.path.join(tools, PROBE_EXE), desktop.drive_c)
            out = os.path.join(desktop.drive_c, "probe.txt")
            with contextlib.suppress(FileNotFoundError):
                os.remove(out)
            status = desktop.wine(["C:\\" + PROBE_EXE, folder, "C:\\probe.txt", str(seconds)],
                                  seconds + 60)
            said = ""
            with contextlib.suppress(FileNotFoundError):
                with open(out, encoding="utf-8") as written:
                    said = written.read()
            check(status == 0, f"the sender alone failed with {status}, saying {said!r}")
            return dict(line.split("=", 1) for line in said.splitlines())

        def replication_off():
            # Settings naming a server, but turned off: the game never connects, and makes none
            # of the replication's files.
            listener = BadServer(stack, "silent")
            write_replication_settings(data_dir, listener.url, enabled="no")
            shutil.rmtree(logs, ignore_errors=True)
            try:
                play = Play(desktop, game_path, "replication_off")
                check(play.status == 0, f"exit status {play.status}")
                check(len(read_rows(os.path.join(logs, CSV_NAME))) == 1, "no row written")
                check(listener.connections == 0,
                      f"replication off, and the game connected {listener.connections} time(s)")
                made = [name for name in (OUTBOX, DEVICE_ID)
                        if os.path.exists(os.path.join(data_dir, name))]
                check(not made, f"replication off, and the game made {made}")
            finally:
                remove_replication_files(data_dir)

        def replication_sends():
            # A carer's settings with the password in plain text: the first game seals it with
            # DPAPI, and its rows reach the database, from its own run or from the next game's,
            # which reads the password back. The sender alone then sends what waits (rows of its
            # own among them), so that every session of the CSV file is once in the database.
            server = couch()
            write_replication_settings(data_dir, server.url)
            shutil.rmtree(logs, ignore_errors=True)
            try:
                first = Play(desktop, game_path, "replication_first")
                check(first.status == 0, f"exit status {first.status}")
                with open(os.path.join(data_dir, REPLICATION_CONF), encoding="utf-8") as kept:
                    settings = kept.read()
                check(COUCH_PASSWORD not in settings and "password_protected = " in settings,
                      f"the password was not sealed: {settings!r}")
                with open(os.path.join(data_dir, DEVICE_ID), encoding="utf-8") as device_file:
                    device = device_file.read().strip()
                first_row = read_rows(os.path.join(logs, CSV_NAME))[0]
                first_session = f"dalvo41:{device}:s:{first_row[2]}"
                check(first_session in outbox_ids(data_dir) + server.ids("centre"),
                      "the first game's session is neither waiting nor in the database")
                second = Play(desktop, game_path, "replication_second")
                check(second.status == 0, f"exit status {second.status}")
                check(poll(lambda: first_session in server.ids("centre"), 20, 0.5),
                      f"no game sent the first game's session: {server.ids('centre')}")
                with open(os.path.join(data_dir, OUTBOX), "a", encoding="utf-8") as outbox:
                    outbox.write(PROBE_OUTBOX)
                said = run_probe(f"C:\\users\\{user}\\AppData\\Roaming\\dalvo\\dalvo_41", 20)
                check(said["error"] == "" and said["waiting"] == "0" and int(said["stored"]) >= 3,
                      f"the sealed password did not send what waited: {said}")
                check(not outbox_ids(data_dir), "rows still wait after a send without fault")
                ids = server.ids("centre")
                check(len(ids) == len(set(ids)), f"a document twice: {ids}")
                rows = read_rows(os.path.join(logs, CSV_NAME))
                sessions = sorted(i for i in ids if i.startswith(f"dalvo41:{device}:s:"))
                check(len(rows) == 2 and sessions == sorted(
                    f"dalvo41:{device}:s:{row[2]}" for row in rows),
                    f"the sessions sent {sessions} are not the file's {rows}")
                print(f"      {len(ids)} documents in the database, {len(rows)} sessions",
                      flush=True)
            finally:
                remove_replication_files(data_dir)

        def replication_faults():
            # The sender alone against a wrong password and servers that misbehave: a plain
            # status, every row still waiting, and the sender ended at once even mid-request.
            # Then the right password sends them, and sending them again doubles nothing.
            server = couch()
            probe_dir = os.path.join(desktop.drive_c, "probe")
            faults = [
                ("a wrong password", server.url, "wrong", "사용자 이름이나 비밀번호가 맞지 않습니다."),
                ("a silent server", BadServer(stack, "silent").url, COUCH_PASSWORD, ""),
                ("answers of 500", BadServer(stack, "500").url, COUCH_PASSWORD,
                 "서버가 기록을 받지 못했습니다 (응답 500)."),
                ("broken JSON", BadServer(stack, "malformed").url, COUCH_PASSWORD,
                 "서버의 답을 알아볼 수 없습니다."),
                ("a 100 MB answer", BadServer(stack, "flood").url, COUCH_PASSWORD,
                 "서버의 답을 알아볼 수 없습니다."),
                ("a certificate no one trusts", BadServer(stack, "tls", desktop.root).url,
                 COUCH_PASSWORD, "서버의 인증서를 믿을 수 없습니다. 주소와 서버의 인증서를 살펴봐 주세요."),
            ]
            for name, url, password, error in faults:
                shutil.rmtree(probe_dir, ignore_errors=True)
                write_replication_settings(probe_dir, url, password)
                with open(os.path.join(probe_dir, OUTBOX), "w", encoding="utf-8") as outbox:
                    outbox.write(PROBE_OUTBOX)
                said = run_probe("C:\\probe", 3 if name == "a silent server" else 20)
                check(said["error"] == error, f"{name}: the status says {said['error']!r}")
                check(said["waiting"] == "3" and len(outbox_ids(probe_dir)) == 3,
                      f"{name}: rows lost: {said}")
                check(int(said["stop_ms"]) < 2000, f"{name}: the sender took {said} to end")
                print(f"      {name}: {said['error'] or 'still waiting'}; the sender ended in "
                      f"{said['stop_ms']} ms", flush=True)
            for attempt in ("first", "again"):
                with open(os.path.join(probe_dir, OUTBOX), "w", encoding="utf-8") as outbox:
                    outbox.write(PROBE_OUTBOX)
                write_replication_settings(probe_dir, server.url)
                said = run_probe("C:\\probe", 20)
                check(said["error"] == "" and said["stored"] == "3",
                      f"sent {attempt}: {said}")
            probe_ids = [i for i in server.ids("centre") if i.startswith("dalvo41:probe:")]
            check(len(probe_ids) == 3, f"sent twice, held as {probe_ids}")

        case("replication off: no connection, no file of its own", replication_off)
        case("replication to PouchDB Server over WinHTTP, the password sealed by DPAPI",
             replication_sends)
        case("a wrong password and hostile servers: a plain status, nothing lost, nothing doubled",
             replication_faults)

        def laptop():
            laptop_desktop = Desktop(stack, LAPTOP_SCREEN, LAPTOP_WORK_AREA)
            laptop_dir = os.path.join(laptop_desktop.drive_c, "users", "Public", folder_name)
            shutil.copytree(dist, laptop_dir)
            play = Play(laptop_desktop, game_path, "laptop", os.path.join(shots, "laptop.png"))
            check(play.status == 0, f"exit status {play.status}")
            w, h = play.size
            check(w < LAPTOP_FRAME[0] and h < LAPTOP_FRAME[1], f"window size {play.size}")
            check(abs(w * LAPTOP_FRAME[1] - h * LAPTOP_FRAME[0]) < LAPTOP_FRAME[0],
                  f"{play.size} has not the proportions of {LAPTOP_FRAME}")
            x, y, outer_w, outer_h = play.frame
            area_x, area_y, area_w, area_h = LAPTOP_WORK_AREA
            check(x >= area_x and y >= area_y and x + outer_w <= area_x + area_w and
                  y + outer_h <= area_y + area_h,
                  f"the window's frame {play.frame} leaves the work area {LAPTOP_WORK_AREA}")
            # The scaled board still shows its cards and their words.
            cards, text = play.board_shares
            check(cards > 0.4 and text > 0.005, f"no board of cards: {play.board_shares}")
            rows = read_rows(os.path.join(laptop_dir, "session_logs", CSV_NAME))
            check(len(rows) == 1, f"one row expected, found {len(rows)}")
            check_stopped_row(rows[0], 1)

        case("a 1366x768 screen with a 40 px taskbar: a smaller window that fits above it", laptop)

        # Last: the end of the session ends every Wine program.
        case("the end of the Windows session writes the running session's row", session_end)
    signal.alarm(0)
    passed = results.count(True)
    print(f"Board screenshot: {os.path.join(shots, 'board.png')}")
    print(f"Wine tests took {time.monotonic() - started:.0f} s")
    print(f"wine: {passed} passed, {len(results) - passed} failed")
    return 0 if passed == len(results) else 1


if __name__ == "__main__":
    sys.exit(main())
