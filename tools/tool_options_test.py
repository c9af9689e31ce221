#!/usr/bin/env python3
"""Every tool in tools/ (and tools/lib/) answers --help with its usage and
refuses an option it does not know, before it sets up, builds or runs
anything: with its build and dependency folders pointed at folders that do
not exist, neither may appear. A new tool is found by listing the folder.

    tool_options_test.py [unittest arguments]
"""

import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

TOOLS = Path(__file__).resolve().parent


def tools():
    """Every program in tools/ and tools/lib/ but the tests."""
    found = []
    for folder in (TOOLS, TOOLS / "lib"):
        for path in sorted(folder.iterdir()):
            if path.is_file() and os.access(path, os.X_OK) and "_test." not in path.name:
                found.append(path)
    return found


class ToolOptions(unittest.TestCase):
    def setUp(self):
        self.holder = tempfile.TemporaryDirectory()
        folder = Path(self.holder.name)
        self.untouched = [folder / "build", folder / "deps-cache", folder / "dist"]
        self.environment = dict(os.environ, ZELK_BUILD_DIR=str(self.untouched[0]),
                                ZELK_DEPS_CACHE=str(self.untouched[1]), ZELK_DIST_DIR=str(self.untouched[2]))

    def tearDown(self):
        self.holder.cleanup()

    def run_tool(self, tool, *arguments):
        result = subprocess.run([str(tool), *arguments], capture_output=True, text=True, env=self.environment,
                                stdin=subprocess.DEVNULL, timeout=120)
        for folder in self.untouched:
            self.assertFalse(folder.exists(), f"{tool.name} {' '.join(arguments)} made {folder}")
        return result

    def test_the_tools_are_found(self):
        names = {tool.name for tool in tools()}
        for name in ("build", "setup", "test", "fuzz", "demo", "package", "publish-release", "check-reproducible",
                     "make-release-key", "sign-update", "native-checks", "sign-product", "overlay-try"):
            self.assertIn(name, names)

    def test_help_prints_the_usage_and_does_nothing_else(self):
        for tool in tools():
            name = tool.relative_to(TOOLS.parent)
            for option in ("--help", "-h"):
                with self.subTest(tool=str(name), option=option):
                    result = self.run_tool(tool, option)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertTrue(result.stdout.startswith(f"usage: {name}"), result.stdout)
                    self.assertEqual(result.stderr, "")

    def test_an_unknown_option_is_refused_with_the_usage(self):
        for tool in tools():
            name = tool.relative_to(TOOLS.parent)
            with self.subTest(tool=str(name)):
                result = self.run_tool(tool, "--no-such-option")
                self.assertEqual(result.returncode, 2, result.stdout + result.stderr)
                self.assertIn("unknown option --no-such-option", result.stderr)
                self.assertIn(f"usage: {name}", result.stderr)
                self.assertEqual(result.stdout, "")

    def test_arguments_that_the_tools_pass_on_are_checked_first(self):
        # tools/test hands its options to ctest, which would ignore one it does
        # not know and run every test; tools/build and tools/package hand
        # theirs to CMake, which takes only settings.
        cases = [
            ("test", ["--gtest_filter=Zip.*"], "unknown option --gtest_filter=Zip.*"),
            ("test", ["-R"], "-R needs a value"),
            ("test", ["CommandLine"], "unexpected argument CommandLine (a test name is chosen with -R CommandLine)"),
            ("test", ["-R", "Zip", "-j", "4", "--bogus"], "unknown option --bogus"),
            ("build", ["-DZELK_RELEASE_ACCOUNT=zelk-mod", "--fresh"], "unknown option --fresh"),
            ("package", ["ZELK_RELEASE_KEY=00"], "CMake settings are written -DNAME=VALUE"),
            ("fuzz", ["command_line", "soon"], "MINUTES must be a whole number, not soon"),
            ("fuzz", ["--list", "command_line"], "--list takes nothing after it"),
            ("check-reproducible", ["--keep", "--keep"], "--keep takes nothing after it"),
            ("publish-release", ["8", "zelk.dll", "key.pem"], "four arguments, please"),
            ("overlay-try", [], "PROGRAM.exe is needed"),
        ]
        for tool, arguments, message in cases:
            with self.subTest(tool=tool, arguments=arguments):
                result = self.run_tool(TOOLS / tool, *arguments)
                self.assertEqual(result.returncode, 2, result.stdout + result.stderr)
                self.assertIn(message, result.stderr)


if __name__ == "__main__":
    unittest.main()
