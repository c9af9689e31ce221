#!/usr/bin/env python3
"""tools/package --sign as a maintainer runs it, in a build folder of its own:
a throwaway code-signing certificate made here signs both products, which
osslsigncode then verifies; a named timestamp server (a real RFC 3161 one on
a loopback port, `openssl ts`) is asked and its timestamp carried, and none
is asked unless named; the password never lands in the build's files; and
the next unsigned package has the very bytes of an unsigned one again.

    signed_package_test.py --source-dir DIR [unittest arguments]
"""

import argparse
import http.server
import os
import subprocess
import sys
import tempfile
import threading
import unittest
import zipfile
from pathlib import Path

SOURCE = None
# Blanks, quotes and a dollar sign: a password that a shell would take apart.
PASSWORD = 'throwaway "pass" $word'
TSA_CONFIG = """[ tsa ]
default_tsa = throwaway_tsa
[ throwaway_tsa ]
serial = {serial}
signer_digest = sha256
default_policy = 1.3.6.1.4.1.55555.1
digests = sha256
accuracy = secs:1
ess_cert_id_alg = sha256
"""


def run(*command, **options):
    return subprocess.run([str(word) for word in command], capture_output=True, text=True, **options)


def make_certificate(folder, name, usage):
    key, certificate = folder / f"{name}.key", folder / f"{name}.pem"
    made = run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
               f"/CN=Zelk throwaway {name}", "-addext", f"extendedKeyUsage=critical,{usage}", "-addext",
               "keyUsage=critical,digitalSignature", "-keyout", key, "-out", certificate)
    assert made.returncode == 0, made.stderr
    return key, certificate


def run_package(arguments, build, dist, password):
    """tools/package with its build and zip in the folders named, and the
    signing password set to that one (None: not set at all)."""
    environment = dict(os.environ, ZELK_BUILD_DIR=str(build), ZELK_DIST_DIR=str(dist))
    environment.pop("ZELK_SIGNING_PASSWORD", None)
    if password is not None:
        environment["ZELK_SIGNING_PASSWORD"] = password
    return run(SOURCE / "tools" / "package", *arguments, env=environment)


class TimestampServer(http.server.HTTPServer):
    """An RFC 3161 timestamp authority on a loopback port: every request is
    answered by `openssl ts -reply` with its own throwaway certificate."""

    def __init__(self, folder):
        self.folder = folder
        self.key, self.certificate = make_certificate(folder, "tsa", "timeStamping")
        (folder / "tsa-serial").write_text("01\n")
        (folder / "tsa.cnf").write_text(TSA_CONFIG.format(serial=folder / "tsa-serial"))
        self.requests = 0
        super().__init__(("127.0.0.1", 0), TimestampRequest)
        self.thread = threading.Thread(target=self.serve_forever, daemon=True)
        self.thread.start()

    @property
    def url(self):
        return f"http://127.0.0.1:{self.server_address[1]}/"

    def stop(self):
        self.shutdown()
        self.server_close()


class TimestampRequest(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        server = self.server
        server.requests += 1
        query, reply = server.folder / "query.tsq", server.folder / "reply.tsr"
        query.write_bytes(self.rfile.read(int(self.headers["Content-Length"])))
        answered = run("openssl", "ts", "-reply", "-config", server.folder / "tsa.cnf", "-queryfile", query,
                       "-signer", server.certificate, "-inkey", server.key, "-out", reply)
        body = reply.read_bytes() if answered.returncode == 0 else b""
        self.send_response(200 if body else 500)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *_):
        pass


class SignedPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.holder = tempfile.TemporaryDirectory(prefix="zelk-signed-package-")
        cls.folder = Path(cls.holder.name)
        key, cls.certificate = make_certificate(cls.folder, "signer", "codeSigning")
        cls.pfx = cls.folder / "signer.pfx"
        exported = run("openssl", "pkcs12", "-export", "-inkey", key, "-in", cls.certificate, "-out", cls.pfx,
                       "-passout", "env:ZELK_SIGNING_PASSWORD", env=dict(os.environ, ZELK_SIGNING_PASSWORD=PASSWORD))
        assert exported.returncode == 0, exported.stderr
        # A certificate file without a password, as some maintainers keep theirs.
        cls.open_pfx = cls.folder / "signer-open.pfx"
        exported = run("openssl", "pkcs12", "-export", "-inkey", key, "-in", cls.certificate, "-out", cls.open_pfx,
                       "-passout", "pass:")
        assert exported.returncode == 0, exported.stderr
        cls.timestamps = TimestampServer(cls.folder)
        cls.build = cls.folder / "build"
        cls.dist = cls.folder / "dist"

    @classmethod
    def tearDownClass(cls):
        cls.timestamps.stop()
        cls.holder.cleanup()

    def package(self, *arguments, password=PASSWORD):
        result = run_package(arguments, self.build, self.dist, password)
        self.assertEqual(result.returncode, 0, result.stdout[-3000:] + result.stderr[-3000:])
        return result

    def products(self):
        zip_path = self.dist / "Zelk-Windows-Launcher.zip"
        with zipfile.ZipFile(zip_path) as package:
            zipped_launcher = package.read("zelk-launcher.exe")
        launcher = (self.build / "bin" / "zelk-launcher.exe").read_bytes()
        host = (self.build / "bin" / "zelk_host.dll").read_bytes()
        self.assertEqual(zipped_launcher, launcher, "the zip holds another launcher than the build made")
        return {"launcher": launcher, "host": host, "zip": zip_path.read_bytes()}

    def verify(self, name, content, *options):
        file = self.folder / f"verify-{name}"
        file.write_bytes(content)
        return run("osslsigncode", "verify", "-in", file, "-CAfile", self.certificate, *options)

    def test_signs_both_products_and_gives_the_unsigned_bytes_back_without_sign(self):
        unsigned = self.products_of_a_package()
        for name in ("launcher", "host"):
            with self.subTest(f"the unsigned {name} carries no signature"):
                result = self.verify(name, unsigned[name])
                self.assertNotEqual(result.returncode, 0, result.stdout)
                self.assertIn("No signature found", result.stdout + result.stderr)

        result = self.package("--sign", self.pfx)
        self.assertIn("signed: zelk-launcher.exe and zelk_host.dll", result.stdout)
        signed = self.products()
        for name in ("launcher", "host"):
            with self.subTest(f"the signed {name} verifies"):
                result = self.verify(name, signed[name])
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertIn("Subject: /CN=Zelk throwaway signer", result.stdout)
                self.assertIn("Signature verification: ok", result.stdout)
                self.assertIn("Timestamp is not available", result.stdout)
        with self.subTest("the launcher carries the signed host, which it installs into game folders"):
            self.assertIn(signed["host"], signed["launcher"])
            self.assertNotIn(unsigned["host"], signed["launcher"])
        self.assertEqual(self.timestamps.requests, 0, "a timestamp server was asked though none was named")
        with self.subTest("the password is in none of the build's files"):
            for file in ("CMakeCache.txt", "build.ninja"):
                self.assertNotIn(PASSWORD, (self.build / file).read_text(errors="replace"))
            self.assertNotIn(PASSWORD, result.stdout + result.stderr)

        self.package("--sign", self.pfx, "--timestamp", self.timestamps.url)
        stamped = self.products()
        self.assertEqual(self.timestamps.requests, 2, "one timestamp for each product")
        for name in ("launcher", "host"):
            with self.subTest(f"the timestamped {name} verifies with its timestamp"):
                result = self.verify(name, stamped[name], "-TSA-CAfile", self.timestamps.certificate)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertIn("Timestamp Server Signature verification: ok", result.stdout)
                self.assertIn("Subject: /CN=Zelk throwaway tsa", result.stdout)

        self.package("--sign", self.open_pfx, password="")
        for name, content in self.products().items():
            if name == "zip":
                continue
            with self.subTest(f"the {name} signed with a certificate that has no password verifies"):
                result = self.verify(name, content)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

        with self.subTest("unsigned again: the same bytes as before any signing"):
            again = self.products_of_a_package()
            for name in ("launcher", "host", "zip"):
                self.assertEqual(again[name], unsigned[name], f"the unsigned {name} differs after a signed build")

    def products_of_a_package(self):
        result = self.package(password=None)
        self.assertIn("unsigned", result.stdout)
        return self.products()

    def test_refuses_before_building(self):
        cases = [
            ("no password variable", ["--sign", self.pfx], None, "ZELK_SIGNING_PASSWORD is not set"),
            ("a wrong password", ["--sign", self.pfx], "not the password",
             "does not open with the password in ZELK_SIGNING_PASSWORD"),
            ("a missing certificate", ["--sign", self.folder / "none.pfx"], PASSWORD, "is not a file"),
            ("a timestamp without signing", ["--timestamp", "http://127.0.0.1:9/"], PASSWORD,
             "--timestamp goes with --sign"),
        ]
        for name, arguments, password, message in cases:
            with self.subTest(name):
                elsewhere = self.folder / "refused-build"
                result = run_package(arguments, elsewhere, elsewhere, password)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(message, result.stderr)
                self.assertFalse(elsewhere.exists(), "a refused package built something")


def main():
    global SOURCE
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--source-dir", type=Path, required=True)
    arguments, rest = parser.parse_known_args()
    SOURCE = arguments.source_dir.resolve()
    unittest.main(argv=[sys.argv[0], *rest])


if __name__ == "__main__":
    main()
