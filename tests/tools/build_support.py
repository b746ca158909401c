"""Scratch Windows builds for the tests of the build itself: scripts/build in a folder of
its own, with the main build tree's host tools and third-party sources, so that only what
a test needs is configured and built there."""
import os
import shutil
import subprocess
from pathlib import Path

import pack_tool_support as tools

SETTINGS = ("PAYLOAD", "VERSION", "SIGN_CERT", "SIGN_PASSWORD_FILE", "SIGN_TIMESTAMP_URL")


def scratch_build(name):
    """A fresh folder for one scratch build tree (its Windows build goes to <folder>/win)."""
    path = tools.BUILD / "test-scratch" / "builds" / name
    shutil.rmtree(path, ignore_errors=True)
    path.mkdir(parents=True)
    return path


def run_build(folder, *targets, settings=None, env=None, cmake_args=None):
    """Runs scripts/build for the scratch tree `folder`, as `make NAME=value` would for
    each of `settings` ({"VERSION": "1.2.3"}); returns the finished process (text)."""
    environment = {k: v for k, v in os.environ.items()
                   if not k.startswith("ORVELUND_") and k != "SOURCE_DATE_EPOCH"}
    environment.update(ORVELUND_BUILD_DIR=str(folder), ORVELUND_HOST_BUILD_DIR=str(tools.HOST_TOOLS),
                       ORVELUND_THIRD_PARTY_DIR=str(tools.BUILD.parent / "third_party"),
                       ORVELUND_CCACHE_DIR=str(tools.BUILD.parent / "ccache"))
    for name, value in (settings or {}).items():
        assert name in SETTINGS, name
        environment[f"ORVELUND_{name}"] = str(value)
        environment[f"ORVELUND_{name}_SET"] = "1"
    if cmake_args is not None:
        environment["ORVELUND_CMAKE_ARGS"] = cmake_args
    environment.update(env or {})
    return subprocess.run([str(tools.SOURCE / "scripts" / "build"), *targets],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=environment,
                          timeout=1200)


def make_certificate(folder, password):
    """A throwaway self-signed code-signing certificate made with openssl in `folder`:
    (pfx, password file, certificate PEM)."""
    key, pem, pfx, password_file = (folder / n for n in ("key.pem", "cert.pem", "cert.pfx", "password"))
    password_file.write_text(password + "\n", "utf-8")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=Orvelund Test Signing", "-addext", "extendedKeyUsage=codeSigning",
                    "-keyout", key, "-out", pem], check=True, capture_output=True)
    subprocess.run(["openssl", "pkcs12", "-export", "-inkey", key, "-in", pem, "-out", pfx,
                    "-passout", f"file:{password_file}"], check=True, capture_output=True)
    return pfx, password_file, pem


def output_lines(proc):
    """The build's whole output to the terminal (stdout and stderr as they came), as text
    lines; bytes that are not UTF-8 would show as U+FFFD."""
    return proc.stdout.decode("utf-8", "replace").splitlines()
