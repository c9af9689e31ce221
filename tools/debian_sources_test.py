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

SOURCES_LIST = """\
# the mirror this machine uses
deb http://mirror.invalid/debian bookworm main contrib
deb-src http://mirror.invalid/debian bookworm main
deb [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://security.mirror.invalid/debian-security bookworm-security main
# deb http://commented-out.invalid/debian bookworm main
deb http://mirror.invalid/debian bookworm-backports main
"""
DEBIAN_SOURCES = """\
Types: deb deb-src
URIs: http://mirror.invalid/debian
Suites: bookworm-updates
Components: main non-free-firmware
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://switched-off.invalid/debian
Suites: bookworm
Components: main
Enabled: no
"""
VENDOR_SOURCES = """\
Types: deb
URIs: https://vendor.invalid/apt
Suites: nodistro
Components: main
"""
# What each repository's Release file says, as the machine last read it.
ORIGINS = {
    "mirror.invalid/debian/bookworm": "Debian",
    "mirror.invalid/debian/bookworm-updates": "Debian",
    "security.mirror.invalid/debian-security/bookworm-security": "Debian",
    "mirror.invalid/debian/bookworm-backports": "Debian Backports",
    "vendor.invalid/apt/nodistro": "Vendor",
    "switched-off.invalid/debian/bookworm": "Debian",
    "disabled.invalid/debian/bookworm": "Debian",
    "never-read.invalid/debian/bookworm": None,
}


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

    def configure(self, sources_list="", parts=None):
        (self.etc / "sources.list").write_text(sources_list)
        for name, text in (parts or {}).items():
            (self.etc / "sources.list.d" / name).write_text(text)

    def has_read(self, origins):
        """The Release file and a package index of each repository, as apt
        update leaves them (the file names are apt's own)."""
        for repository, origin in origins.items():
            if origin is None:
                continue
            host_and_path, suite = repository.rsplit("/", 1)
            prefix = host_and_path.replace("/", "_") + f"_dists_{suite}"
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
                                              "old.list.disabled": "deb http://disabled.invalid/debian bookworm main\n",
                                              "unread.list": "deb http://never-read.invalid/debian bookworm main\n"})
        self.machine.has_read(ORIGINS)
        # One entry per repository and suite, with every component the
        # machine takes from it; a deb-src line the machine has already is
        # not doubled; the security archive keeps its own host.
        self.assertEqual(self.private_list(), "\n".join([
            entry("http://mirror.invalid/debian/", "bookworm", "main contrib"),
            entry("http://security.mirror.invalid/debian-security/", "bookworm-security", "main"),
            entry("http://mirror.invalid/debian/", "bookworm-updates", "main non-free-firmware"),
        ]))

    def test_another_mirror_gives_another_list(self):
        for mirror in ("http://mirror.invalid/debian", "http://other-mirror.invalid/pub/debian"):
            with self.subTest(mirror=mirror):
                self.machine.configure(f"deb {mirror} bookworm main\n")
                self.machine.has_read({mirror.split("//", 1)[1] + "/bookworm": "Debian"})
                self.assertEqual(self.private_list(), entry(mirror + "/", "bookworm", "main"))

    def test_a_machine_without_a_debian_repository_is_told_so(self):
        cases = [
            ("only another vendor's", "deb https://vendor.invalid/apt nodistro main\n", {"vendor.invalid/apt/nodistro": "Vendor"}),
            ("an index never read", "deb http://mirror.invalid/debian bookworm main\n", {}),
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

        self.machine.configure("deb http://mirror.invalid/debian bookworm main\n")
        self.machine.has_read({"mirror.invalid/debian/bookworm": "Debian"})
        first = entry("http://mirror.invalid/debian/", "bookworm", "main")
        self.assertEqual(update(), [first])
        self.assertEqual(update(), [first], "the same list was read twice")

        self.machine.configure("deb http://other-mirror.invalid/debian bookworm main\n")
        self.machine.has_read({"other-mirror.invalid/debian/bookworm": "Debian"})
        self.assertEqual(update(), [first, entry("http://other-mirror.invalid/debian/", "bookworm", "main")])


if __name__ == "__main__":
    unittest.main()
