#!/usr/bin/python3
"""scripts/build signs when given a certificate, and only then.

Makes a throwaway self-signed code-signing certificate, builds with it, and
verifies the Authenticode signature of every release's file, of the bundle's
copies and of the Windows Installer package with osslsigncode, the certificate standing as the trusted root. A wrong
password fails the build; the password never shows in its output; a
time-stamping server that takes the connection and never answers fails the
build within the time limit; and a build without the certificate is again the
unsigned bytes of before.

Builds into a folder of its own in build/, never dist/, so that it may run
beside everything that reads dist/. The osslsigncode on the PATH signs and
verifies: scripts/test runs this once with the machine's and once with Debian
12's own 2.5. Needs openssl and osslsigncode.
"""
import atexit
import hashlib
import json
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import unittest
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
import sys  # noqa: E402
sys.path.insert(0, str(REPO / "tests"))
import build_tmp  # noqa: E402
build_tmp.use_build_tmp()  # run by hand too: nothing in the system's temporary folder
(REPO / "build/tmp").mkdir(parents=True, exist_ok=True)
DIST = Path(tempfile.mkdtemp(prefix="signing-dist.", dir=REPO / "build/tmp"))
# Gone however the test ends, a failed set-up included (no tearDownClass then).
atexit.register(shutil.rmtree, DIST, ignore_errors=True)
PACKAGE = DIST / f"kelpora-{json.loads((REPO / 'builds/releases.json').read_text())['version']}.msi"
PASSWORD = "throwaway pass; not $HOME"  # blanks and shell characters on purpose


def digests():
    """{path below dist/: sha256} of every .arx, the bundle's copies included."""
    return {str(p.relative_to(DIST)): hashlib.sha256(p.read_bytes()).hexdigest() for p in sorted(DIST.rglob("*.arx"))
            if not p.relative_to(DIST).parts[0].startswith(".")}  # what the build keeps of the one before


def build(timeout=900, **environment):
    env = {k: v for k, v in os.environ.items() if not k.startswith("KELPORA_SIGN_")}
    env.update(environment)
    return subprocess.run(["bash", "scripts/build", "--dist", str(DIST)], cwd=REPO, env=env, capture_output=True,
                          text=True, timeout=timeout)


class SilentServer:
    """A TCP server on 127.0.0.1 that takes every connection and never answers;
    it stops by itself after `lasts` seconds, or when the test is done."""

    def __init__(self, lasts=120):
        self.socket = socket.create_server(("127.0.0.1", 0))
        self.socket.settimeout(0.2)
        self.port = self.socket.getsockname()[1]
        self.deadline = time.monotonic() + lasts
        self.done = threading.Event()
        self.taken = []
        self.thread = threading.Thread(target=self.serve, daemon=True)

    def serve(self):
        while not self.done.is_set() and time.monotonic() < self.deadline:
            try:
                self.taken.append(self.socket.accept()[0])
            except socket.timeout:
                pass
        for connection in self.taken:
            connection.close()
        self.socket.close()

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *_):
        self.done.set()
        self.thread.join()


class Signing(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        tmp = Path(cls.tmp.name)
        cls.cert, key, cls.pfx = tmp / "cert.pem", tmp / "key.pem", tmp / "cert.p12"
        quiet = {"check": True, "capture_output": True}
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=kelpora throwaway code signing", "-keyout", key, "-out", cls.cert,
                        "-addext", "keyUsage=critical,digitalSignature",
                        "-addext", "extendedKeyUsage=codeSigning"], **quiet)
        subprocess.run(["openssl", "pkcs12", "-export", "-inkey", key, "-in", cls.cert, "-out", cls.pfx,
                        "-passout", "env:KELPORA_TEST_PASSWORD"], env={**os.environ, "KELPORA_TEST_PASSWORD": PASSWORD},
                       **quiet)
        unsigned = build()
        assert unsigned.returncode == 0, unsigned.stdout + unsigned.stderr
        cls.unsigned = digests()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(DIST)
        cls.tmp.cleanup()

    def verify(self, path):
        return subprocess.run(["osslsigncode", "verify", "-CAfile", str(self.cert), "-in", str(path)],
                              capture_output=True, text=True)

    def test_signed_build_verifies_and_reverts(self):
        signed = build(KELPORA_SIGN_PKCS12=str(self.pfx), KELPORA_SIGN_PASSWORD=PASSWORD)
        self.assertEqual(signed.returncode, 0, signed.stdout + signed.stderr)
        self.assertNotIn(PASSWORD, signed.stdout + signed.stderr)
        files = digests()
        self.assertEqual(sorted(files), sorted(self.unsigned))
        for name, digest in files.items():
            with self.subTest(file=name):
                self.assertNotEqual(digest, self.unsigned[name], "not signed")
                result = self.verify(DIST / name)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertIn("Signature verification: ok", result.stdout)
                self.assertIn("kelpora throwaway code signing", result.stdout)
        package = self.verify(PACKAGE)
        self.assertEqual(package.returncode, 0, package.stdout + package.stderr)
        self.assertIn("kelpora throwaway code signing", package.stdout)
        for name in (n for n in files if n.startswith("kelpora.bundle/")):
            self.assertEqual(files[name], files[Path(name).name], f"{name} is not the file in dist/")
        # The check of the files accepts them signed.
        check = subprocess.run(["/usr/bin/python3", "tests/deliverables/check_deliverables.py", str(DIST)], cwd=REPO,
                               capture_output=True, text=True)
        self.assertEqual(check.returncode, 0, check.stdout)

        again = build()
        self.assertEqual(again.returncode, 0, again.stdout + again.stderr)
        self.assertEqual(digests(), self.unsigned, "without a certificate the build is not the unsigned bytes")
        self.assertNotEqual(self.verify(DIST / "kelpora_2026.arx").returncode, 0)
        self.assertNotEqual(self.verify(PACKAGE).returncode, 0, "the package stays signed without a certificate")

    def test_wrong_password_fails_the_build(self):
        result = build(KELPORA_SIGN_PKCS12=str(self.pfx), KELPORA_SIGN_PASSWORD="not it")
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("signing kelpora_", result.stderr)
        # osslsigncode's own words, which it prints on standard output in some versions.
        self.assertIn("Wrong password?", result.stderr)
        self.assertEqual(digests(), self.unsigned, "a failed build changed the folder")

    def test_time_stamping_server_that_never_answers_fails_in_time(self):
        limit = 2
        with SilentServer() as server:
            started = time.monotonic()
            result = build(timeout=100, KELPORA_SIGN_PKCS12=str(self.pfx), KELPORA_SIGN_PASSWORD=PASSWORD,
                           KELPORA_SIGN_TIMESTAMP=f"http://127.0.0.1:{server.port}", KELPORA_SIGN_TIME_LIMIT=str(limit))
            took = time.monotonic() - started
        self.assertNotEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertTrue(server.taken, "osslsigncode never reached the server")
        self.assertIn(f"osslsigncode did not finish within {limit} s", result.stderr)
        self.assertIn(f"no answer from the time-stamping server http://127.0.0.1:{server.port}", result.stderr)
        self.assertIn("signing kelpora_", result.stderr)
        self.assertLess(took, 60, "the build waited on the server far past the limit")
        self.assertNotIn(PASSWORD, result.stdout + result.stderr)
        self.assertEqual(digests(), self.unsigned, "a failed build changed the folder")

    def test_time_limit_that_is_no_number_fails_the_build(self):
        result = build(KELPORA_SIGN_PKCS12=str(self.pfx), KELPORA_SIGN_PASSWORD=PASSWORD, KELPORA_SIGN_TIME_LIMIT="2s")
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("KELPORA_SIGN_TIME_LIMIT is '2s', not a number of seconds", result.stderr)

    def test_password_without_certificate_fails_the_build(self):
        result = build(KELPORA_SIGN_PASSWORD=PASSWORD)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("KELPORA_SIGN_PKCS12 is not", result.stderr)
        self.assertNotIn(PASSWORD, result.stdout + result.stderr)


def shell(script, **environment):
    """A function of scripts/lib in bash: its exit code and what it says. One
    that waits fails, and nothing of it is left running."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("KELPORA_SIGN_")}
    env.update(environment)
    run = subprocess.Popen(["bash", "-c", f". scripts/lib/inputs.sh; . scripts/lib/sign.sh; {script}"], cwd=REPO,
                           env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True)
    try:
        _, said = run.communicate(timeout=20)
        return run.returncode, said
    except subprocess.TimeoutExpired:
        raise AssertionError(f"{script} did not end within 20 s") from None
    finally:
        if run.poll() is None:
            os.killpg(run.pid, signal.SIGKILL)
            run.communicate()


def check_signing(**environment):
    """scripts/lib/sign.sh's check of the settings, alone."""
    return shell("check_signing", **environment)


def certificate_limit():
    return int(subprocess.run(["bash", "-c", '. scripts/lib/inputs.sh; echo "$KELPORA_CERTIFICATE_LIMIT"'], cwd=REPO,
                              capture_output=True, text=True, check=True).stdout)


class Settings(unittest.TestCase):
    """What the settings may be, on both sides of each line; no build."""

    def setUp(self):
        self.tmp = Path(tempfile.mkdtemp(prefix="signing-settings.", dir=REPO / "build/tmp"))
        self.addCleanup(shutil.rmtree, self.tmp)

    def test_certificate_is_a_regular_file_of_bounded_size_never_waited_on(self):
        limit = certificate_limit()
        forms = {
            "a file": lambda path: path.write_bytes(b"pkcs12"),
            "a file at the bound": lambda path: path.write_bytes(b"\0" * limit),
            "a file one byte over it": lambda path: path.write_bytes(b"\0" * (limit + 1)),
            "a link to a file": lambda path: ((self.tmp / "real.p12").write_bytes(b"pkcs12"),
                                              path.symlink_to(self.tmp / "real.p12")),
            "a link to /dev/zero": lambda path: path.symlink_to("/dev/zero"),
            "a FIFO": os.mkfifo,
            "a folder": Path.mkdir,
            "nothing": lambda path: None,
        }
        taken = {"a file", "a file at the bound", "a link to a file"}
        for form, make in forms.items():
            with self.subTest(certificate=form):
                path = self.tmp / form.replace(" ", "-").replace("/", "_")
                make(path)
                code, said = check_signing(KELPORA_SIGN_PKCS12=str(path))
                self.assertEqual(code == 0, form in taken, said)
                if form not in taken:
                    self.assertIn(f"cannot read KELPORA_SIGN_PKCS12: {path}", said)
                # The identity too is read without waiting.
                self.assertEqual(shell("signing_identity", KELPORA_SIGN_PKCS12=str(path))[0], 0)

    def test_time_limit_is_a_number_of_seconds_within_its_bounds(self):
        certificate = self.tmp / "cert.p12"
        certificate.write_bytes(b"pkcs12")
        # (value, taken); None: unset, the default
        cases = [(None, True), ("1", True), ("60", True), ("3600", True), ("3601", False), ("0", False),
                 ("00", False), ("060", False), ("-1", False), ("", False), (" 5", False), ("5 ", False),
                 ("2s", False), ("1e3", False), ("+5", False), ("99999999999999999999", False)]
        for value, taken in cases:
            with self.subTest(limit=value):
                limit = {} if value is None else {"KELPORA_SIGN_TIME_LIMIT": value}
                code, said = check_signing(KELPORA_SIGN_PKCS12=str(certificate), **limit)
                self.assertEqual(code == 0, taken, said)
                if not taken:
                    self.assertIn(f"KELPORA_SIGN_TIME_LIMIT is '{value}', not a number of seconds from 1 to 3600",
                                  said)


if __name__ == "__main__":
    unittest.main()
