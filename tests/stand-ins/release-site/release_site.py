#!/usr/bin/env python3
"""A stand-in for the release site: a real HTTPS server on loopback port 443.

It serves update.json, update.sig and zelk.dll the way the real site does,
through its redirect chain

    /<account>/zelk/releases/latest/download/<file>
      -> /<account>/zelk/releases/download/<tag>/<file>
      -> /file-store/<account>/<tag>/<file>?token=...

and misbehaves on demand. The account segment chooses the scenario: an
account "<scenario>.<anything>" plays that scenario, so every test uses
accounts of its own and tests may run side by side. Every request is logged
to logs/<account>.jsonl in the state folder, for the tests to read.

    release_site.py start --state DIR --tools DIR [--sample-module DLL]
                                                    make keys and certificates, start the server
    release_site.py stop --state DIR                end it

The scenarios named "sample..." serve the sample client module given with
--sample-module (a real zelk.dll), or a module-like body without it. The
scenario "published" serves the release that tools/publish-release makes of
it as build 9, signed with the site's release key, as a maintainer
publishes one.

A scenario with "hold" answers a request for zelk.dll only once the test
lets it: it writes holds/<account>.waiting and waits (at most 60 s) until
holds/<account>.go exists. Meanwhile the test can change the PC (start a
runner, say) while the client is in the middle of its download.

The "slow..." scenarios serve a multi-megabyte zelk.dll slowly, in pieces
with pauses between them ("paced"), and hold it the same way once exactly
half of it has gone out, so that a test sees the download in progress at a
known point: with its length or without (chunked), and going on or ending
there as if the connection broke.

The state folder then holds root-ca.pem (the test root the tests trust),
release-key.txt (the public release key, hexadecimal), scenarios/<name>/
(the files each scenario serves) and ready, or skip.txt with the reason
why the site cannot run here.
"""

import argparse
import hashlib
import http.server
import json
import os
import shutil
import signal
import socket
import socketserver
import ssl
import subprocess
import sys
import threading
import time
from pathlib import Path

DLL_LIMIT = 64 * 1024 * 1024
TAG = "release-7.3_b"
SLOW_DLL_SIZE = 6_000_000
PACED_PIECE = 64 * 1024
PACED_PAUSE = 0.02  # about 3 MB a second


def dll_bytes(seed, size=200_000):
    """A module-like body: "MZ" and bytes that differ per seed."""
    out = bytearray(b"MZ")
    block = hashlib.sha256(seed.encode()).digest()
    while len(out) < size:
        block = hashlib.sha256(block).digest()
        out += block
    return bytes(out[:size])


# What each scenario serves and how it misbehaves. Keys:
#   build, dll, manifest   the files (defaults: build 7, a 200 kB module)
#   signature              "good", "bad", "other-key", "not-utf8", "padded", "upper-case", "oversize"
#   serve                  {file: behaviour} at the file store: ("status", n), ("size", n), "chunked-oversize",
#                          "endless", "drip", "silent", ("paced", {"chunked", "hold_at_half", "cut_at_half"})
#   latest                 where /latest/download/<file> redirects (a template)
#   pinned_redirect        {file: template}: where /releases/download/<tag>/<file> redirects
#   tag                    the newest release's tag
#   slow_hops              seconds each hop waits before answering
#   redirect_body          how the first hop sends its redirect's body: "drip" (never all of it in time),
#                          "endless" (chunks without end)
SCENARIOS = {
    "newer": {},
    "build-zero": {"build": 0},
    "array-form": {"manifest_form": "array"},
    "manifest-status": {"serve": {"update.json": ("status", 404)}},
    "signature-status": {"serve": {"update.sig": ("status", 500)}},
    "dll-status": {"serve": {"zelk.dll": ("status", 403)}},
    "manifest-at-limit": {"pad_manifest": 4096},
    "manifest-over-limit": {"pad_manifest": 4097},
    "manifest-chunked-oversize": {"serve": {"update.json": "chunked-oversize"}},
    "manifest-endless": {"serve": {"update.json": "endless"}},
    "manifest-drip": {"serve": {"update.json": "drip"}},
    "manifest-silent": {"serve": {"update.json": "silent"}},
    "manifest-invalid": {"manifest": b'{"build": 4294967296, "sha256": "00"}'},
    "signature-over-limit": {"signature": "oversize"},
    "signature-bad": {"signature": "bad"},
    "signature-other-key": {"signature": "other-key"},
    "signature-not-utf8": {"signature": "not-utf8"},
    "signature-padded": {"signature": "padded"},
    "signature-upper-case": {"signature": "upper-case"},
    "dll-at-limit": {"dll_size": DLL_LIMIT},
    "dll-over-limit": {"dll_size": DLL_LIMIT, "serve": {"zelk.dll": ("size", DLL_LIMIT + 1)}},
    "dll-endless": {"serve": {"zelk.dll": "endless"}},
    "dll-drip": {"serve": {"zelk.dll": "drip"}},
    "digest-wrong": {"digest": "other"},
    "digest-upper-case": {"digest": "upper"},
    "redirect-to-http": {"latest": "http://localhost/{account}/zelk/releases/download/{tag}/{file}"},
    "signature-redirect-to-http": {"pinned_redirect": {"update.sig": "http://localhost/file-store/{account}/{tag}/{file}"}},
    "signature-silent": {"serve": {"update.sig": "silent"}},
    "dll-redirect-to-http": {"pinned_redirect": {"zelk.dll": "http://localhost/file-store/{account}/{tag}/{file}"}},
    "redirect-to-http-with-token": {"latest": "http://localhost/file-store/{account}/{tag}/{file}?token=signed-secret"},
    "redirect-body-drip": {"redirect_body": "drip"},
    "redirect-body-endless": {"redirect_body": "endless"},
    "redirect-to-other-host": {"latest": "https://127.0.0.1/{account}/zelk/releases/download/{tag}/{file}"},
    "pinned-with-query": {"latest": "https://localhost/{account}/zelk/releases/download/{tag}/{file}?x=1"},
    "pinned-with-port": {"latest": "https://localhost:443/{account}/zelk/releases/download/{tag}/{file}"},
    "tag-with-plus": {"tag": "release+7"},
    "tag-with-percent": {"tag": "release%2B7"},
    "ten-redirects": {"latest": "https://localhost/{account}/zelk/hops/9/{file}"},
    "eleven-redirects": {"latest": "https://localhost/{account}/zelk/hops/10/{file}"},
    "slow-redirects": {"slow_hops": 0.8},
    "build-8": {"build": 8},
    "not-a-dll": {"dll_prefix": b"ZM"},
    "held-dll": {"build": 8, "hold": "zelk.dll"},
    "sample": {"sample": True},
    "sample-8": {"sample": True, "build": 8},
    "sample-held": {"sample": True, "build": 8, "hold": "zelk.dll"},
    "dll-paced": {"dll_size": SLOW_DLL_SIZE, "serve": {"zelk.dll": ("paced", {})}},
    "dll-paced-chunked": {"dll_size": SLOW_DLL_SIZE, "serve": {"zelk.dll": ("paced", {"chunked": True})}},
    "dll-cut-at-half": {"dll_size": SLOW_DLL_SIZE, "serve": {"zelk.dll": ("paced", {"cut_at_half": True})}},
    "slow-held": {"dll_size": SLOW_DLL_SIZE, "serve": {"zelk.dll": ("paced", {"hold_at_half": True})}},
    "slow-chunked-held": {"dll_size": SLOW_DLL_SIZE,
                          "serve": {"zelk.dll": ("paced", {"chunked": True, "hold_at_half": True})}},
    "slow-cut-held": {"dll_size": SLOW_DLL_SIZE,
                      "serve": {"zelk.dll": ("paced", {"hold_at_half": True, "cut_at_half": True})}},
    "published": {"published": 9},
}
HOLD_LIMIT = 60


def run(*command, **kwargs):
    return subprocess.run(command, check=True, capture_output=True, **kwargs)


def make_certificates(state):
    """A test root CA and a server certificate for localhost signed by it."""
    run("openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
        "-keyout", state / "root-ca.key", "-out", state / "root-ca.pem", "-days", "3",
        "-subj", "/CN=Zelk test root (release site stand-in)",
        "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
        "-keyout", state / "server.key", "-out", state / "server.csr", "-subj", "/CN=localhost")
    (state / "server.ext").write_text(
        "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n"
        "subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1\n")
    run("openssl", "x509", "-req", "-in", state / "server.csr", "-CA", state / "root-ca.pem",
        "-CAkey", state / "root-ca.key", "-CAcreateserial", "-out", state / "server.pem", "-days", "3",
        "-extfile", state / "server.ext")


def make_key(tools, private_key):
    return run(tools / "make-release-key", private_key, text=True).stdout.strip()


def sign(tools, private_key, manifest_file):
    signature_file = manifest_file.with_name("update.sig")
    run(tools / "sign-update", private_key, manifest_file, signature_file)
    return signature_file.read_bytes()


def sample_dll(sample_module, build):
    """The sample module for a build: the module itself for 7, and for later
    builds the same image with the build named in bytes after it (the loader
    reads only the image, so it loads alike, but the digest differs)."""
    dll = sample_module.read_bytes() if sample_module else dll_bytes("sample")
    return dll if build == 7 else dll + b"\0zelk sample build %d\0" % build


def publish(tools, build, module, release_key, folder):
    """The three files as tools/publish-release makes them."""
    public_key = (release_key.parent / "release-key.txt").read_text().strip()
    run(tools / "publish-release", str(build), module, release_key, folder,
        env=dict(os.environ, ZELK_RELEASE_KEY=public_key))


def make_scenario_files(state, tools, sample_module=None):
    release_key = state / "release-key.pem"
    other_key = state / "other-key.pem"
    (state / "release-key.txt").write_text(make_key(tools, release_key) + "\n")
    make_key(tools, other_key)
    big_dll = None
    for name, scenario in SCENARIOS.items():
        folder = state / "scenarios" / name
        if "published" in scenario:
            if not sample_module:
                folder.mkdir(parents=True)
                continue
            publish(tools, scenario["published"], sample_module, release_key, folder)
            continue
        folder.mkdir(parents=True)
        if scenario.get("dll_size") == DLL_LIMIT:
            big_dll = big_dll or dll_bytes("at-limit", DLL_LIMIT)
            dll = big_dll
        elif scenario.get("sample"):
            dll = sample_dll(sample_module, scenario.get("build", 7))
        elif "dll_size" in scenario:
            dll = dll_bytes(name, scenario["dll_size"])
        else:
            dll = dll_bytes(name)
        if "dll_prefix" in scenario:
            dll = scenario["dll_prefix"] + dll[2:]
        build = scenario.get("build", 7)
        digest = hashlib.sha256(dll).hexdigest()
        if scenario.get("digest") == "other":
            digest = hashlib.sha256(dll + b"!").hexdigest()
        elif scenario.get("digest") == "upper":
            digest = digest.upper()
        if "manifest" in scenario:
            manifest = scenario["manifest"]
        elif scenario.get("manifest_form") == "array":
            manifest = json.dumps([build, digest]).encode()
        else:
            manifest = json.dumps({"build": build, "notes": "stand-in release", "sha256": digest}).encode()
        if "pad_manifest" in scenario:
            manifest += b" " * (scenario["pad_manifest"] - len(manifest))
        (folder / "update.json").write_bytes(manifest)
        (folder / "zelk.dll").write_bytes(dll)
        kind = scenario.get("signature", "good")
        signature = sign(tools, other_key if kind == "other-key" else release_key, folder / "update.json")
        text = signature.strip()
        if kind == "bad":
            signature = (b"0" if text[:1] != b"0" else b"1") + text[1:] + b"\n"
        elif kind == "not-utf8":
            signature = b"\xff\xfe" + text
        elif kind == "padded":
            signature = b" \t" + text + b"\r\n\r\n"
        elif kind == "upper-case":
            signature = text.upper() + b"\n"
        elif kind == "oversize":
            signature = text + b" " * (4097 - len(text))
        (folder / "update.sig").write_bytes(signature)


class Site:
    def __init__(self, state):
        self.state = state
        self.log_lock = threading.Lock()
        self.connections = 0
        self.files = {}

    def file(self, scenario, name):
        key = (scenario, name)
        if key not in self.files:
            self.files[key] = (self.state / "scenarios" / scenario / name).read_bytes()
        return self.files[key]

    def log(self, account, entry):
        with self.log_lock:
            with open(self.state / "logs" / f"{account}.jsonl", "a") as out:
                out.write(json.dumps(entry) + "\n")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    timeout = 60
    site = None

    def setup(self):
        self.request.settimeout(60)
        try:
            self.request.do_handshake()
        except (ssl.SSLError, OSError):
            self.close_connection = True
        with self.site.log_lock:
            self.site.connections += 1
            self.connection_id = self.site.connections
        super().setup()

    def log_message(self, format, *args):
        pass

    def do_GET(self):
        path, _, query = self.path.partition("?")
        parts = path.strip("/").split("/")
        if parts[0] == "file-store" and len(parts) == 4:
            account, tag, name = parts[1], parts[2], parts[3]
            route = "store"
        elif len(parts) >= 3 and parts[1] == "zelk":
            account = parts[0]
            route = "site"
        else:
            return self.answer(404, b"not found")
        scenario_name = account.split(".")[0]
        scenario = SCENARIOS.get(scenario_name)
        self.site.log(account, {"connection": self.connection_id, "path": path, "query": query,
                                "host": self.headers.get("Host"), "headers": list(self.headers.items())})
        if scenario is None:
            return self.answer(404, b"no such scenario")
        time.sleep(scenario.get("slow_hops", 0))
        if route == "store":
            return self.serve(scenario_name, scenario, name, account)

        rest = parts[2:]
        tag = scenario.get("tag", TAG)
        if rest[:3] == ["releases", "latest", "download"] and len(rest) == 4:
            name = rest[3]
            template = scenario.get("latest", "https://localhost/{account}/zelk/releases/download/{tag}/{file}")
            return self.redirect(template.format(account=account, tag=tag, file=name), scenario.get("redirect_body"))
        if rest[:2] == ["releases", "download"] and len(rest) == 4:
            template = scenario.get("pinned_redirect", {}).get(
                rest[3], "https://localhost/file-store/{account}/{tag}/{file}?token=stand-in")
            return self.redirect(template.format(account=account, tag=rest[2], file=rest[3]))
        if rest[0] == "hops" and len(rest) == 3:
            hops = int(rest[1])
            if hops == 0:
                return self.serve(scenario_name, scenario, rest[2])
            return self.redirect(f"https://localhost/{account}/zelk/hops/{hops - 1}/{rest[2]}")
        return self.answer(404, b"not found")

    def redirect(self, location, body_behaviour=None):
        self.send_response(302)
        self.send_header("Location", location)
        body = b"<a href=\"" + location.encode() + b"\">moved</a>"
        if body_behaviour == "endless":
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            return self.send_endless_chunks()
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if body_behaviour == "drip":
            return self.drip(body)
        self.wfile.write(body)

    def send_endless_chunks(self, limit=None):
        """16 kB chunks of spaces, up to `limit` bytes or until the client goes."""
        chunk = b" " * 16384
        total = 0
        try:
            while limit is None or total < limit:
                piece = chunk if limit is None else chunk[:min(len(chunk), limit - total)]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                total += len(piece)
            self.wfile.write(b"0\r\n\r\n")
        except OSError:
            self.close_connection = True

    def drip(self, body):
        """The body a byte every 0.2 s."""
        try:
            for index in range(len(body)):
                self.wfile.write(body[index:index + 1])
                self.wfile.flush()
                time.sleep(0.2)
        except OSError:
            self.close_connection = True

    def answer(self, status, body, content_type="application/octet-stream"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def wait_for_go(self, account):
        holds = self.site.state / "holds"
        holds.mkdir(exist_ok=True)
        (holds / f"{account}.waiting").write_text("waiting\n")
        for _ in range(HOLD_LIMIT * 20):
            if (holds / f"{account}.go").exists():
                return
            time.sleep(0.05)

    def serve(self, scenario_name, scenario, name, account=None):
        if scenario.get("hold") == name and account is not None:
            self.wait_for_go(account)
        behaviour = scenario.get("serve", {}).get(name)
        body = self.site.file(scenario_name, name)
        if isinstance(behaviour, tuple) and behaviour[0] == "status":
            return self.answer(behaviour[1], b"the stand-in refuses")
        if isinstance(behaviour, tuple) and behaviour[0] == "size":
            body = (body * (behaviour[1] // len(body) + 1))[:behaviour[1]]
            return self.answer(200, body)
        if behaviour in ("chunked-oversize", "endless"):
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            return self.send_endless_chunks(8192 if behaviour == "chunked-oversize" else None)
        if isinstance(behaviour, tuple) and behaviour[0] == "paced":
            return self.serve_paced(body, account, **behaviour[1])
        if behaviour == "drip":
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            return self.drip(body)
        if behaviour == "silent":
            time.sleep(30)
            self.close_connection = True
            return
        return self.answer(200, body)

    def serve_paced(self, body, account, chunked=False, hold_at_half=False, cut_at_half=False):
        self.send_response(200)
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()

        def send(part):
            for start in range(0, len(part), PACED_PIECE):
                piece = part[start:start + PACED_PIECE]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece) if chunked else piece)
                self.wfile.flush()
                time.sleep(PACED_PAUSE)

        half = len(body) // 2
        try:
            send(body[:half])
            if hold_at_half and account is not None:
                self.wait_for_go(account)
            if cut_at_half:
                # The connection ends short of the length, or of the
                # chunked body's last chunk.
                self.close_connection = True
                return
            send(body[half:])
            if chunked:
                self.wfile.write(b"0\r\n\r\n")
        except OSError:
            self.close_connection = True


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, family, context):
        self.address_family = family
        self.context = context
        super().__init__(address, Handler)

    def get_request(self):
        raw, address = self.socket.accept()
        # The handshake runs on the connection's own thread (Handler.setup),
        # so a slow client never holds up the others.
        return self.context.wrap_socket(raw, server_side=True, do_handshake_on_connect=False), address


def serve(state):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(state / "server.pem", state / "server.key")
    Handler.site = Site(state)
    (state / "logs").mkdir(exist_ok=True)
    servers = []
    try:
        servers.append(Server(("127.0.0.1", 443), socket.AF_INET, context))
    except OSError as error:
        (state / "skip.txt").write_text(f"the release site stand-in cannot listen on 127.0.0.1:443 ({error})\n")
        return
    try:
        servers.append(Server(("::1", 443), socket.AF_INET6, context))
    except OSError:
        pass  # no IPv6 loopback here; clients fall back to 127.0.0.1
    for server in servers[1:]:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    (state / "ready").write_text(f"{os.getpid()}\n")
    servers[0].serve_forever()


def stop(state):
    pid_file = state / "server.pid"
    if not pid_file.exists():
        return
    try:
        os.kill(int(pid_file.read_text()), signal.SIGTERM)
    except (ValueError, ProcessLookupError):
        pass
    pid_file.unlink()


def start(state, tools, sample_module=None):
    stop(state)
    shutil.rmtree(state, ignore_errors=True)
    state.mkdir(parents=True)
    if os.geteuid() != 0:
        (state / "skip.txt").write_text(
            "the release site stand-in listens on port 443 and needs root: run the tests as root "
            "(tools/test does so in a private network namespace)\n")
        return
    make_certificates(state)
    make_scenario_files(state, tools, sample_module)
    log = open(state / "server.log", "w")
    server = subprocess.Popen([sys.executable, __file__, "serve", "--state", str(state)], stdin=subprocess.DEVNULL,
                              stdout=log, stderr=log, start_new_session=True)
    (state / "server.pid").write_text(f"{server.pid}\n")
    for _ in range(200):
        if (state / "ready").exists() or (state / "skip.txt").exists():
            return
        if server.poll() is not None:
            sys.exit(f"the release site stand-in ended at start; see {state / 'server.log'}")
        time.sleep(0.05)
    sys.exit("the release site stand-in did not start within 10 seconds")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("command", choices=["start", "stop", "serve"])
    parser.add_argument("--state", type=Path, required=True)
    parser.add_argument("--tools", type=Path)
    parser.add_argument("--sample-module", type=Path)
    arguments = parser.parse_args()
    if arguments.command == "start":
        start(arguments.state, arguments.tools, arguments.sample_module)
    elif arguments.command == "stop":
        stop(arguments.state)
    else:
        serve(arguments.state)


if __name__ == "__main__":
    main()
