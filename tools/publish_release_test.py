#!/usr/bin/env python3
"""tools/publish-release as a maintainer runs it: what it refuses, saying
which it is and leaving nothing behind, and the three files it writes,
checked with OpenSSL as the launcher checks them. (The release site
stand-in publishes its scenario "published" with it, and the test build of
the launcher installs that: launcher_published_release_tests.)

    publish_release_test.py --build-dir DIR [unittest arguments]
"""

import argparse
import hashlib
import json
import os
import struct
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

TOOLS = Path(__file__).resolve().parent
BUILD = None


def publish(*arguments, environment=None):
    return subprocess.run([str(TOOLS / "publish-release"), *map(str, arguments)], capture_output=True, text=True,
                          env=dict(os.environ, ZELK_BUILD_DIR=str(BUILD), **(environment or {})))


def make_key(folder, name="release-key.pem"):
    key = folder / name
    public = subprocess.run([str(TOOLS / "make-release-key"), str(key)], capture_output=True, text=True, check=True)
    return key, public.stdout.strip()


def sample_dll():
    return BUILD / "stand-ins" / "sample-mod" / "zelk.dll"


class Refusals(unittest.TestCase):
    def setUp(self):
        self.folder_holder = tempfile.TemporaryDirectory()
        self.folder = Path(self.folder_holder.name)
        self.key, self.public_key = make_key(self.folder)
        self.trusting = {"ZELK_RELEASE_KEY": self.public_key}
        self.out = self.folder / "release"

    def tearDown(self):
        self.folder_holder.cleanup()

    def assert_refused(self, result, message):
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn(message, result.stderr)
        self.assertFalse(self.out.exists(), "the refused release left a folder behind")
        self.assertFalse(any(path.name.startswith(".zelk-release-") for path in self.folder.iterdir()))

    def test_builds_that_are_not_a_number_in_range(self):
        for build in ("0", "4294967296", "-1", "+5", "007", "1.5", "12a", "", " 7"):
            with self.subTest(build=build):
                self.assert_refused(publish(build, sample_dll(), self.key, self.out, environment=self.trusting),
                                    "BUILD must be a whole number from 1 to 4294967295")

    def test_files_that_are_not_a_64_bit_windows_dll(self):
        dll = sample_dll().read_bytes()
        header = struct.unpack_from("<I", dll, 0x3C)[0]
        for_32_bit = bytearray(dll)
        struct.pack_into("<H", for_32_bit, header + 4, 0x14C)
        cases = [
            ("text", b"zelk.dll, honest\r\n", "is not a PE DLL: it does not begin with MZ"),
            ("no-pe-header", b"MZ" + b"\0" * 200, "is not a PE DLL: it has no PE header"),
            ("program", (BUILD / "stand-ins" / "idle_program.exe").read_bytes(), "is not a PE DLL: it is a program"),
            ("32-bit", bytes(for_32_bit), "is a DLL for another processor (machine 0x014c)"),
        ]
        for name, content, message in cases:
            with self.subTest(name):
                candidate = self.folder / f"{name}.dll"
                candidate.write_bytes(content)
                self.assert_refused(publish(7, candidate, self.key, self.out, environment=self.trusting), message)
                candidate.unlink()
        with self.subTest("over 64 MiB"):
            large = self.folder / "large.dll"
            with open(large, "wb") as out:
                out.write(dll)
                out.truncate(64 * 1024 * 1024 + 1)
            self.assert_refused(publish(7, large, self.key, self.out, environment=self.trusting),
                                "is 67108865 bytes; the launcher downloads a zelk.dll of at most 67108864 bytes")
            large.unlink()
        with self.subTest("missing"):
            self.assert_refused(publish(7, self.folder / "none.dll", self.key, self.out, environment=self.trusting),
                                "cannot be read")

    def test_dlls_that_are_not_whole(self):
        # A copy or an upload cut short keeps its headers; the sections and
        # the image size they give are what show it. The host module, stripped,
        # ends with its last section.
        dll = sample_dll().read_bytes()
        host = (BUILD / "bin" / "zelk_host.dll").read_bytes()
        header = struct.unpack_from("<I", dll, 0x3C)[0]
        image_size_at = header + 24 + 56
        larger, smaller = bytearray(dll), bytearray(dll)
        struct.pack_into("<I", larger, image_size_at, 0x7FFF000)
        struct.pack_into("<I", smaller, image_size_at, 0x1000)
        cases = [
            ("its first 1,024 bytes", dll[:1024],
             "is not a whole DLL: its section table lies beyond the end of the file (1024 bytes)."),
            ("cut inside its code", dll[:4096],
             "is not a whole DLL: its section .text lies beyond the end of the file (bytes "),
            ("one byte short", host[:-1], "is not a whole DLL: its section .reloc lies beyond the end of the file"),
            ("a larger image size", bytes(larger), "is not a whole DLL: its image size 0x7fff000 disagrees with its "
                                                   "headers, whose sections end at "),
            ("a smaller image size", bytes(smaller), "is not a whole DLL: its image size 0x1000 disagrees with its "
                                                     "headers"),
            ("no larp_mod_main", (BUILD / "tests" / "test-mods" / "no_entry.dll").read_bytes(),
             "does not export larp_mod_main, which the host calls to start the client module"),
        ]
        for name, content, message in cases:
            with self.subTest(name):
                candidate = self.folder / "candidate.dll"
                candidate.write_bytes(content)
                self.assert_refused(publish(5, candidate, self.key, self.out, environment=self.trusting), message)
        with self.subTest("the whole host module, which exports larp_mod_main too"):
            candidate.write_bytes(host)
            result = publish(5, candidate, self.key, self.out, environment=self.trusting)
            self.assertEqual(result.returncode, 0, result.stderr)

    def test_keys_that_are_not_the_launchers_release_key(self):
        other_key, other_public = make_key(self.folder, "other-key.pem")
        # The launcher build of this checkout carries its own key, not this one.
        result = publish(7, sample_dll(), other_key, self.out)
        self.assert_refused(result, f"is not the release key the launcher was built with: its public key is "
                                    f"{other_public}, but the launcher build ({BUILD / 'CMakeCache.txt'}) names ")
        result = publish(7, sample_dll(), other_key, self.out, environment=self.trusting)
        self.assert_refused(result, f"but the environment variable ZELK_RELEASE_KEY names {self.public_key}")
        other_key.unlink()
        p256 = self.folder / "p256.pem"
        subprocess.run(["openssl", "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out",
                        str(p256)], check=True, capture_output=True)
        self.assert_refused(publish(7, sample_dll(), p256, self.out, environment=self.trusting),
                            "is not an Ed25519 private key")
        p256.unlink()

    def test_a_folder_that_holds_files_already(self):
        self.out.mkdir()
        (self.out / "update.json").write_text("an older release\n")
        result = publish(7, sample_dll(), self.key, self.out, environment=self.trusting)
        self.assertEqual(result.returncode, 1)
        self.assertIn("is not an empty folder", result.stderr)
        self.assertEqual([path.name for path in self.out.iterdir()], ["update.json"])
        self.assertEqual((self.out / "update.json").read_text(), "an older release\n")


class Publishing(unittest.TestCase):
    def test_writes_the_module_its_signed_manifest_and_nothing_else(self):
        with tempfile.TemporaryDirectory() as folder:
            folder = Path(folder)
            key, public_key = make_key(folder)
            out = folder / "new" / "release-4294967295"
            result = publish(4294967295, sample_dll(), key, out, environment={"ZELK_RELEASE_KEY": public_key})
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(sorted(path.name for path in out.iterdir()), ["update.json", "update.sig", "zelk.dll"])
            self.assertEqual(sorted(path.name for path in out.parent.iterdir()), ["release-4294967295"])
            dll = (out / "zelk.dll").read_bytes()
            self.assertEqual(dll, sample_dll().read_bytes())
            manifest = (out / "update.json").read_bytes()
            self.assertEqual(manifest, json.dumps({"build": 4294967295, "sha256": hashlib.sha256(dll).hexdigest()},
                                                  separators=(",", ":")).encode())
            # The signature over the exact bytes of update.json, by the public key.
            signature = bytes.fromhex((out / "update.sig").read_text().strip())
            (folder / "signature.bin").write_bytes(signature)
            public_der = folder / "public.der"
            public_der.write_bytes(bytes.fromhex("302a300506032b6570032100" + public_key))
            verified = subprocess.run(["openssl", "pkeyutl", "-verify", "-pubin", "-keyform", "DER", "-inkey",
                                       str(public_der), "-rawin", "-in", str(out / "update.json"), "-sigfile",
                                       str(folder / "signature.bin")], capture_output=True, text=True)
            self.assertEqual(verified.returncode, 0, verified.stdout + verified.stderr)
            self.assertIn("Release of Zelk build 4294967295", result.stdout)


def main():
    global BUILD
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build-dir", type=Path, required=True)
    arguments, rest = parser.parse_known_args()
    BUILD = Path(os.path.realpath(arguments.build_dir))
    unittest.main(argv=[sys.argv[0], *rest])


if __name__ == "__main__":
    main()
