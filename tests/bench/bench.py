"""Silent installation of a large payload under Wine, against native extraction of the
same pack and the bare start of a trivial Windows program. Prints medians of N runs.

Wall time: from the start of the process to its end (spawn to wait4).
Peak memory: the maximum resident set size that the kernel reports for the process at its
end (wait4's ru_maxrss). Under Wine the Windows program is that very process (the wine
script execs the loader), so this is the installer's own peak, pack mapping and buffers
included; the shared wineserver is not counted.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path


def win_path(path):
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def measure(argv, env):
    """(seconds, peak RSS in MiB, exit code) of one run."""
    devnull = os.open(os.devnull, os.O_RDWR)
    try:
        start = time.perf_counter()
        pid = os.posix_spawnp(argv[0], argv, env, file_actions=[
            (os.POSIX_SPAWN_DUP2, devnull, 0), (os.POSIX_SPAWN_DUP2, devnull, 1),
            (os.POSIX_SPAWN_DUP2, devnull, 2)])
        _, status, usage = os.wait4(pid, 0)
        seconds = time.perf_counter() - start
    finally:
        os.close(devnull)
    return seconds, usage.ru_maxrss / 1024.0, os.waitstatus_to_exitcode(status)


def series(name, runs, prepare, argv, env, check):
    """Runs one warm-up and then `runs` measured runs; returns the median time and memory."""
    times, peaks = [], []
    for i in range(runs + 1):
        prepare()
        seconds, peak, code = measure(argv, env)
        check(code)
        if i > 0:
            times.append(seconds)
            peaks.append(peak)
    t, m = statistics.median(times), statistics.median(peaks)
    print("%-34s median %7.3f s  (min %.3f, max %.3f)   peak memory %7.1f MiB" %
          (name, t, min(times), max(times), m))
    return t, m


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--installer", required=True)
    parser.add_argument("--pack", required=True)
    parser.add_argument("--pack-tool", required=True)
    parser.add_argument("--trivial", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()

    work = Path(args.work)
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    env = dict(os.environ)

    listing = subprocess.run([args.pack_tool, "list", args.pack], check=True,
                             capture_output=True, text=True).stdout.splitlines()
    raw, packed, summary = listing[-1].split(None, 2)
    largest = max(int(line.split()[0]) for line in listing[1:-1])  # after the header
    print("payload: %s, %.1f MiB raw, %.1f MiB packed, largest entry %.1f MiB" %
          (summary, int(raw) / 2**20, int(packed) / 2**20, largest / 2**20))
    print("median of %d runs each, after one warm-up run\n" % args.runs)

    target = work / "installed"
    native = work / "native"

    def fresh(folder):
        def prepare():
            shutil.rmtree(folder, ignore_errors=True)
            if folder == native:
                folder.mkdir()
        return prepare

    def expect(code_wanted, what):
        def check(code):
            if code != code_wanted:
                sys.exit("%s ended with %d" % (what, code))
        return check

    installer_time, installer_mem = series(
        "installer (--silent, under Wine)", args.runs, fresh(target),
        ["wine", args.installer, "--silent", "--dir", win_path(target), "--no-launch",
         "--no-shortcuts", "--no-registry"], env, expect(0, "the installer"))
    native_time, native_mem = series(
        "native extraction (orvelund-pack)", args.runs, fresh(native),
        [args.pack_tool, "extract", args.pack, str(native)], env, expect(0, "orvelund-pack"))
    start_time, start_mem = series(
        "trivial program under Wine", args.runs, lambda: None, ["wine", args.trivial], env,
        expect(0, "the trivial program"))

    same = subprocess.run(["diff", "-r", "-q", "-x", "UninstallOrvelund.exe", str(target),
                           str(native)], capture_output=True, text=True)
    if same.returncode != 0:
        sys.exit("the installer and the native extraction differ:\n" + same.stdout)

    print("\ninstaller / native                 %6.2f" % (installer_time / native_time))
    print("(installer - Wine start) / native  %6.2f" %
          ((installer_time - start_time) / native_time))
    print("installer peak memory - trivial program's: %.1f MiB (largest entry %.1f MiB)" %
          (installer_mem - start_mem, largest / 2**20))
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
