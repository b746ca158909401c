"""Silent installation of a large payload and of a payload of many small files under Wine,
against native extraction of the same pack by the pack tool (the same inflater), an NSIS 3
installer of the same files (zlib, each file compressed on its own, as in our pack), the
bare writer (the same files written from memory by a plain single-threaded loop, after the
floor's start) and the floor program (the platform's own start of a GUI program that uses
the shell). Prints medians and writes them as JSON.

Work: wall time minus the floor's. The work ratio is ours / NSIS's, both less the floor;
the writer ratio is ours / the bare writer's, both less the floor.

Phases: the benchmark's installers are built with their phase times (install/phase_times.h);
each run's are printed, and their medians. The large payload is also installed with its two
shortcuts, to see the shortcut step's phases.

Wall time: from the start of the process to its end (spawn to wait4).
Peak memory: the maximum resident set size that the kernel reports for the process at its
end (wait4's ru_maxrss). Under Wine the Windows program is that very process (the wine
script execs the loader), so this is the installer's own peak, pack mapping and buffers
included; the shared wineserver is not counted.

One interleaved run: every round runs each series once, in turn (for each payload the
installer, native extraction, with --baseline the baseline build's installer and native
extraction, and the NSIS installer; then the floor), so that a change of the machine's load
touches all of them alike. The first round is a warm-up and is not counted.

With a display (DISPLAY set) it also shows the setup window of each build and reports, over
10 s while idle, first visible, then minimised by its own button, its frames a second (the
presentations in Wine's DXGI trace) and the processor time it takes, in cores: the installer's own
threads, the Direct3D command thread that Wine runs in the installer's process, the
wineserver and the X server.
"""
import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import time
from pathlib import Path

MIB = 2.0**20
WINDOW_TITLE = "Orvelund Diegimo Programa"
# The window is centred on the 1920 x 1080 screen; its own minimise button.
MINIMISE_BUTTON = (570 + 698 + 16, 295 + 8 + 14)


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


class Series:
    def __init__(self, name, argv, prepare, expected_code, phase_file=None):
        self.name, self.argv, self.prepare, self.expected_code = name, argv, prepare, expected_code
        self.phase_file = phase_file
        self.times, self.peaks, self.phases = [], [], []

    def run(self, env, counted):
        self.prepare()
        if self.phase_file:
            self.phase_file.unlink(missing_ok=True)
            env = dict(env, ORVELUND_PHASE_TIMES_FILE=win_path(self.phase_file))
        seconds, peak, code = measure(self.argv, env)
        if code != self.expected_code:
            sys.exit("%s ended with %d" % (self.name, code))
        if counted:
            self.times.append(seconds)
            self.peaks.append(peak)
            phases = read_phases(self.phase_file)
            if phases:
                phases["process"] = seconds
                self.phases.append(phases)

    def summary(self):
        return {"median_s": statistics.median(self.times), "min_s": min(self.times),
                "max_s": max(self.times), "peak_mib": statistics.median(self.peaks)}


class Build:
    """One build's installer, its pack and the pack tool that made it; `nsis` is the series
    of the NSIS installer of the same payload."""

    def __init__(self, label, installer, pack, pack_tool, work, nsis, writer, with_links):
        self.label, self.installer, self.pack, self.pack_tool = label, installer, pack, pack_tool
        self.nsis, self.writer = nsis, writer
        listing = subprocess.run([pack_tool, "list", pack], check=True, capture_output=True,
                                 text=True).stdout.splitlines()
        raw, packed, count = listing[-1].split()[:3]
        self.raw, self.packed, self.entries = int(raw), int(packed), int(count)
        # Entry lines start with their raw size; a header line (newer tools) does not.
        self.largest = max(int(line.split()[0]) for line in listing[:-1]
                           if line.split() and line.split()[0].isdigit())
        self.pack_bytes = os.path.getsize(pack)
        self.target = work / "installed"
        self.native = work / "native"
        self.installer_series = Series(
            "installer (--silent, under Wine)", ["wine", installer, "--silent", "--dir",
                                                 win_path(self.target), "--no-launch",
                                                 "--no-shortcuts", "--no-registry"],
            fresh(self.target, False), 0, work / "phases.txt")
        self.links_series = None
        if with_links:
            linked = work / "linked"
            self.links_series = Series(
                "installer with its two shortcuts", ["wine", installer, "--silent", "--dir",
                                                     win_path(linked), "--no-launch",
                                                     "--no-registry"],
                fresh(linked, False), 0, work / "phases-linked.txt")
        self.native_series = Series(
            "native extraction (orvelund-pack)", [pack_tool, "extract", pack, str(self.native)],
            fresh(self.native, True), 0)

    def same_files(self, with_nsis):
        same_folders(self.label + ": the installer", self.target, self.native)
        if with_nsis:  # the NSIS installer carries this build's payload folder
            same_folders(self.label + ": the NSIS installer", self.nsis.target, self.native)


def read_phases(phase_file):
    """The phase times of one run ({} when its installer does not write them)."""
    if not phase_file or not phase_file.exists():
        return {}
    lines = phase_file.read_text().split("\n")
    fields = [f.split("=") for f in lines[0].split()] if lines else []
    return {name: float(value) for name, value in fields}


PHASE_ROWS = ("process", "whole", "planning", "folders", "inflating", "creating", "writing",
              "closing", "uninstaller", "com_start", "known_folders", "link_objects",
              "link_saves", "registry")


def print_phases(name, runs):
    """One column per run, then the medians."""
    if not runs:
        return
    print("  phases of %s, seconds (each run, then the median):" % name)
    for row in PHASE_ROWS:
        values = [r.get(row, 0.0) for r in runs]
        if row not in ("process", "whole") and max(values) < 0.0005:
            continue
        print("    %-14s %s   | %7.3f" % (row, " ".join("%7.3f" % v for v in values),
                                         statistics.median(values)))


def writer_listing(payload, listing):
    """The bare writer's listing of `payload`: folders (parents first), then files."""
    folders, files = [], []
    for top, dirs, names in os.walk(payload):
        dirs.sort()
        relative = os.path.relpath(top, payload)
        if relative != ".":
            folders.append(relative.replace("/", "\\"))
        for name in sorted(names):
            path = os.path.join(top, name)
            files.append((os.path.getsize(path),
                          os.path.relpath(path, payload).replace("/", "\\")))
    lines = ["D " + f for f in folders] + ["F %d %s" % f for f in files]
    listing.write_text("\n".join(lines) + "\n", encoding="utf-8")


def same_folders(what, folder, native):
    """The payload's files as the native extraction writes them; the installer's own two
    files (its uninstaller and, in a folder it made, its ownership record) left out."""
    same = subprocess.run(["diff", "-r", "-q", "-x", "UninstallOrvelund.exe", "-x",
                           "UninstallOrvelund.id", str(folder), str(native)],
                          capture_output=True, text=True)
    if same.returncode != 0:
        sys.exit("%s and the native extraction differ:\n%s" % (what, same.stdout))


NSIS_SCRIPT = """; The same payload as an NSIS 3 installer: silent, 64-bit, zlib with each file
; compressed on its own (not solid), every file under the folder given with /D=.
Unicode true
Target amd64-unicode
SetCompressor zlib
SilentInstall silent
RequestExecutionLevel user
Name "Orvelund"
OutFile "{out}"
InstallDir "$LOCALAPPDATA\\Orvelund"
Section
  SetOutPath "$INSTDIR"
  File /r "{payload}\\*"
SectionEnd
"""


def payload_stamp(payload):
    """Names, sizes and modification times of every file of `payload`, as one text."""
    lines = []
    for top, dirs, names in os.walk(payload):
        dirs.sort()
        for name in sorted(names):
            info = os.stat(os.path.join(top, name))
            lines.append("%s %d %d" % (os.path.relpath(os.path.join(top, name), payload),
                                       info.st_size, info.st_mtime_ns))
    return "\n".join(lines)


def nsis_series(makensis, payload, work, cache):
    """Builds the NSIS installer of `payload` (kept in `cache` while the payload and the
    script stay the same: makensis takes minutes over 20,000 files) and returns its
    series, installing into `work`."""
    cache.mkdir(parents=True, exist_ok=True)
    script, exe, stamp = cache / "installer.nsi", cache / "installer.exe", cache / "stamp"
    text = NSIS_SCRIPT.format(out=exe, payload=Path(payload).resolve())
    expected = text + "\n" + payload_stamp(payload)
    if not exe.exists() or not stamp.exists() or stamp.read_text() != expected:
        stamp.unlink(missing_ok=True)
        script.write_text(text)
        subprocess.run([makensis, "-V1", str(script)], check=True)
        stamp.write_text(expected)
    work.mkdir(parents=True, exist_ok=True)
    target = work / "installed"
    # /D must come last and takes the folder without quotes.
    series = Series("NSIS 3 installer (/S, zlib, under Wine)",
                    ["wine", str(exe), "/S", "/D=" + win_path(target)], fresh(target, False), 0)
    series.target, series.exe_bytes = target, os.path.getsize(exe)
    return series


def writer_series(writer, payload, work):
    """The bare writer of `payload`'s files, into a fresh folder in `work`."""
    work.mkdir(parents=True, exist_ok=True)
    listing = work / "listing.txt"
    writer_listing(payload, listing)
    target = work / "written"
    return Series("bare writer (from memory, under Wine)",
                  ["wine", writer, win_path(listing), win_path(target)], fresh(target, False), 0)


def fresh(folder, create):
    def prepare():
        shutil.rmtree(folder, ignore_errors=True)
        if create:
            folder.mkdir(parents=True)
    return prepare


def ticks(stat_file):
    """User and system clock ticks so far of a process or thread (0 once it is gone)."""
    try:
        fields = Path(stat_file).read_text().rsplit(")", 1)[1].split()
    except OSError:
        return 0
    return int(fields[11]) + int(fields[12])


def wineserver_pids():
    """The wineserver of this Wine prefix (it is shared by every Wine process of the run)."""
    prefix = os.environ.get("WINEPREFIX", "")
    pids = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            if not (entry / "comm").read_text().startswith("wineserver"):
                continue
            environ = (entry / "environ").read_bytes().split(b"\0")
        except OSError:
            continue
        if ("WINEPREFIX=" + prefix).encode() in environ:
            pids.append(int(entry.name))
    return pids


def cores_busy(pid, xvfb_pid, seconds):
    """Cores busy over `seconds`: the installer's own threads, Wine's Direct3D command
    thread inside the installer's process (wined3d_cs), the wineserver and the X server."""
    def sample():
        parts = {"installer_threads": 0, "wined3d_cs_thread": 0, "wineserver": 0,
                 "x_server": ticks("/proc/%d/stat" % xvfb_pid) if xvfb_pid else 0}
        for task in Path("/proc/%d/task" % pid).glob("*"):
            try:
                name = (task / "comm").read_text().strip()
            except OSError:
                continue
            key = "wined3d_cs_thread" if name == "wined3d_cs" else "installer_threads"
            parts[key] += ticks(task / "stat")
        parts["wineserver"] = sum(ticks("/proc/%d/stat" % p) for p in wineserver_pids())
        return parts
    before, start = sample(), time.perf_counter()
    time.sleep(seconds)
    after, wall = sample(), time.perf_counter() - start
    tick = os.sysconf("SC_CLK_TCK")
    busy = {k: (after[k] - before[k]) / tick / wall for k in before}
    busy["total"] = sum(busy.values())
    return busy


def xdotool(*args):
    return subprocess.run(["xdotool", *[str(a) for a in args]], capture_output=True,
                          text=True).stdout.split()


def presentations(trace, start, end):
    """Presentations in the part of Wine's DXGI trace (WINEDEBUG=trace+dxgi) written between
    the byte offsets start and end: every Present of the swap chain is one line."""
    with open(trace, "rb") as f:
        f.seek(max(0, start))
        text = f.read(max(0, end - start)).decode("utf-8", "replace")
    return sum(1 for line in text.splitlines() if "d3d11_swapchain_Present" in line)


def idle_window(build, env, xvfb_pid, work, seconds=10.0):
    """Frames a second and cores busy with the idle setup window over `seconds`, visible and
    then minimised."""
    trace = work / ("fps-%d.log" % os.getpid())
    window_env = dict(env)
    window_env["WINEDEBUG"] = "-all,trace+dxgi"
    out = os.open(trace, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    devnull = os.open(os.devnull, os.O_RDWR)
    pid = os.posix_spawnp("wine", ["wine", build.installer], window_env, file_actions=[
        (os.POSIX_SPAWN_DUP2, devnull, 0), (os.POSIX_SPAWN_DUP2, out, 1),
        (os.POSIX_SPAWN_DUP2, out, 2)])
    os.close(devnull)
    os.close(out)
    try:
        deadline = time.monotonic() + 60
        while not xdotool("search", "--onlyvisible", "--name", "^%s$" % WINDOW_TITLE):
            if time.monotonic() > deadline:
                sys.exit("%s: the setup window did not appear" % build.label)
            time.sleep(0.2)
        time.sleep(2.0)
        figures = {}
        for state in ("visible", "minimised"):
            if state == "minimised":
                xdotool("mousemove", *MINIMISE_BUTTON)
                time.sleep(0.1)
                xdotool("click", 1)
                time.sleep(1.5)
            start, began = os.path.getsize(trace), time.perf_counter()
            figures[state + "_cores"] = cores_busy(pid, xvfb_pid, seconds)
            end, ended = os.path.getsize(trace), time.perf_counter()
            figures[state + "_fps"] = presentations(trace, start, end) / (ended - began)
    finally:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        trace.unlink(missing_ok=True)
    return figures


def figures(build, floor):
    inst, native = build.installer_series.summary(), build.native_series.summary()
    nsis = build.nsis.summary()
    writer = build.writer.summary()
    work = inst["median_s"] - floor["median_s"]
    nsis_work = nsis["median_s"] - floor["median_s"]
    writer_work = writer["median_s"] - floor["median_s"]
    bound_mib = (build.largest + build.pack_bytes) / MIB + floor["peak_mib"]
    exe_bytes = os.path.getsize(build.installer)
    return {
        "payload": {"entries": build.entries, "raw_mib": build.raw / MIB,
                    "pack_mib": build.pack_bytes / MIB, "largest_entry_mib": build.largest / MIB},
        "installer": inst, "native": native, "nsis": nsis, "writer": writer,
        "phases": build.installer_series.phases,
        "phases_with_shortcuts": build.links_series.phases if build.links_series else [],
        "installer_code_bytes": exe_bytes - build.pack_bytes,
        "nsis_exe_bytes": build.nsis.exe_bytes,
        "work_s": work, "nsis_work_s": nsis_work,
        "work_over_nsis": work / nsis_work if nsis_work > 0 else float("inf"),
        "writer_work_s": writer_work,
        "work_over_writer": work / writer_work if writer_work > 0 else float("inf"),
        "work_over_native": work / native["median_s"],
        "installer_over_native": inst["median_s"] / native["median_s"],
        "peak_bound_mib": bound_mib,
        "peak_minus_bound_mib": inst["peak_mib"] - bound_mib,
    }


def print_build(label, f, small):
    p = f["payload"]
    print("\n%s: payload of %d entries, %.1f MiB raw, pack %.1f MiB, largest entry %.1f MiB" %
          (label, p["entries"], p["raw_mib"], p["pack_mib"], p["largest_entry_mib"]))
    for name, s in (("installer (--silent, under Wine)", f["installer"]),
                    ("native extraction (orvelund-pack)", f["native"]),
                    ("NSIS 3 installer (zlib, not solid)", f["nsis"]),
                    ("bare writer (from memory)", f["writer"])):
        print("  %-34s median %7.3f s  (min %.3f, max %.3f)   peak memory %7.1f MiB" %
              (name, s["median_s"], s["min_s"], s["max_s"], s["peak_mib"]))
    print("  installer work = installer - floor       %7.3f s" % f["work_s"])
    print("  NSIS work = NSIS - floor                  %7.3f s" % f["nsis_work_s"])
    print("  bare writer work = writer - floor         %7.3f s" % f["writer_work_s"])
    print("  work ratio: ours / NSIS                   %7.2f   (target <= %.2f)" %
          (f["work_over_nsis"], 0.62 if small else 0.38))
    print("  work ratio: ours / bare writer            %7.2f   (target <= 1.10 with 20,000 "
          "small files)" % f["work_over_writer"])
    print("  installer code (exe - pack)               %7.3f MB (NSIS installer %.3f MB in all)" %
          (f["installer_code_bytes"] / 1e6, f["nsis_exe_bytes"] / 1e6))
    print("  work / native                             %7.2f   (target <= 1.3)" %
          f["work_over_native"])
    print("  installer / native                        %7.2f" % f["installer_over_native"])
    print("  peak - (largest + pack + floor's peak)    %7.1f MiB (target <= 8; bound %.1f MiB)" %
          (f["peak_minus_bound_mib"], f["peak_bound_mib"]))
    print_phases("the installer", f["phases"])
    print_phases("the installer with its two shortcuts", f["phases_with_shortcuts"])
    print_window(f)


def print_window(f):
    for state in ("visible", "minimised"):
        if "window" in f:
            c = f["window"][state + "_cores"]
            print("  idle window %-9s %6.1f frames/s, cores busy %5.2f: installer's threads "
                  "%.2f, Wine's wined3d_cs thread %.2f, wineserver %.2f, X server %.2f" %
                  (state, f["window"][state + "_fps"], c["total"], c["installer_threads"],
                   c["wined3d_cs_thread"], c["wineserver"], c["x_server"]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--installer", required=True)
    parser.add_argument("--pack", required=True)
    parser.add_argument("--pack-tool", required=True)
    parser.add_argument("--small-installer", required=True,
                        help="the installer of the payload of small files")
    parser.add_argument("--small-pack", required=True)
    parser.add_argument("--payload", required=True, help="the bench payload's folder")
    parser.add_argument("--small-payload", required=True)
    parser.add_argument("--makensis", default="makensis")
    parser.add_argument("--floor", required=True)
    parser.add_argument("--writer", required=True, help="the bare writer program")
    parser.add_argument("--work", required=True)
    parser.add_argument("--json", required=True, help="file the figures are written to")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--baseline", help="another build folder (with win/ and host/) to "
                        "measure in the same rounds, e.g. a build of an earlier commit; its "
                        "installer of small files is measured when it has one")
    parser.add_argument("--xvfb-pid", type=int, default=0)
    parser.add_argument("--no-window", action="store_true", help="skip the idle window")
    parser.add_argument("--window-only", action="store_true",
                        help="measure only the idle window (of this build and the baseline)")
    args = parser.parse_args()
    if args.runs < 5:
        sys.exit("--runs: at least 5")

    work = Path(args.work)
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    env = dict(os.environ)
    load_start = os.getloadavg()
    if args.window_only:
        window_only(args, env, work, load_start)
        return

    payloads = [("bench payload", args.installer, args.pack, args.payload,
                 "OrvelundSetupBench.exe", "bench.pak"),
                ("20,000 small files", args.small_installer, args.small_pack, args.small_payload,
                 "OrvelundSetupBenchSmall.exe", "small_files.pak")]
    builds, series = [], []
    for number, (name, installer, pack, payload, base_exe, base_pack) in enumerate(payloads):
        nsis = nsis_series(args.makensis, payload, work / ("nsis%d" % number),
                           Path(args.json).parent / ("nsis%d" % number))
        writer = writer_series(args.writer, payload, work / ("writer%d" % number))
        group = [Build("this build, %s" % name, installer, pack, args.pack_tool,
                       work / ("this%d" % number), nsis, writer, number == 0)]
        if args.baseline:
            base = Path(args.baseline)
            if (base / "win/tests" / base_exe).exists():
                group.append(Build("baseline %s, %s" % (base, name),
                                   str(base / "win/tests" / base_exe),
                                   str(base / "win/bench" / base_pack),
                                   str(base / "host/orvelund-pack"), work / ("base%d" % number),
                                   nsis, writer, number == 0))
        for b in group:
            b.window = number == 0  # the idle window is measured with the bench payload
        builds += group
        series += [s for b in group for s in (b.installer_series, b.native_series, b.links_series)
                   if s] + [nsis, writer]
    floor = Series("floor program under Wine", ["wine", args.floor], lambda: None, 0)
    series.append(floor)

    print("%d rounds (the first a warm-up): %s" %
          (args.runs + 1, ", ".join("%s [%s]" % (s.name, b.label) for b in builds
                                    for s in (b.installer_series, b.native_series))) +
          ", the NSIS installers, the bare writers, the floor")
    print("machine: %d processors, load average at start %.2f %.2f %.2f" %
          ((os.cpu_count() or 0,) + load_start))
    for round_number in range(args.runs + 1):
        for s in series:
            s.run(env, round_number > 0)
    for b in builds:
        b.same_files(with_nsis=b.label.startswith("this build"))

    floor_summary = floor.summary()
    results = {"time_utc": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime()),
               "runs": args.runs, "processors": os.cpu_count(), "load_average_start": load_start,
               "floor": floor_summary, "builds": {}}
    for b in builds:
        results["builds"][b.label] = figures(b, floor_summary)
    if os.environ.get("DISPLAY") and not args.no_window:
        for b in (b for b in builds if b.window):
            results["builds"][b.label]["window"] = idle_window(b, env, args.xvfb_pid, work)
    results["load_average_end"] = os.getloadavg()

    print("\nfloor program under Wine            median %7.3f s  (min %.3f, max %.3f)   "
          "peak memory %7.1f MiB" % (floor_summary["median_s"], floor_summary["min_s"],
                                     floor_summary["max_s"], floor_summary["peak_mib"]))
    for label, f in results["builds"].items():
        print_build(label, f, "small files" in label)
    print("\nload average at end %.2f %.2f %.2f" % results["load_average_end"])

    Path(args.json).parent.mkdir(parents=True, exist_ok=True)
    Path(args.json).write_text(json.dumps(results, indent=2) + "\n")
    print("figures written to %s" % args.json)
    shutil.rmtree(work, ignore_errors=True)


class WindowBuild:
    def __init__(self, label, installer):
        self.label, self.installer = label, installer


def window_only(args, env, work, load_start):
    if not os.environ.get("DISPLAY"):
        sys.exit("--window-only: no display")
    builds = [WindowBuild("this build", args.installer)]
    if args.baseline:
        base = Path(args.baseline) / "win/tests/OrvelundSetupBench.exe"
        if base.exists():
            builds.append(WindowBuild("baseline %s" % args.baseline, str(base)))
    print("machine: %d processors, load average at start %.2f %.2f %.2f" %
          ((os.cpu_count() or 0,) + load_start))
    results = {"time_utc": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime()),
               "processors": os.cpu_count(), "load_average_start": load_start, "builds": {}}
    for b in builds:
        results["builds"][b.label] = {"window": idle_window(b, env, args.xvfb_pid, work)}
    results["load_average_end"] = os.getloadavg()
    for label, f in results["builds"].items():
        print("\n%s" % label)
        print_window(f)
    print("\nload average at end %.2f %.2f %.2f" % results["load_average_end"])
    Path(args.json).parent.mkdir(parents=True, exist_ok=True)
    Path(args.json).write_text(json.dumps(results, indent=2) + "\n")
    print("figures written to %s" % args.json)
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
