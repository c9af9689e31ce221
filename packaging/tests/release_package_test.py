#!/usr/bin/env python3
"""The release package as the build made it (build/package, build/bin):

- the zip: its entries, their order and times, and that the same files
  give the same bytes elsewhere and later;
- the products: no path of this checkout, build or dependency cache and no
  machine name inside, a PE header without a time, no symbol table;
- the notices against what the products' links really used, with Debian's
  copyright texts of exactly those package versions.

    release_package_test.py --build-dir DIR --source-dir DIR [unittest arguments]
"""

import argparse
import io
import json
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile
from pathlib import Path

BUILD = SOURCE = None
PRODUCTS = ("zelk-launcher.exe", "zelk_host.dll")
ZIP_ENTRIES = ["README.txt", "THIRD-PARTY-NOTICES.txt", "launcher.bat", "zelk-launcher.exe"]


def package():
    return BUILD / "package"


def release_zip():
    return package() / "Zelk-Windows-Launcher.zip"


def cache_roots():
    text = (BUILD / "zelk-deps.cmake").read_text()
    return [Path(os.path.realpath(path)) for path in re.findall(r'^set\(ZELK_\w+_ROOT "(.*)"\)$', text, re.MULTILINE)]


class Zip(unittest.TestCase):
    def test_entries_are_sorted_with_one_fixed_time_and_no_local_attributes(self):
        with zipfile.ZipFile(release_zip()) as archive:
            entries = archive.infolist()
        self.assertEqual([entry.filename for entry in entries], ZIP_ENTRIES)
        self.assertEqual(len({entry.date_time for entry in entries}), 1)
        for entry in entries:
            self.assertEqual(entry.compress_type, zipfile.ZIP_DEFLATED, entry.filename)
            # MS-DOS and Windows, the archive attribute alone, no extra fields.
            self.assertEqual((entry.create_system, entry.external_attr, entry.extra), (0, 0x20, b""), entry.filename)
        committed = subprocess.run(["git", "-C", str(SOURCE), "log", "-1", "--format=%ct"], capture_output=True,
                                   text=True)
        if committed.returncode == 0 and not os.environ.get("SOURCE_DATE_EPOCH"):
            seconds = int(committed.stdout) // 2 * 2
            self.assertEqual(entries[0].date_time, time.gmtime(seconds)[:6], "not the time of the last commit")

    def test_holds_the_built_files_byte_for_byte(self):
        sources = {
            "zelk-launcher.exe": BUILD / "bin" / "zelk-launcher.exe",
            "launcher.bat": BUILD / "bin" / "launcher.bat",
            "README.txt": package() / "contents" / "README.txt",
            "THIRD-PARTY-NOTICES.txt": package() / "contents" / "THIRD-PARTY-NOTICES.txt",
        }
        with zipfile.ZipFile(release_zip()) as archive:
            for name, source in sources.items():
                self.assertEqual(archive.read(name), source.read_bytes(), name)
            for name in ("README.txt", "THIRD-PARTY-NOTICES.txt", "launcher.bat"):
                text = archive.read(name)
                self.assertFalse(b"\n" in text.replace(b"\r\n", b""), f"{name} has a line end other than CR LF")

    def test_the_same_files_elsewhere_and_later_give_the_same_bytes(self):
        """make_zip.py on copies of the entries in two other folders, with
        other file times and entries named in another order."""
        made = []
        with tempfile.TemporaryDirectory() as first, tempfile.TemporaryDirectory() as second:
            for folder, order, stamp in ((Path(first) / "a", ZIP_ENTRIES, 1_000_000_000),
                                         (Path(second) / "deeper" / "b", ZIP_ENTRIES[::-1], 1_700_000_000)):
                folder.mkdir(parents=True)
                arguments = []
                with zipfile.ZipFile(release_zip()) as archive:
                    for name in order:
                        (folder / name).write_bytes(archive.read(name))
                        os.utime(folder / name, (stamp, stamp))
                        arguments += ["--entry", f"{name}={folder / name}"]
                output = folder / "out.zip"
                (folder / "time.txt").write_text("1600000000\n")
                subprocess.run([sys.executable, str(SOURCE / "packaging" / "make_zip.py"), "--output", str(output),
                                "--time-file", str(folder / "time.txt"), *arguments], check=True)
                made.append(output.read_bytes())
        self.assertEqual(made[0], made[1])


def pe_headers(data):
    """COFF file header fields and the data directories of a PE image."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    assert data[pe:pe + 4] == b"PE\0\0"
    machine, sections, stamp, symbols, symbol_count, optional_size, _ = struct.unpack_from("<HHIIIHH", data, pe + 4)
    optional = pe + 24
    directories = optional + 112  # PE32+
    count = struct.unpack_from("<I", data, directories - 4)[0]
    table = [struct.unpack_from("<II", data, directories + 8 * index) for index in range(count)]
    section_table = optional + optional_size
    section_list = [struct.unpack_from("<8sIIII", data, section_table + 40 * index) for index in range(sections)]
    return {"stamp": stamp, "symbols": symbols, "symbol_count": symbol_count, "directories": table,
            "sections": section_list}


def file_offset(headers, address):
    for _, virtual_size, virtual_address, raw_size, raw_pointer in headers["sections"]:
        if virtual_address <= address < virtual_address + max(virtual_size, raw_size):
            return raw_pointer + address - virtual_address
    raise ValueError(f"RVA {address:#x} is in no section")


class Products(unittest.TestCase):
    def test_hold_no_path_of_this_build_and_no_machine_name(self):
        texts = {str(SOURCE), str(BUILD)} | {str(root.parent.parent) for root in cache_roots()}
        needles = set()
        for text in texts:
            for form in (text, "Z:" + text.replace("/", "\\"), text.replace("/", "\\")):
                needles.add(form.encode())
                needles.add(form.encode("utf-16-le"))
        machine = socket.gethostname()
        # A very short name turns up by chance in any binary.
        if len(machine) >= 4:
            needles |= {machine.encode(), machine.encode("utf-16-le")}
        for product in PRODUCTS:
            data = (BUILD / "bin" / product).read_bytes()
            for needle in sorted(needles):
                self.assertNotIn(needle, data, f"{product} holds {needle!r}")

    def test_have_fixed_pe_timestamps_and_no_symbol_table(self):
        for product in PRODUCTS:
            data = (BUILD / "bin" / product).read_bytes()
            headers = pe_headers(data)
            self.assertEqual(headers["stamp"], 0, f"{product}: PE header time")
            self.assertEqual((headers["symbols"], headers["symbol_count"]), (0, 0), f"{product}: symbol table")
            export, resource, debug = headers["directories"][0], headers["directories"][2], headers["directories"][6]
            for name, (address, size) in (("export", export), ("resource", resource)):
                if size:
                    stamp = struct.unpack_from("<I", data, file_offset(headers, address) + 4)[0]
                    self.assertEqual(stamp, 0, f"{product}: {name} directory time")
            if debug[1]:
                for index in range(debug[1] // 28):
                    stamp = struct.unpack_from("<I", data, file_offset(headers, debug[0]) + 28 * index + 4)[0]
                    self.assertEqual(stamp, 0, f"{product}: debug directory time")

    def test_the_launcher_carries_the_host_module_byte_for_byte(self):
        launcher = (BUILD / "bin" / "zelk-launcher.exe").read_bytes()
        self.assertIn((BUILD / "bin" / "zelk_host.dll").read_bytes(), launcher)


# --- the notices against the link ---------------------------------------------

def linked_files(link_map):
    """What the linker's map says it linked: archives that gave members, and
    object files, as the map names them (relative to the build folder)."""
    used = set()
    lines = link_map.read_text(errors="replace").splitlines()
    start = lines.index("Archive member included to satisfy reference by file (symbol)")
    for line in lines[start + 1:]:
        if line and not line[0].isspace():
            match = re.match(r"^(\S+\.a)\(", line)
            if not match:
                break
            used.add(match.group(1))
    for line in lines:
        if line.startswith("LOAD ") and not line.endswith(".a"):
            used.add(line[len("LOAD "):])
    return {Path(os.path.normpath(BUILD / path)) for path in used}


def debian_packages_of(paths):
    """path -> (name, version) of the Debian package each file outside the
    build belongs to, or None: for a dependency cache entry from its record
    (by dpkg's file lists where the entry holds several packages), else by
    dpkg's own record of installed files."""
    owners, queries = {}, {}
    for path in paths:
        real = Path(os.path.realpath(path))
        root = next((root for root in cache_roots() if real.is_relative_to(root)), None)
        if root is None:
            queries[str(path)] = queries[str(real)] = path
            continue
        records = [line.split(" ") for line in (root / "debian-origin" / "packages").read_text().splitlines()]
        if len(records) == 1:
            owners[path] = (records[0][1], records[0][2])
            continue
        # Copied from installed packages: the one that ships the same path
        # below its include or source folder.
        pattern = "*/" + real.relative_to(root).as_posix()
        found = subprocess.run(["dpkg-query", "-S", pattern], capture_output=True, text=True).stdout
        names = {line.split(":")[0] for line in found.splitlines()}
        owners[path] = next(((name, version) for _, name, version in records if name in names), None)
    found = subprocess.run(["dpkg-query", "-S", *sorted(queries)], capture_output=True, text=True).stdout
    for line in found.splitlines():
        names, _, file = line.partition(": ")
        if file in queries and not names.startswith("diversion"):
            owners.setdefault(queries[file], names.split(", ")[0])
    for path, owner in owners.items():
        if isinstance(owner, str):
            version = subprocess.run(["dpkg-query", "-W", "-f=${Version}", owner], capture_output=True,
                                     text=True).stdout
            owners[path] = (owner, version)
    return {path: owners.get(path) for path in paths}


def notices_text():
    return (package() / "contents" / "THIRD-PARTY-NOTICES.txt").read_bytes().decode("utf-8").replace("\r\n", "\n")


def named_packages():
    """(name, version) of every package line of the notices."""
    return set(re.findall(r"^   Debian (?:source )?package (\S+) (\S+)$", notices_text(), re.MULTILINE))


class Notices(unittest.TestCase):
    def test_name_every_package_the_products_link_with_its_version(self):
        named = named_packages()
        for product in ("zelk-launcher", "zelk_host"):
            linked = [path for path in linked_files(package() / "link-maps" / f"{product}.map")
                      if not path.is_relative_to(BUILD) and not path.is_relative_to(SOURCE)]
            self.assertTrue(linked, f"the map of {product} names no library")
            for path, owner in debian_packages_of(linked).items():
                self.assertIsNotNone(owner, f"{path}, linked into {product}, belongs to no Debian package")
                self.assertIn(owner, named, f"{path} is linked into {product}")

    def test_name_the_libraries_inside_the_products_and_nothing_of_the_tests(self):
        names = {name for name, _ in named_packages()}
        for expected in ("openssl", "curl", "imgui", "librust-blake3-dev", "nlohmann-json3-dev", "ca-certificates",
                         "mingw-w64-x86-64-dev", "gcc-mingw-w64-x86-64-posix", "g++-mingw-w64-x86-64-posix"):
            self.assertIn(expected, names)
        self.assertTrue({"libfmt-dev", "fmtlib"} & names, "fmt is not named")
        for test_only in ("googletest", "benchmark", "libgtest-dev", "libbenchmark-dev", "python3", "wine"):
            self.assertNotIn(test_only, names)

    def test_every_named_package_owns_a_file_the_products_were_made_from(self):
        inventory = json.loads((package() / "third-party-inventory.json").read_text())
        for component in inventory["components"]:
            owners = set(debian_packages_of([Path(file) for file in component["files"]]).values())
            for package_record in component["packages"]:
                self.assertIn((package_record["name"], package_record["version"]), owners, package_record)

    def test_carry_debians_copyright_texts_of_those_versions(self):
        text = notices_text()
        for name, version in named_packages():
            copyright_file = next((root / "debian-origin" / f"{name}.copyright" for root in cache_roots()
                                   if (root / "debian-origin" / f"{name}.copyright").exists()), None)
            if copyright_file is None:
                installed = subprocess.run(["dpkg-query", "-W", "-f=${Version}", name], capture_output=True,
                                           text=True).stdout
                self.assertEqual(installed, version, f"{name} is installed in another version")
                copyright_file = Path("/usr/share/doc") / name / "copyright"
            body = "\n".join(line.rstrip() for line in copyright_file.read_text().rstrip("\n").split("\n"))
            self.assertIn(body, text, f"the copyright text of {name}")
        for licence in re.findall(r"^=== (\S+) ===$", text, re.MULTILINE):
            self.assertTrue((Path("/usr/share/common-licenses") / licence).is_file(), licence)


def zipped_readme():
    """README.txt as the zip holds it, with its line ends as line feeds."""
    with zipfile.ZipFile(release_zip()) as archive:
        return archive.read("README.txt").decode("ascii").replace("\r\n", "\n")


def readme_sections(text):
    """Each section's title (a line underlined with dashes) and its text."""
    lines = text.split("\n")
    sections, title = {}, None
    for index, line in enumerate(lines):
        if index + 1 < len(lines) and line and re.fullmatch(r"-+", lines[index + 1]) and len(lines[index + 1]) == len(line):
            title = line
            sections[title] = []
        elif title is not None and not re.fullmatch(r"-+", line):
            sections[title].append(line)
    return {name: "\n".join(body) for name, body in sections.items()}


def collapsed(text):
    return " ".join(text.split())


# Every runner kind by the name the launcher shows for it, and whether it
# loads mods.
KINDS_THAT_LOAD_MODS = ["LarpCity / larp", "larp with the Zelk mod API", "VODKA", "MiniXS", "Darner", "Jaxe",
                        "ReVIctory", "OceanDrive / kilo-nvidia / FoxHound"]
KINDS_THAT_DO_NOT = ["a larp build without a mod loader (CNF Larp, Gimzzy)"]
RUNNER_PROGRAMS = ["larp.exe", "vodka.exe", "MiniXS.exe", "darner.exe", "jaxe.exe", "victory.exe", "Foxhound.exe"]


class Readme(unittest.TestCase):
    """The players' README.txt in the zip answers what the launcher's and the
    host's messages send players to find."""

    def test_lists_every_runner_kind_under_whether_it_loads_mods(self):
        # The refusal of a runner without a mod loader says "Use LarpCity,
        # VODKA or another runner from the list in the README."
        runners = readme_sections(zipped_readme()).get("Runners")
        self.assertIsNotNone(runners, "no section \"Runners\"")
        loading, separator, not_loading = runners.partition("Runners that do not load mods")
        self.assertTrue(separator, "no list of the runners that do not load mods")
        for kinds, part in ((KINDS_THAT_LOAD_MODS, loading), (KINDS_THAT_DO_NOT, not_loading)):
            for kind in kinds:
                self.assertRegex(part, r"(?m)^  " + re.escape(kind) + r"( |$)", kind)
        for kind in KINDS_THAT_LOAD_MODS:
            self.assertNotRegex(not_loading, r"(?m)^  " + re.escape(kind) + r"( |$)", kind)
        for program in RUNNER_PROGRAMS:
            self.assertIn(program, runners)

    def test_names_every_file_and_message_a_player_is_pointed_to(self):
        text = collapsed(zipped_readme())
        cases = [
            # After PLAY: "Runner started with the bundled Zelk host. Startup errors: {}".
            ("the host log", r"larp\logs\zelk-host.log"),
            ("the game log the runner writes", r"larp\logs\zelk-launcher.log"),
            ("the host's crash dumps beside its log", "zelk-crash-<process id>.dmp"),
            ("the crash record's line in the host log", '"crash:"'),
            ("the folder of the other mods", "zelk-mods"),
            ("\"The game is starting. Press F8 in game for Zelk.\"", "F8"),
            ("the guard switch for mod authors", "LARP_MODS_GUARD=0"),
            ("the first install's failure offline", "Could not verify the Zelk download: ...: Could not resolve host"),
            ("the refusal while a runner runs",
             "Close the game and its runner before installing or launching Zelk. No files were changed."),
            ("a window that cannot start", "OpenGL 3"),
            ("the systems the launcher runs on", "64-bit Windows 10 or 11"),
            ("the warnings about an unsigned program", "SmartScreen"),
            ("the version's option", "--version"),
        ]
        for what, needle in cases:
            self.assertIn(collapsed(needle), text, what)
        self.assertIn("Removing Zelk by hand", readme_sections(zipped_readme()))


def main():
    global BUILD, SOURCE
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build-dir", type=Path, required=True)
    parser.add_argument("--source-dir", type=Path, required=True)
    arguments, rest = parser.parse_known_args()
    BUILD = Path(os.path.realpath(arguments.build_dir))
    SOURCE = Path(os.path.realpath(arguments.source_dir))
    unittest.main(argv=[sys.argv[0], *rest])


if __name__ == "__main__":
    main()
