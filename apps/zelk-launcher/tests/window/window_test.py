#!/usr/bin/env python3
"""The real zelk-launcher.exe, started with no arguments on a fake PC under
Wine and Xvfb, seen the way a user sees it: through screenshots of the X
display. Run natively by ctest, one case per call:

    window_test.py CASE --launcher EXE --wine-run SCRIPT --shots FOLDER

Wine takes LOCALAPPDATA and APPDATA from its own registry for a process
started from Linux, so the launcher is started by a batch file through cmd,
which hands the fake PC's folders down as a Windows parent would.
"""
import argparse
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SKIPPED = 77

ACCENT = (255, 46, 147)
OK_GREEN = (93, 255, 156)
CLIENT_WIDTH, CLIENT_HEIGHT = 980, 640


def fail(message):
    print("FAILED: " + message)
    sys.exit(1)


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


# --- the scene's colours, as the window paints them -------------------------

def sky_colour(s):
    if s < 0.45:
        u = min(max(s / 0.45, 0), 1)
        c = (18 + 43 * u, 3 + 7 * u, 36 + 56 * u)
    elif s < 0.8:
        u = min(max((s - 0.45) / 0.35, 0), 1)
        c = (61 + 102 * u, 10 + 15 * u, 92 - u)
    else:
        u = min(max((s - 0.8) / 0.2, 0), 1)
        c = (163 + 92 * u, 25 + 97 * u, 91 - 2 * u)
    return tuple(min(max(round(v), 0), 255) for v in c)


def sky_pixel(y, height=CLIENT_HEIGHT):
    """The sky at pixel row y: the band gradients, later bands on top."""
    sky_height = 0.7 * height
    centre = y + 0.5
    colour = None
    for i in range(24):
        top = sky_height * i / 24
        bottom = sky_height * (i + 1) / 24 + 0.5
        if top <= centre < bottom:
            f = (centre - top) / (bottom - top)
            a, b = sky_colour(i / 24), sky_colour((i + 1) / 24)
            colour = tuple(a[k] + (b[k] - a[k]) * f for k in range(3))
    return colour


def star_centres(width=CLIENT_WIDTH, height=CLIENT_HEIGHT):
    state = 0x9E3779B9
    mask = 0xFFFFFFFF

    def draw():
        nonlocal state
        state ^= (state << 13) & mask
        state ^= state >> 17
        state ^= (state << 5) & mask
        return state / 2 ** 32

    centres = []
    for _ in range(70):
        a, b, _c = draw(), draw(), draw()
        centres.append((a * width, b * 0.42 * 0.7 * height))
    return centres


def clear_of_stars(x, y):
    return all(math.hypot(x + 0.5 - sx, y + 0.5 - sy) > 3 for sx, sy in star_centres())


# --- the X display ----------------------------------------------------------

class Screen:
    def __init__(self, ppm):
        match = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", ppm)
        self.width, self.height = int(match.group(1)), int(match.group(2))
        self.pixels = ppm[match.end():]

    def at(self, x, y):
        offset = (y * self.width + x) * 3
        return tuple(self.pixels[offset:offset + 3])


def take_screenshot(path):
    subprocess.run(["import", "-window", "root", path], check=True, timeout=60)
    ppm = subprocess.run(["convert", path, "ppm:-"], check=True, capture_output=True, timeout=60).stdout
    return Screen(ppm)


def launcher_windows():
    """(id, x, y, width, height) of every top-level "Zelk Launcher" window."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True, timeout=30).stdout
    found = []
    for line in tree.splitlines():
        match = re.match(r'\s*(0x[0-9a-f]+) "Zelk Launcher": \(.*\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)',
                         line)
        if match:
            ident, w, h, x, y = match.groups()
            found.append((ident, int(x), int(y), int(w), int(h)))
    return found


def distance(a, b):
    return max(abs(a[k] - b[k]) for k in range(3))


# --- the fake PC and the launcher on it ------------------------------------

class FakePC:
    """A launcher folder with three runner programs and the game beside it,
    and empty local and roaming application data folders."""

    def __init__(self, launcher):
        self.root = tempfile.mkdtemp(prefix="zelk-window-")
        self.games = os.path.join(self.root, "Games")
        self.local = os.path.join(self.root, "Users", "player", "AppData", "Local")
        self.roaming = os.path.join(self.root, "Users", "player", "AppData", "Roaming")
        for folder in (self.games, self.local, self.roaming):
            os.makedirs(folder)
        self.launcher = os.path.join(self.games, "zelk-launcher.exe")
        shutil.copy(launcher, self.launcher)
        # A LarpCity larp.exe: big enough to be read, with the no-mods switch.
        self.write_program("larp.exe", b"LARP_NO_MODS")
        self.write_program("vodka.exe", b"")
        self.write_program("Foxhound.exe", b"")
        self.write_program("game_scarlett_master.exe", b"")

    def write_program(self, name, marker, size=70000):
        with open(os.path.join(self.games, name), "wb") as file:
            file.write(b"MZ" + marker + b"\0" * (size - 2 - len(marker)))

    @property
    def settings_file(self):
        return os.path.join(self.local, "ZelkLauncher", "settings.json")

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


class LauncherRun:
    """The launcher started through cmd with the fake PC's environment."""

    def __init__(self, wine_run, pc, local_app_data=None, press=None):
        lines = ["@echo off",
                 'set "LOCALAPPDATA={}"'.format(local_app_data or windows_path(pc.local)),
                 'set "APPDATA={}"'.format(windows_path(pc.roaming)),
                 'set "ZELK_LAUNCHER_TEST_PRESS="',
                 'set "LARP_EXE="', 'set "LARP_GAME_DIR="', 'set "LARP_MODS="', 'set "LARP_MODS_DIR="']
        if press is not None:
            lines.append('set "ZELK_LAUNCHER_TEST_PRESS={}"'.format(press))
        lines += ['"{}"'.format(windows_path(pc.launcher)), "exit /b %ERRORLEVEL%"]
        batch = os.path.join(pc.root, "start.bat")
        with open(batch, "w", newline="\r\n") as file:
            file.write("\n".join(lines) + "\n")
        self.process = subprocess.Popen([wine_run, "cmd", "/c", windows_path(batch)], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)

    def wait(self, seconds):
        try:
            return self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            return None

    def stop(self):
        """Ends this run's processes (cmd and the launcher it started), by id."""
        if self.process.poll() is None:
            os.killpg(self.process.pid, 9)
            self.process.wait()


def wait_for_window(run, seconds=90):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        windows = launcher_windows()
        if windows:
            return windows[0]
        if run.process.poll() is not None:
            output = run.process.stdout.read().decode(errors="replace")
            fail("the launcher ended with exit code {} before its window opened: {}".format(run.process.returncode,
                                                                                            output))
        time.sleep(0.5)
    fail("no \"Zelk Launcher\" window within {} s".format(seconds))


def chosen_row_border(screen, window):
    """The vertical runs of accent pixels down the card content's left edge."""
    _, wx, wy, _, _ = window
    runs, length = [], 0
    for y in range(130, 400):
        if any(distance(screen.at(wx + x, wy + y), ACCENT) <= 40 for x in (46, 47)):
            length += 1
        elif length:
            runs.append(length)
            length = 0
    return runs


def wait_for_list(run, window, shot, seconds=60):
    """Screenshots until the scan has chosen a row."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        screen = take_screenshot(shot)
        if any(run_length >= 25 for run_length in chosen_row_border(screen, window)):
            return screen
        if run.process.poll() is not None:
            fail("the launcher ended with exit code {} while scanning".format(run.process.returncode))
        time.sleep(1)
    fail("no runner row was chosen within {} s; see {}".format(seconds, shot))


# --- the cases --------------------------------------------------------------

def check_scene(screen, window, shot):
    _, wx, wy, width, height = window
    if (width, height) != (CLIENT_WIDTH, CLIENT_HEIGHT):
        fail("the window is {}x{} inside, not 980x640".format(width, height))

    def pixel(x, y):
        return screen.at(wx + x, wy + y)

    # Sky bands: above the card, away from the title and the stars, and down
    # the strip left of the card to the horizon.
    samples = [(x, y) for x, y in [(400, 8), (420, 40), (440, 75), (6, 200), (6, 320), (6, 420), (6, 444)]]
    for x, y in samples:
        while not clear_of_stars(x, y):
            x += 7
        expected = sky_pixel(y)
        if distance(pixel(x, y), expected) > 3:
            fail("the sky at ({}, {}) is {}, expected about {}; see {}".format(x, y, pixel(x, y), expected, shot))
    if distance(pixel(6, 448), ACCENT) > 8:
        fail("the horizon line at (6, 448) is {}, not the accent; see {}".format(pixel(6, 448), shot))

    # The card: its translucent fill over the sky, in the empty space
    # between the status panel and the message box.
    card_straight, card_alpha = (10, 2, 26), 226 / 255
    for x, y in [(300, 405), (450, 420)]:
        behind = sky_pixel(y)
        expected = tuple(card_straight[k] * card_alpha + behind[k] * (1 - card_alpha) for k in range(3))
        if distance(pixel(x, y), expected) > 4:
            fail("the card at ({}, {}) is {}, expected about {}; see {}".format(x, y, pixel(x, y), expected, shot))

    # Exactly one row, the chosen one, carries the accent border.
    runs = [length for length in chosen_row_border(screen, window) if length >= 20]
    if len(runs) != 1:
        fail("expected one accent-bordered row, found border runs {}; see {}".format(runs, shot))

    # Three READY tags in ok green, one per runner.
    green = sum(1 for y in range(140, 330) for x in range(300, 580) if distance(pixel(x, y), OK_GREEN) <= 30)
    if green < 60:
        fail("only {} pixels of the READY tags' green; see {}".format(green, shot))

    # PLAY is enabled: its body below the sheen is the accent moved 35 %
    # towards deep pink.
    play_body = pixel(60, 640 - 28 - 18 - 58 + 42)
    if distance(play_body, (228, 36, 133)) > 6:
        fail("the PLAY button's body is {}, not (228, 36, 133); see {}".format(play_body, shot))


def case_opens(args, pc):
    run = LauncherRun(args.wine_run, pc)
    try:
        shot = os.path.join(args.shots, "opens-with-three-runners.png")
        window = wait_for_window(run)
        screen = wait_for_list(run, window, shot)
        check_scene(screen, window, shot)
        if os.path.exists(pc.settings_file):
            fail("the window wrote its settings file without any action")
        print("checked the scene, card, chosen row, READY tags and PLAY in " + shot)
    finally:
        run.stop()


def case_press_other_case(args, pc):
    run = LauncherRun(args.wine_run, pc, press="Play")
    try:
        shot = os.path.join(args.shots, "press-Play-does-nothing.png")
        window = wait_for_window(run)
        wait_for_list(run, window, shot)
        time.sleep(8)
        take_screenshot(shot)
        if os.path.exists(pc.settings_file):
            fail("ZELK_LAUNCHER_TEST_PRESS=Play started an action: the settings file was written")
        if run.process.poll() is not None:
            fail("the window closed by itself")
        print("nothing pressed; see " + shot)
    finally:
        run.stop()


def case_press_play(args, pc):
    runner_stand_in = os.path.join(args.stand_ins, "larp-runner.exe") if args.stand_ins else ""
    end_to_end = bool(runner_stand_in) and os.path.exists(runner_stand_in)
    if end_to_end:
        shutil.copy(runner_stand_in, os.path.join(pc.games, "larp.exe"))
    run = LauncherRun(args.wine_run, pc, press="play")
    try:
        shot = os.path.join(args.shots, "press-play.png")
        window = wait_for_window(run)
        wait_for_list(run, window, shot)
        # PLAY saves the choice before its worker starts.
        deadline = time.monotonic() + 30
        while not os.path.exists(pc.settings_file) and time.monotonic() < deadline:
            time.sleep(0.5)
        if not os.path.exists(pc.settings_file):
            fail("ZELK_LAUNCHER_TEST_PRESS=play did not start PLAY: no settings file was written")
        with open(pc.settings_file, encoding="utf-8") as file:
            saved = file.read()
        if "larp.exe" not in saved:
            fail("PLAY saved a choice without the chosen runner: " + saved)
        time.sleep(3)
        take_screenshot(shot)
        if not end_to_end:
            print("PLAY started and saved the choice; the game start needs the runner stand-in and "
                  "install_and_launch, which this build does not have yet (see " + shot + ")")
            return SKIPPED
        # The runner stand-in records its start; the window closes about 6 s
        # after the success message.
        exit_code = run.wait(60)
        if exit_code is None:
            fail("the window did not close by itself after PLAY; see " + shot)
        if exit_code != 0:
            fail("the launcher ended with exit code {} after PLAY".format(exit_code))
        print("PLAY started the runner and the window closed by itself")
        return 0
    finally:
        run.stop()


def case_relative_local_app_data(args, pc):
    run = LauncherRun(args.wine_run, pc, local_app_data="Users\\player\\AppData\\Local")
    try:
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and run.process.poll() is None:
            if launcher_windows():
                fail("a window opened although LOCALAPPDATA is relative")
            time.sleep(0.2)
        if run.process.poll() is None:
            fail("the launcher did not end within 60 s")
        if run.process.returncode != 1:
            fail("exit code {}, not 1".format(run.process.returncode))
        output = run.process.stdout.read().decode(errors="replace")
        if output.strip():
            fail("the launcher printed something: " + output)
        print("exit code 1, no window, nothing printed")
    finally:
        run.stop()


CASES = {
    "opens-with-three-runners": case_opens,
    "press-Play-does-nothing": case_press_other_case,
    "press-play-runs-play": case_press_play,
    "relative-local-app-data": case_relative_local_app_data,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--shots", required=True)
    parser.add_argument("--stand-ins", default="")
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        fail("no X display: run the window tests through tools/test")
    os.makedirs(args.shots, exist_ok=True)
    pc = FakePC(args.launcher)
    try:
        return CASES[args.case](args, pc) or 0
    finally:
        pc.remove()


if __name__ == "__main__":
    sys.exit(main())
