#!/usr/bin/env python3
"""third_party_notices.py on a small build of its own: a build.ninja, a
ninja dependency log and a linker map written here, with headers, archives
and data of real Debian packages of this machine, and dependency cache
entries made here. It shows which files the notices follow (a member the
link pulled, the headers of a linked object, data an object embeds) and
which they leave (an archive that gave nothing, an object the link did not
pull, a program the build runs), and that a file of no package stops them.

    third_party_notices_test.py [unittest arguments]
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parent.parent / "third_party_notices.py"

# Files of Debian packages that tools/setup installs.
WINDOWS_HEADER = "/usr/share/mingw-w64/include/windows.h"                        # mingw-w64-common
IMPORT_LIBRARY = "/usr/x86_64-w64-mingw32/lib/libws2_32.a"                       # mingw-w64-x86-64-dev
ROOT_CERTIFICATE = "/usr/share/ca-certificates/mozilla/ISRG_Root_X1.crt"          # ca-certificates
UNUSED_ARCHIVE = "/usr/lib/x86_64-linux-gnu/libbenchmark_main.a"                 # libbenchmark-dev
UNPULLED_HEADER = "/usr/include/gtest/gtest.h"                                   # libgtest-dev
TOOL_HEADER = "/usr/include/benchmark/benchmark.h"                               # libbenchmark-dev


def dependency_log(records):
    """A ninja dependency log (version 4): output -> inputs."""
    ids, out = {}, bytearray(b"# ninjadeps\n" + struct.pack("<I", 4))

    def path_id(name):
        if name not in ids:
            raw = name.encode()
            raw += b"\0" * (-len(raw) % 4)
            out.extend(struct.pack("<I", len(raw) + 4) + raw + struct.pack("<I", ~len(ids) & 0xFFFFFFFF))
            ids[name] = len(ids)
        return ids[name]

    for output, inputs in records.items():
        numbers = [path_id(output)] + [path_id(item) for item in inputs]
        body = struct.pack("<III", numbers[0], 1, 0) + struct.pack(f"<{len(numbers) - 1}I", *numbers[1:])
        out.extend(struct.pack("<I", len(body) | 0x80000000) + body)
    # A record the compiler's edge was still writing when the log was read.
    out.extend(struct.pack("<I", 64 | 0x80000000) + b"\0" * 10)
    return bytes(out)


class Fixture:
    def __init__(self, folder):
        self.folder = folder
        self.source = folder / "checkout"
        self.build = self.source / "build"
        self.cache = folder / "cache"
        self.build.mkdir(parents=True)
        self.deps_roots = []
        self.extra_deps = []

    def cache_entry(self, name, packages, files=()):
        """A dependency cache entry that records `packages` as its origin;
        files: (path inside the entry, bytes)."""
        root = self.cache / name / "1.0-0123456789ab"
        (root / "debian-origin").mkdir(parents=True)
        lines = []
        for kind, package, version, copyright_text in packages:
            lines.append(f"{kind} {package} {version}")
            (root / "debian-origin" / f"{package}.copyright").write_text(copyright_text)
        (root / "debian-origin" / "packages").write_text("\n".join(lines) + "\n")
        for path, content in files:
            (root / path).parent.mkdir(parents=True, exist_ok=True)
            (root / path).write_bytes(content)
        self.deps_roots.append(root)
        return root

    def run(self, main_headers):
        source = self.source
        (self.build / "build.ninja").write_text(f"""
rule CXX_COMPILER__product_Release
  command = compile
build bin/product.exe: CXX_EXECUTABLE_LINKER__product_Release main.obj | libours.a
build main.obj: CXX_COMPILER__product_Release {source}/main.cpp | embedded/roots.pem
build libours.a: CXX_STATIC_LIBRARY_LINKER__ours_Release CMakeFiles/ours.dir/used.cpp.obj CMakeFiles/ours.dir/$
    unused.cpp.obj
build CMakeFiles/ours.dir/used.cpp.obj: CXX_COMPILER__ours_Release {source}/used.cpp
build CMakeFiles/ours.dir/unused.cpp.obj: CXX_COMPILER__ours_Release {source}/unused.cpp
build embedded/roots.pem: CUSTOM_COMMAND bin/tool.exe {ROOT_CERTIFICATE} {source}/roots.cmake
build bin/tool.exe: CXX_EXECUTABLE_LINKER__tool_Release tool.obj
build tool.obj: CXX_COMPILER__tool_Release {source}/tool.cpp
""")
        (self.build / ".ninja_deps").write_bytes(dependency_log({
            "main.obj": [f"{source}/main.cpp", *main_headers],
            "CMakeFiles/ours.dir/used.cpp.obj": [f"{source}/used.cpp", *self.extra_deps],
            "CMakeFiles/ours.dir/unused.cpp.obj": [f"{source}/unused.cpp", UNPULLED_HEADER],
            "tool.obj": [f"{source}/tool.cpp", TOOL_HEADER],
        }))
        link_map = self.build / "product.map"
        link_map.write_text(f"""Archive member included to satisfy reference by file (symbol)

libours.a(used.cpp.obj)       main.obj (used)
{IMPORT_LIBRARY}(dyhs00012.o)
                              main.obj (__imp_WSAStartup)

Discarded input sections

Linker script and memory map

LOAD main.obj
LOAD libours.a
LOAD {UNUSED_ARCHIVE}
LOAD {IMPORT_LIBRARY}
""")
        deps_file = self.build / "zelk-deps.cmake"
        deps_file.write_text("".join(f'set(ZELK_ENTRY{index}_ROOT "{root}")\n'
                                     for index, root in enumerate(self.deps_roots)))
        notices, inventory = self.build / "NOTICES.txt", self.build / "inventory.json"
        result = subprocess.run([sys.executable, str(SCRIPT), "--build-dir", str(self.build), "--source-dir",
                                 str(self.source), "--deps-file", str(deps_file),
                                 "--product", f"{self.build}/bin/product.exe={link_map}", "--version", "9.8.7",
                                 "--notices", str(notices), "--inventory", str(inventory)],
                                capture_output=True, text=True)
        text = notices.read_bytes().decode() if notices.exists() else ""
        return result, text


class Walk(unittest.TestCase):
    def setUp(self):
        self.holder = tempfile.TemporaryDirectory()
        self.fixture = Fixture(Path(self.holder.name))

    def tearDown(self):
        self.holder.cleanup()

    def test_names_what_the_link_pulled_in_and_nothing_else(self):
        entry = self.fixture.cache_entry("widgets", [("source", "widgets", "2.5-1", "Widgets are free.\n")],
                                         [("include/widgets.h", b"// widgets\n")])
        self.fixture.extra_deps = [str(entry / "include/widgets.h")]
        result, text = self.fixture.run([WINDOWS_HEADER])
        self.assertEqual(result.returncode, 0, result.stderr)
        sections = [line for line in text.split("\r\n") if line.startswith("   Debian ")]
        names = sorted(line.split()[-2] for line in sections)
        # The header of the object linked whole, the import library a member
        # came from, the data the object embeds, the header of the pulled
        # archive member (from the cache entry, as its source package).
        self.assertEqual(names, ["ca-certificates", "mingw-w64-common", "mingw-w64-x86-64-dev", "widgets"])
        self.assertIn("   Debian source package widgets 2.5-1", sections)
        self.assertIn("\r\nWidgets are free.\r\n", text)
        self.assertTrue(text.startswith("Third-party notices for Zelk 9.8.7\r\n"))
        self.assertNotIn("\n", text.replace("\r\n", ""))

    def test_an_entry_of_several_packages_names_the_one_that_ships_the_file(self):
        with open("/usr/share/doc/libbenchmark-dev/copyright") as first, \
                open("/usr/share/doc/libgtest-dev/copyright") as second:
            packages = [("binary", "libgtest-dev", "1", second.read()), ("binary", "libbenchmark-dev", "2", first.read())]
        entry = self.fixture.cache_entry("headers", packages,
                                         [("include/benchmark/benchmark.h", Path(TOOL_HEADER).read_bytes())])
        self.fixture.extra_deps = [str(entry / "include/benchmark/benchmark.h")]
        result, text = self.fixture.run([])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("   Debian package libbenchmark-dev 2\r\n", text)
        self.assertNotIn("libgtest-dev", text)

    def test_a_file_of_no_package_stops_the_notices(self):
        stray = self.fixture.folder / "elsewhere" / "stray.h"
        stray.parent.mkdir()
        stray.write_text("// copied from who knows where\n")
        result, text = self.fixture.run([WINDOWS_HEADER, str(stray)])
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("no Debian package owns what went into the products", result.stderr)
        self.assertIn(str(stray), result.stderr)
        self.assertFalse((self.fixture.build / "NOTICES.txt").exists())


if __name__ == "__main__":
    unittest.main()
