#!/usr/bin/env python3
"""The launcher's window on a display scaled to 150 %: a Wine prefix of its
own set to 144 DPI (which the build's prefix, shared by every test, must
not be), the real launcher started in it with no options, and the window
read from the X display that tools/test runs. Per-monitor DPI aware by its
manifest, the launcher is not stretched by the system: it must open at 1.5
times its size and draw its card 1.5 times as far from the edge.

    scaled_display_test.py --wine-run build/wine-run --launcher build/bin/zelk-launcher.exe
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import time
from pathlib import Path

SCALE = 1.5
# The window's inner size and the card's left edge at 96 DPI
# (native_window.cpp, gui/layout/card_layout).
INNER_SIZE = (980, 640)
CARD_LEFT = 28
ACCENT = (255, 46, 147)


def window_geometry():
    """(width, height, left, top) of the launcher's window on the display,
    if it is shown."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    match = re.search(r'^\s*0x[0-9a-f]+ "Zelk Launcher": \("zelk-launcher.exe".*?(\d+)x(\d+)\+-?\d+\+-?\d+'
                      r'\s+\+(-?\d+)\+(-?\d+)', tree, re.MULTILINE)
    return tuple(int(group) for group in match.groups()) if match else None


def pixel(x, y):
    """One pixel of the display, from a screenshot in PPM form."""
    shot = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], capture_output=True,
                          check=True).stdout
    fields = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", shot)
    width = int(fields.group(1))
    offset = fields.end() + 3 * (y * width + x)
    return tuple(shot[offset:offset + 3])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--launcher", required=True)
    arguments = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        print("no X display: tools/test starts one")
        return 1

    with tempfile.TemporaryDirectory() as folder:
        prefix = Path(folder) / "prefix"
        environment = dict(os.environ, ZELK_WINE_PREFIX=str(prefix))
        wine_environment = dict(os.environ, WINEPREFIX=str(prefix))
        subprocess.run([arguments.wine_run, "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t",
                        "REG_DWORD", "/d", str(int(96 * SCALE)), "/f"], env=environment, check=True,
                       capture_output=True)
        launcher = subprocess.Popen([arguments.wine_run, arguments.launcher], env=environment,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + 180
            shown = None
            while shown is None and time.monotonic() < deadline:
                time.sleep(1)
                shown = window_geometry()
            if shown is None:
                print("the launcher's window did not open within three minutes")
                return 1
            width, height, left, top = shown
            expected = (round(INNER_SIZE[0] * SCALE), round(INNER_SIZE[1] * SCALE))
            if (width, height) != expected:
                print(f"the window is {width} x {height}, not {expected[0]} x {expected[1]}")
                return 1
            # The card's outline, 1.5 px inside its left edge at 96 DPI, lies
            # 1.5 times as far in; the window draws a frame a few times
            # a second, so the first shots may still be of the scan.
            x, y = round((CARD_LEFT + 0.75) * SCALE), round(400 * SCALE)
            colour = None
            for _ in range(20):
                colour = pixel(left + x, top + y)
                if all(abs(channel - wanted) <= 24 for channel, wanted in zip(colour, ACCENT)):
                    print(f"the window opened at {width} x {height} with its card outline at x = {x}")
                    return 0
                time.sleep(0.5)
            print(f"at ({x}, {y}) the window shows {colour}, not the card's outline {ACCENT}")
            return 1
        finally:
            subprocess.run(["wineserver", "-k"], env=wine_environment, capture_output=True)
            launcher.wait(timeout=60)


if __name__ == "__main__":
    sys.exit(main())
