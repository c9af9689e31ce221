#!/usr/bin/env python3
"""The dependency cache's private source list, made from a machine's own apt
configuration (tools/lib/dependency-cache.sh): a deb-src entry for each of
its Debian deb entries, in both of apt's forms, with what apt would not read
or Debian does not serve left out; and the private index read again only
when that list changed. The machine is a folder of apt's files (APT_CONFIG
points apt at it); the private index's one download is the only part
played by a stand-in, as no test reaches the network.

    debian_sources_test.py [unittest arguments]
"""

import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
KEYRING = "/usr/share/keyrings/debian-archive-keyring.gpg"

# The machine's repositories are folders of the test's own (file: URIs),
# so that no package host is named here; apt reads their place as it reads
# any mirror's address. Each is written with the name of its role.
SOURCES_LIST = """\
# the mirror this machine uses
deb {debian} bookworm main contrib
deb-src {debian} bookworm main
deb [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] {security} bookworm-security main
# deb {commented_out} bookworm main
deb {debian} bookworm-backports main
"""
DEBIAN_SOURCES = """\
Types: deb deb-src
URIs: {debian}
Suites: bookworm-updates
Components: main non-free-firmware
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: {switched_off}
Suites: bookworm
Components: main
Enabled: no
"""
VENDOR_SOURCES = """\
Types: deb
URIs: {vendor}
Suites: nodistro
Components: main
"""
# What each repository's Release file says, as the machine last read it.
ORIGINS = {
    ("debian", "bookworm"): "Debian",
    ("debian", "bookworm-updates"): "Debian",
    ("security", "bookworm-security"): "Debian",
    ("debian", "bookworm-backports"): "Debian Backports",
    ("vendor", "nodistro"): "Vendor",
    ("switched_off", "bookworm"): "Debian",
    ("disabled", "bookworm"): "Debian",
    ("never_read", "bookworm"): None,
}


def list_file_name(path):
    """apt's name for a place in its lists folder: the characters it
    quotes as %xx, then every / as _."""
    quoted = "".join(f"%{ord(c):02x}" if c in '\\|{}[]<>"^~_=!@#$%&*' else c for c in path)
    return quoted.replace("/", "_")


def entry(uri, suite, components):
    return f"Types: deb-src\nURIs: {uri}\nSuites: {suite}\nComponents: {components}\nSigned-By: {KEYRING}\n"


class Machine:
    """A machine's apt configuration and the package lists it has read."""

    def __init__(self, folder):
        self.folder = folder
        self.etc = folder / "etc"
        self.lists = folder / "lists"
        for path in (self.etc / "sources.list.d", self.lists, folder / "apt.conf.d"):
            path.mkdir(parents=True)
        (folder / "apt.conf").write_text(
            f'Dir::Etc::SourceList "{self.etc}/sources.list";\n'
            f'Dir::Etc::SourceParts "{self.etc}/sources.list.d";\n'
            f'Dir::Etc::Parts "{folder}/apt.conf.d";\n'
            f'Dir::State::Lists "{self.lists}";\n')
        self.environment = dict(os.environ, APT_CONFIG=str(folder / "apt.conf"),
                                ZELK_DEPS_CACHE=str(folder / "deps-cache"))

    def repository(self, name):
        """The address of the machine's repository of that name (a folder
        that is there, as apt reads only such a place)."""
        place = self.folder / "repositories" / name
        place.mkdir(parents=True, exist_ok=True)
        return f"file:{place}"

    def repositories(self):
        names = {name for name, _ in ORIGINS} | {"commented_out", "other_debian"}
        return {name: self.repository(name) for name in names}

    def configure(self, sources_list="", parts=None):
        places = self.repositories()
        (self.etc / "sources.list").write_text(sources_list.format(**places))
        for name, text in (parts or {}).items():
            (self.etc / "sources.list.d" / name).write_text(text.format(**places))

    def has_read(self, origins):
        """The Release file and a package index of each repository (its
        name, and the suite), as apt update leaves them (the file names are
        apt's own)."""
        for (name, suite), origin in origins.items():
            if origin is None:
                continue
            prefix = list_file_name(self.repository(name).removeprefix("file:")) + f"_dists_{suite}"
            (self.lists / f"{prefix}_Release").write_text(f"Origin: {origin}\nLabel: {origin}\nSuite: {suite}\n")
            for component in ("main", "contrib", "non-free-firmware"):
                (self.lists / f"{prefix}_{component}_binary-amd64_Packages").write_text("")

    def shell(self, script, path_first=None):
        environment = dict(self.environment)
        if path_first:
            environment["PATH"] = f"{path_first}:{environment['PATH']}"
        return subprocess.run(["bash", "-euo", "pipefail", "-c",
                               f'source "{ROOT}/tools/lib/common.sh"; source "{ROOT}/tools/lib/dependency-cache.sh"; '
                               + script], capture_output=True, text=True, env=environment)


class DebianSources(unittest.TestCase):
    def setUp(self):
        self.holder = tempfile.TemporaryDirectory()
        self.machine = Machine(Path(self.holder.name))

    def tearDown(self):
        self.holder.cleanup()

    def private_list(self):
        result = self.machine.shell("zelk_debian_source_list")
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def test_the_private_list_is_the_machines_debian_entries_as_deb_src(self):
        self.machine.configure(SOURCES_LIST, {"debian.sources": DEBIAN_SOURCES, "vendor.sources": VENDOR_SOURCES,
                                              "old.list.disabled": "deb {disabled} bookworm main\n",
                                              "unread.list": "deb {never_read} bookworm main\n"})
        self.machine.has_read(ORIGINS)
        # One entry per repository and suite, with every component the
        # machine takes from it; a deb-src line the machine has already is
        # not doubled; the security archive keeps its own place.
        debian, security = self.machine.repository("debian"), self.machine.repository("security")
        self.assertEqual(self.private_list(), "\n".join([
            entry(f"{debian}/", "bookworm", "main contrib"),
            entry(f"{security}/", "bookworm-security", "main"),
            entry(f"{debian}/", "bookworm-updates", "main non-free-firmware"),
        ]))

    def test_another_mirror_gives_another_list(self):
        for mirror in ("debian", "other_debian"):
            with self.subTest(mirror=mirror):
                self.machine.configure(f"deb {{{mirror}}} bookworm main\n")
                self.machine.has_read({(mirror, "bookworm"): "Debian"})
                self.assertEqual(self.private_list(), entry(self.machine.repository(mirror) + "/", "bookworm", "main"))

    def test_a_machine_without_a_debian_repository_is_told_so(self):
        cases = [
            ("only another vendor's", "deb {vendor} nodistro main\n", {("vendor", "nodistro"): "Vendor"}),
            ("an index never read", "deb {debian} bookworm main\n", {}),
            ("nothing at all", "", {}),
        ]
        for name, sources_list, origins in cases:
            with self.subTest(name):
                self.machine.configure(sources_list)
                self.machine.has_read(origins)
                result = self.machine.shell("zelk_debian_source_list")
                self.assertEqual(result.returncode, 1)
                self.assertIn("this machine's apt configuration names no Debian repository whose index apt has read "
                              "(apt-get update reads it)", result.stderr)
                self.assertEqual(result.stdout, "")

    def test_the_private_index_is_read_again_only_when_the_list_changed(self):
        # The stand-in for apt-get update records the private list it was
        # run with; everything else is apt's own.
        bin_folder = self.machine.folder / "bin"
        bin_folder.mkdir()
        record = self.machine.folder / "updates.txt"
        stand_in = bin_folder / "apt-get"
        stand_in.write_text(f"""#!/bin/bash
for argument; do
    case $argument in Dir::Etc::SourceParts=*) parts=${{argument#*=}} ;; update) cat "$parts"/*.sources >>"{record}"; echo "--" >>"{record}"; exit 0 ;; esac
done
exec /usr/bin/apt-get "$@"
""")
        stand_in.chmod(0o755)

        def update():
            result = self.machine.shell("zelk_private_apt_update", path_first=bin_folder)
            self.assertEqual(result.returncode, 0, result.stderr)
            return record.read_text().split("--\n")[:-1] if record.exists() else []

        self.machine.configure("deb {debian} bookworm main\n")
        self.machine.has_read({("debian", "bookworm"): "Debian"})
        first = entry(self.machine.repository("debian") + "/", "bookworm", "main")
        self.assertEqual(update(), [first])
        self.assertEqual(update(), [first], "the same list was read twice")

        self.machine.configure("deb {other_debian} bookworm main\n")
        self.machine.has_read({("other_debian", "bookworm"): "Debian"})
        self.assertEqual(update(), [first, entry(self.machine.repository("other_debian") + "/", "bookworm", "main")])


if __name__ == "__main__":
    unittest.main()
