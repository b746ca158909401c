"""The setup window through a screen reader's eyes: a client in another process reads the
window's accessible tree, follows its events and installs by default actions alone; the
uninstaller's and the installer's message boxes are system boxes, readable the same way."""
import os
import queue
import shutil
import subprocess
import threading
import time

import harness
import setup_screen_support as screen

READER = harness.BUILD / "tests" / "reader_client.exe"

# Roles and states of the accessibility layer.
STATIC, TEXT, BUTTON, CHECK, PROGRESS = 0x29, 0x2A, 0x2B, 0x2C, 0x30
UNAVAILABLE, FOCUSED, CHECKED, READONLY, DEFAULT, FOCUSABLE = 0x1, 0x4, 0x10, 0x40, 0x100, 0x100000
QUIET = 2.0  # how long an unchanged window is watched for events

FOOTER = "Serveris: https://game.orvelund.example \u00b7 CDN: https://cdn.orvelund.example"
CARD = [(STATIC, "ORVELUND: PELENŲ GIESMĖ", READONLY),
        (STATIC, "Įdiekite oficialų Orvelund Paleidiklį ir 3D žaidimo klientą į savo kompiuterį.",
         READONLY)]
CAPTION = [(BUTTON, "Sumažinti", 0), (BUTTON, "Uždaryti", 0)]


class Reader:
    """The client program, one command at a time; its events are gathered as they come."""

    def __init__(self, title=screen.WINDOW_TITLE):
        self.proc = harness.WineProcess(["wine", str(READER), title], env=harness.wine_env(),
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL)
        self.lines = queue.Queue()
        self.events = []
        self.reading = threading.Thread(target=self._read, daemon=True)
        self.reading.start()
        try:
            first = self.lines.get(timeout=60)
        except queue.Empty:
            # Not ready in a minute: where it is, with the world's stacks.
            raise self.proc.hung(60) from None
        assert first == ["ready"], first

    def _read(self):
        for raw in self.proc.stdout:
            self.lines.put(raw.decode("utf-8").rstrip("\n").split("\t"))

    def _next(self, timeout):
        fields = self.lines.get(timeout=timeout)
        if fields[0] == "event":
            self.events.append(fields)
        return fields

    def command(self, line, timeout=60):
        """Sends a command; returns its answer lines (events in between are gathered)."""
        self.send(line)
        return self.answer(timeout)

    def send(self, line):
        self.proc.stdin.write((line + "\n").encode("utf-8"))
        self.proc.stdin.flush()

    def answer(self, timeout=60, until=("end", "done", "error")):
        """The answer lines of the command sent, up to the first of the kinds `until`. An
        answer that does not come within `timeout` fails as the client hung (with the
        world's stacks)."""
        answer = []
        while True:
            try:
                fields = self._next(timeout)
            except queue.Empty:
                raise self.proc.hung(timeout) from None
            if fields[0] == "event":
                continue
            answer.append(fields)
            if fields[0] in until:
                return answer

    def tree(self):
        """({child: item} in order, the focused child)."""
        answer = self.command("tree")
        items = []
        focus = None
        for fields in answer:
            if fields[0] == "item":
                child, role, state = int(fields[1]), int(fields[2]), int(fields[3])
                x, y, w, h, hit = (int(v) for v in fields[7:12])
                items.append({"child": child, "role": role, "state": state, "name": fields[4],
                              "value": fields[5], "action": fields[6], "rect": (x, y, w, h),
                              "hit": hit})
            elif fields[0] == "focus":
                focus = int(fields[1])
        return items, focus

    def press(self, name):
        answer = self.command("do " + name)
        assert answer[-1] == ["done", "0"], (name, answer)

    def set_value(self, name, text):
        answer = self.command("set " + name + "\t" + text)
        assert answer[-1] == ["done", "0"], (name, answer)

    def wait_event(self, predicate, timeout=60, what=None, found=None):
        """The first event gathered from now on (or already gathered and not yet taken) for
        which predicate(event) holds; events before it are taken too. When none comes within
        `timeout` the test fails, saying `what` it waited for and the events taken meanwhile
        (and `found()` when given)."""
        deadline = time.monotonic() + timeout
        taken = []
        while True:
            while self.events:
                event = self.events.pop(0)
                if predicate(event):
                    return event
                taken.append(event)
            left = deadline - time.monotonic()
            if left <= 0:
                raise harness.WaitTimedOut("%s (waited %s s; found: events %r%s)" % (
                    what or harness.describe(predicate), timeout, taken[-20:],
                    "; " + found() if found else ""))
            try:
                self._next(min(left, 0.5))
            except queue.Empty:
                pass

    def quiet_for(self, seconds):
        """The events that came within `seconds` (an unchanged window sends none)."""
        self.events.clear()
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            try:
                self._next(max(0.01, end - time.monotonic()))
            except queue.Empty:
                pass
        seen, self.events = self.events, []
        return seen

    def close(self):
        if self.proc.poll() is None:
            try:
                self.proc.stdin.write(b"quit\n")
                self.proc.stdin.flush()
                self.proc.wait(timeout=10)
            except (OSError, subprocess.TimeoutExpired):
                self.proc.kill()
                self.proc.wait()
        self.reading.join(timeout=10)
        self.proc.stdin.close()
        self.proc.stdout.close()


def event(kind, name=None):
    return lambda e: e[1] == kind and (name is None or (len(e) > 4 and e[4] == name))


class ScreenReaderInstall(screen.ScreenRunCase):
    scratch_prefix = "screen-reader-"

    def setUp(self):
        super().setUp()
        self.typed = self.root / "Kitas"
        self.folder = self.root / "Žaidimai" / "Orvelund"
        self.record = self.root / "launch-record.txt"
        self.reader = None

    def tearDown(self):
        if self.reader is not None:
            self.reader.close()
        super().tearDown()

    def assert_items(self, items, expected):
        """Roles, names and states of the items in order; the value where one is given."""
        self.assertEqual([(i["role"], i["name"]) for i in items],
                         [(role, name) for role, name, *_ in expected])
        for item, (role, name, state, *value) in zip(items, expected):
            self.assertEqual(item["state"] & ~FOCUSED, state, name)
            if value:
                self.assertEqual(item["value"], value[0], name)
            # Every item lies inside the window, and a hit at its centre finds it.
            x, y, w, h = item["rect"]
            self.assertTrue(0 <= x and 0 <= y and x + w <= screen.WIDTH and y + h <= screen.HEIGHT
                            and w > 0 and h > 0, (name, item["rect"]))
            self.assertEqual(item["hit"], item["child"], name)

    def test_reader_reads_the_window_and_installs_by_default_actions(self):
        self.run_ = screen.SetupRun(screen.LARGE_EXE, "--dir", harness.win_path(self.typed),
                                    env={"ORVELUND_LAUNCH_RECORD": harness.win_path(self.record)})
        screen.park_pointer()
        harness.xdotool("windowfocus", "--sync", self.run_.window)
        self.reader = Reader()
        reader = self.reader

        items, focus = reader.tree()
        field_state = FOCUSABLE
        self.assert_items(items, CARD + [
            (STATIC, "Diegimo aplankas:", READONLY),
            (TEXT, "Diegimo aplankas:", field_state, harness.win_path(self.typed)),
            (BUTTON, "Naršyti...", FOCUSABLE),
            (CHECK, "Sukurti nuorodą darbalaukyje", FOCUSABLE | CHECKED),
            (CHECK, "Sukurti Start Menu nuorodą", FOCUSABLE | CHECKED),
            (CHECK, "Paleisti Orvelund Launcher po diegimo", FOCUSABLE | CHECKED),
            (BUTTON, "ĮDIEGTI ORVELUND", FOCUSABLE | DEFAULT),
            (STATIC, FOOTER, READONLY)] + CAPTION)
        rects = {i["name"]: i["rect"] for i in items}
        self.assertEqual(rects["ĮDIEGTI ORVELUND"], (504, 396, 210, 44))
        self.assertEqual(rects["Sumažinti"], (698, 8, 32, 28))
        self.assertEqual(rects["Uždaryti"], (736, 8, 32, 28))
        self.assertEqual(rects["Naršyti..."][2:], (110, 32))
        field = [i for i in items if i["role"] == TEXT][0]["rect"]
        self.assertEqual((field[0], field[1], field[2]), (48, 200, 560))
        for box, item in zip(screen.CHECKBOX_BOXES, [i for i in items if i["role"] == CHECK]):
            self.assertEqual(item["rect"][:2], box[:2])
        self.assertEqual([i["action"] for i in items if i["role"] in (BUTTON, CHECK)],
                         ["Paspausti", "Atžymėti", "Atžymėti", "Atžymėti", "Paspausti",
                          "Paspausti", "Paspausti"])
        self.assertNotEqual(focus, items[3]["child"], "a control is focused before any key")

        # Tab goes through the controls; each one is announced as it takes the focus.
        self.assertEqual(reader.quiet_for(QUIET), [], "the unchanged ready window sent events")
        for name in ["Diegimo aplankas:", "Naršyti...", "Sukurti nuorodą darbalaukyje",
                     "Sukurti Start Menu nuorodą", "Paleisti Orvelund Launcher po diegimo",
                     "ĮDIEGTI ORVELUND"]:
            harness.xdotool("key", "--clearmodifiers", "Tab")
            got = reader.wait_event(event("focus"), timeout=20, what="no focus event for " + name)
            self.assertIsNotNone(got, "no focus event for " + name)
            self.assertEqual(got[4], name)
            self.assertTrue(int(got[6]) & FOCUSED, got)
        items, focus = reader.tree()
        self.assertEqual(items[focus - 1]["name"], "ĮDIEGTI ORVELUND")
        self.assertEqual(reader.quiet_for(QUIET), [], "the unchanged focused window sent events")

        # A check box cleared by its default action, as a click clears it: announced, drawn.
        reader.press("Sukurti nuorodą darbalaukyje")
        got = reader.wait_event(event("state", "Sukurti nuorodą darbalaukyje"), timeout=20,
                                what="no state change for the check box")
        self.assertIsNotNone(got, "no state change for the check box")
        self.assertFalse(int(got[6]) & CHECKED, got)
        self.assertIsNotNone(screen.wait_picture(
            lambda p: screen.checked_boxes(p) == [False, True, True], timeout=10))
        # The folder set through the field's value, as typing would.
        reader.set_value("Diegimo aplankas:", harness.win_path(self.folder))
        got = reader.wait_event(event("value", "Diegimo aplankas:"), timeout=20,
                                what="no value change for the folder field")
        self.assertIsNotNone(got, "no value change for the folder field")
        self.assertEqual(got[5], harness.win_path(self.folder))

        # The action button's default action starts the installation.
        reader.press("ĮDIEGTI ORVELUND")
        self.assertIsNotNone(reader.wait_event(event("reorder"), timeout=30,
                                               what="no reorder"), "no reorder")
        progress = []

        def finish_announced(e):
            if e[1] == "value" and e[5].endswith(" %"):
                progress.append(e)
            return event("name", "UŽBAIGTI IR PALEISTI")(e)

        finished = reader.wait_event(finish_announced, timeout=240,
                                     what="the finish button was not announced")
        self.assertIsNotNone(finished, "the finish button was not announced")
        values = [int(e[5][:-2]) for e in progress]
        self.assertGreater(len(values), 1, progress)
        self.assertEqual(values[-1], 100, progress)
        self.assertEqual(values, sorted(values), progress)
        # A moving bar is announced at most every quarter second (its end at once).
        times = [int(e[3]) for e in progress[:-1]]
        gaps = [b - a for a, b in zip(times, times[1:])]
        self.assertTrue(all(gap >= 200 for gap in gaps), gaps)

        items, _ = reader.tree()
        folder_line = "Diegimo aplankas: " + harness.win_path(self.folder)
        self.assert_items(items, CARD + [
            (STATIC, "Orvelund sėkmingai įdiegtas!", READONLY),
            (PROGRESS, "", READONLY, "100 %"),
            (STATIC, folder_line, READONLY),
            (BUTTON, "UŽBAIGTI IR PALEISTI", FOCUSABLE | DEFAULT),
            (STATIC, FOOTER, READONLY)] + CAPTION)
        self.assertEqual(reader.quiet_for(QUIET), [], "the unchanged finished window sent events")
        self.assertTrue((self.folder / "UninstallOrvelund.exe").is_file())
        self.assertFalse(harness.desktop_shortcut().exists())
        self.assertTrue(harness.start_menu_shortcut().exists())

        reader.press("UŽBAIGTI IR PALEISTI")
        self.assertEqual(self.run_.wait_exit(timeout=60), 0)
        self.assertIsNotNone(screen.file_text_after(self.record, timeout=30,
                                                    what="the launcher was not started"),
                             "the launcher was not started")

    def test_the_action_button_does_nothing_while_installing(self):
        # The installation waits behind an uninstaller's question until both presses are
        # made: an installation that ended before them would take the close.
        release = self.hold_installations(self.folder)
        self.run_ = screen.SetupRun(screen.LARGE_EXE, "--dir", harness.win_path(self.folder),
                                    "--no-launch")
        self.reader = Reader()
        self.reader.press("ĮDIEGTI ORVELUND")
        got = self.reader.wait_event(event("name", "DIEGIAMA..."), timeout=30,
                                     what="the installing button was not announced")
        self.assertIsNotNone(got, "the installing button was not announced")
        self.assertTrue(int(got[6]) & UNAVAILABLE, got)
        answer = self.reader.command("do DIEGIAMA...")
        self.assertNotEqual(answer[-1], ["done", "0"], answer)
        # "Uždaryti" is ignored while the installation runs, as "X" is.
        self.reader.press("Uždaryti")
        time.sleep(1)
        self.assertIsNone(self.run_.proc.poll(), "the window closed during the installation")
        release()

        def window_state():
            # What the window says now, and whether it still runs, name the fault.
            alive = self.run_.proc.poll() is None
            items = [(i["name"], i["value"], i["state"]) for i in self.reader.tree()[0]] if alive else []
            return "window running: %s, tree: %r" % (alive, items)

        self.reader.wait_event(event("name", "UŽBAIGTI IR PALEISTI"), timeout=240,
                               what="a name event for the finish button", found=window_state)
        self.assertIsNone(self.run_.proc.poll(), "the window closed during the installation")
        self.reader.press("Uždaryti")
        self.assertEqual(self.run_.wait_exit(timeout=60), 0)


# Rounds of the close under readers; more for a loop outside the suite.
CLOSE_ROUNDS = int(os.environ.get("ORVELUND_READER_CLOSE_ROUNDS", "3"))
READERS_AT_CLOSE = 4
# Calls of one reader overlapping, as a reader's own threads' do: one thread each in the suite
# (with two, every call answered on the window's thread between frames, a reader on a machine
# at load 30 waited over two minutes for its first round); more for a loop outside it.
THREADS_PER_READER = int(os.environ.get("ORVELUND_READER_CLOSE_THREADS", "1"))


class CloseUnderReaders(screen.ScreenRunCase):
    """The window closed by one screen reader while others read its whole tree without a
    pause: the window ends at once with exit code 0, and every reader's questions are
    answered (or fail) without hanging, round after round."""
    scratch_prefix = "screen-reader-close-"

    def setUp(self):
        super().setUp()
        self.readers = []

    def tearDown(self):
        for reader in self.readers:
            reader.close()
        super().tearDown()

    def test_the_window_closes_while_readers_read(self):
        for round_ in range(CLOSE_ROUNDS):
            self.one_round(round_)

    def one_round(self, round_):
        self.run_ = screen.SetupRun(harness.SETUP_EXE, "--no-launch", "--dir",
                                    harness.win_path(self.root / "Orvelund"))
        self.readers = [Reader() for _ in range(READERS_AT_CLOSE + 1)]
        closer, *readers = self.readers
        for reader in readers:
            reader.send("read %d" % THREADS_PER_READER)
        # Each reader through its first whole round (slow on a busy machine: every call is
        # answered on the window's thread between its frames).
        for reader in readers:
            self.assertEqual(reader.answer(timeout=120, until=("reading", "error", "end"))[-1],
                             ["reading"], "round %d: a reader did not start reading" % round_)
        closer.press("Uždaryti")
        # The closing reader goes on reading too, as a screen reader follows the close.
        closer.send("read")
        # A window that does not end fails as hung, with every thread's stack of the world.
        self.assertEqual(self.run_.wait_exit(timeout=30), 0,
                         "round %d: the window's exit" % round_)
        # Every reader's calls came back once the window was gone (a call left waiting on
        # the ended window fails as the reader hung).
        for reader in self.readers:
            answer = reader.answer(timeout=30)
            self.assertEqual([f[0] for f in answer if f[0] != "reading"], ["read", "end"],
                             "round %d: %r" % (round_, answer))
        for reader in self.readers:
            reader.close()
            self.assertEqual(reader.proc.returncode, 0, "round %d: a reader's exit" % round_)
        self.readers = []


class PlantedOleacc(screen.ScreenRunCase):
    """oleacc.dll is no known DLL: one planted beside the installer (in a downloads folder)
    is never loaded when a screen reader asks the window."""
    scratch_prefix = "screen-reader-planted-"

    def test_a_planted_oleacc_is_never_loaded(self):
        folder = self.root / "Atsisiuntimai"
        folder.mkdir()
        shutil.copy(harness.BUILD / "tests" / "planted" / "oleacc.dll", folder / "oleacc.dll")
        shutil.copy(harness.SETUP_EXE, folder / "OrvelundSetup.exe")
        shutil.copy(harness.BUILD / "tests" / "planted_dll_probe.exe", folder / "probe.exe")
        marker = folder / "oleacc.dll.loaded"
        # Wine prefers its own oleacc.dll to a native one; asked to prefer a native one, it
        # behaves as Windows does. Control: the loader's ordinary search then takes the
        # planted one from the program's folder.
        # Added to the world's overrides, never instead of them: without them Wine's crash
        # debugger is not turned off and XInput's thread is back, and a window that crashed
        # at its end (XInput's, about 1 run in 8) was held by the debugger instead of ending.
        overrides = os.environ.get("WINEDLLOVERRIDES", "")
        native_first = {"WINEDLLOVERRIDES": (overrides + ";" if overrides else "") + "oleacc=n,b"}
        code, _ = harness.run(folder / "probe.exe", "oleacc.dll", env=native_first)
        if code != 0 or not marker.exists():
            self.skipTest("Wine does not load a planted oleacc.dll even by the ordinary search")
        marker.unlink()

        self.run_ = screen.SetupRun(folder / "OrvelundSetup.exe", "--dir",
                                    harness.win_path(self.root / "Orvelund"), env=native_first)
        reader = Reader()
        try:
            items, _ = reader.tree()
            self.assertIn("ĮDIEGTI ORVELUND", [i["name"] for i in items])
            reader.press("Uždaryti")
            self.assertEqual(self.run_.wait_exit(timeout=60), 0)
        finally:
            reader.close()
        self.assertFalse(marker.exists(), "the planted oleacc.dll was loaded")


class SystemBoxes(screen.ScreenRunCase):
    """The message boxes are the system's own: their texts and buttons read through the
    same accessibility layer."""
    scratch_prefix = "screen-reader-boxes-"

    def read_box(self, caption, text):
        self.assertIsNotNone(harness.wait_window(caption, timeout=60, what=caption), caption)
        reader = Reader(caption)
        try:
            answer = reader.command("box " + caption)
        finally:
            reader.close()
        # The box, then its controls: the text and the buttons, each named. (Wine gives its
        # standard objects of the controls the client role.)
        names = [f[2] for f in answer if f[0] == "control"]
        self.assertEqual(names[0], caption, names)
        self.assertIn(text, names)
        buttons = [n for n in names[1:] if n and n != text]
        self.assertTrue(buttons, names)

    def test_uninstaller_boxes_and_the_damaged_pack_box(self):
        folder = self.root / "Orvelund"
        code, out = harness.silent_install(folder)
        self.assertEqual(code, 0, out)
        uninstaller = harness.start(folder / "UninstallOrvelund.exe", "--uninstall")
        try:
            self.read_box("Orvelund Šalinimas",
                          "Ar tikrai norite ištrinti Orvelund iš šio kompiuterio?")
            harness.press_key(harness.wait_window("Orvelund Šalinimas"), "Return")
            self.read_box("Orvelund", "Orvelund sėkmingai pašalintas.")
            harness.press_key(harness.wait_window("Orvelund"), "Return")
            uninstaller.wait(timeout=60)
        finally:
            if uninstaller.poll() is None:
                uninstaller.kill()
                uninstaller.wait()
        damaged = harness.start(harness.NO_PACK_EXE)
        try:
            self.read_box("Orvelund", "Diegimo paketas sugadintas arba nepilnas (ORPAK001).")
            harness.press_key(harness.wait_window("Orvelund"), "Return")
            self.assertEqual(damaged.wait(timeout=60), 1)
        finally:
            if damaged.poll() is None:
                damaged.kill()
                damaged.wait()


if __name__ == "__main__":
    harness.main()
