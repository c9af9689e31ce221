#!/usr/bin/env python3
"""build/wine-run starts Wine processes whose Unix heap can never cover the
page at 0x7ffe0000, where every Windows process holds the shared user data:
Wine must map it there before anything else, and a process whose heap lay on
it ended at once with exit code 1, before a line of its program ran. The
processes are real: a command prompt run through wine-run and one that it
starts itself, each seen from the Linux side (/proc/PID/maps) while it waits
for its next line. A few fresh starts each, since it is where the kernel put
the heap at one start that shows it.

    wine_run_test.py --wine-run build/wine-run [unittest arguments]
"""

import argparse
import os
import select
import subprocess
import sys
import unittest
from pathlib import Path

WINE_RUN = None
SHARED_USER_DATA = 0x7FFE0000
STARTS = 4


def heap_of(process_id):
    """The start and end of a process's heap ([heap] in its maps), if it has one."""
    for line in Path(f"/proc/{process_id}/maps").read_text().splitlines():
        if line.endswith("[heap]"):
            start, end = line.split()[0].split("-")
            return int(start, 16), int(end, 16)
    return None


def wait_for_end_of(process_id, limit_seconds=120):
    """Waits until a process that is not ours has ended (its pidfd becomes
    readable); the limit is reached only by a hang."""
    try:
        handle = os.pidfd_open(process_id)
    except ProcessLookupError:
        return
    try:
        readable, _, _ = select.select([handle], [], [], limit_seconds)
        if not readable:
            raise AssertionError(f"process {process_id} did not end within {limit_seconds} s")
    finally:
        os.close(handle)


def process_whose_command_line_holds(marker):
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            command_line = (entry / "cmdline").read_bytes()
        except OSError:
            continue
        if marker.encode() in command_line:
            return int(entry.name)
    return None


class CommandPrompt:
    """cmd.exe through wine-run, its input and output piped: a line sent is
    run, and the echo of a marker says it has been."""

    def __init__(self):
        self.process = subprocess.Popen([str(WINE_RUN), "cmd"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT)

    def send(self, line):
        self.process.stdin.write(f"{line}\r\n".encode())
        self.process.stdin.flush()

    def run(self, line, marker):
        self.send(line)
        seen = b""
        while marker.encode() not in seen:
            chunk = self.process.stdout.readline()
            if not chunk:
                raise AssertionError(f"cmd ended before it echoed {marker}; it wrote {seen!r}")
            seen += chunk

    def end(self):
        self.process.stdin.close()
        self.process.stdout.read()
        return self.process.wait()


class WineRun(unittest.TestCase):
    def assert_heap_below_the_shared_user_data(self, process_id, who):
        heap = heap_of(process_id)
        self.assertIsNotNone(heap, f"{who} (process {process_id}) has no heap in its maps")
        start, end = heap
        self.assertLessEqual(end, SHARED_USER_DATA,
                             f"the heap of {who} lies at {start:#x}-{end:#x}, where it may cover the shared user "
                             f"data at {SHARED_USER_DATA:#x}")

    def test_no_wine_process_has_its_heap_where_the_shared_user_data_goes(self):
        for start in range(STARTS):
            with self.subTest(start=start):
                prompt = CommandPrompt()
                try:
                    prompt.run("echo zelk-prompt-ready", "zelk-prompt-ready")
                    self.assert_heap_below_the_shared_user_data(prompt.process.pid, "the command prompt")
                    # A program that a Wine process starts is spawned by Wine
                    # itself; it waits for input as its parent does.
                    marker = f"zelk-child-{os.getpid()}-{start}"
                    prompt.run(f"cmd /k echo {marker}", marker)
                    child = process_whose_command_line_holds(marker)
                    self.assertIsNotNone(child, "the command prompt's child is not among the processes")
                    self.assert_heap_below_the_shared_user_data(child, "the program the command prompt started")
                    # The child ends (its input is the prompt's, so the
                    # prompt's next line waits until it has), then the prompt
                    # answers again.
                    prompt.send("exit")
                    wait_for_end_of(child)
                    prompt.run(f"echo zelk-prompt-back-{start}", f"zelk-prompt-back-{start}")
                finally:
                    self.assertEqual(prompt.end(), 0)


def main():
    global WINE_RUN
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--wine-run", type=Path, required=True)
    arguments, rest = parser.parse_known_args()
    WINE_RUN = arguments.wine_run.resolve()
    unittest.main(argv=[sys.argv[0], *rest])


if __name__ == "__main__":
    main()
