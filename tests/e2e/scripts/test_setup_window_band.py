"""A click on the title band (the window's drag area) leaves the window working under a
window manager, as players have one: the check boxes take clicks and Tab moves the focus
afterwards. (Without a window manager Wine runs a move loop of its own, which can be left
waiting for a button release: see README.)"""
import os
import signal
import time

import harness
import setup_screen_support as screen

BAND = (300, 20)
BOX = screen.CHECKBOX_BOXES[1]  # "Sukurti Start Menu nuorodą", checked at the start
BOX_CENTRE = ((BOX[0] + BOX[2]) // 2, (BOX[1] + BOX[3]) // 2)


def press_band(run, hold):
    """A press and release on the band, the button held down for `hold` seconds (0: a click
    made while the window is held still, so that it takes the press only after the release,
    as a window whose frame is slower than the click does)."""
    harness.xdotool("mousemove", screen.ORIGIN[0] + BAND[0], screen.ORIGIN[1] + BAND[1])
    time.sleep(0.15)
    if hold == 0:
        # Sent in one instant to a running window, the release can come in the milliseconds
        # between the window's press and the manager's start of the move (docs/testing.md);
        # held still, the window reads both at once.
        os.kill(run.proc.pid, signal.SIGSTOP)
        try:
            harness.xdotool("click", 1)
            time.sleep(0.2)
        finally:
            os.kill(run.proc.pid, signal.SIGCONT)
    else:
        harness.xdotool("mousedown", 1)
        time.sleep(hold)
        harness.xdotool("mouseup", 1)
    time.sleep(0.3)


class BandClick(screen.ScreenRunCase):
    scratch_prefix = "window-band-"

    def start(self):
        self.run_ = screen.SetupRun(harness.SETUP_EXE, "--dir", harness.win_path(self.root / "Orvelund"),
                                    "--no-launch")

    def assert_window_works(self, label, checked):
        """Three clicks on the check box (`checked` before them) each change it; Tab then
        moves the focus."""
        expected = checked
        for i in range(3):
            expected = not expected
            self.run_.click(BOX_CENTRE)
            picture = screen.wait_picture(lambda p: screen.checked_boxes(p)[1] == expected, timeout=5,
                                          name="band_%s_%d.png" % (label.replace(" ", "_"), i),
                                          what="%s: click %d on the check box did nothing"
                                          % (label, i + 1))
            self.assertIsNotNone(picture, "%s: click %d on the check box did nothing" % (label, i + 1))
        screen.park_pointer()
        harness.xdotool("windowactivate", "--sync", self.run_.window)  # through the manager
        harness.xdotool("windowfocus", "--sync", self.run_.window)
        harness.xdotool("key", "--clearmodifiers", "shift+Tab")  # from the check box back
        self.assertIsNotNone(screen.wait_picture(lambda p: any(screen.framed(p)), timeout=5,
                                                 what="%s: Tab did nothing" % label),
                             "%s: Tab did nothing" % label)

    def test_with_a_window_manager(self):
        self.assertTrue(harness.window_manager_running(), "the world has no window manager")
        self.start()
        # A click on the band, as a hurried person makes one: the window takes the press
        # after its release (here the window is held still during the click; on a busy
        # computer whenever a frame takes longer than the click), and a move of the window
        # started then would keep it on the pointer until the next click. Then a press held as one held to drag the window, longer
        # than a busy window takes to take it. (Between the two, a release while Wine hands
        # the move to the manager leaves the manager's move waiting: see docs/testing.md.)
        for label, hold, checked in (("instant", 0, True), ("held", 1.0, False)):
            press_band(self.run_, hold)
            self.assert_window_works("managed " + label, checked)


if __name__ == "__main__":
    harness.main()
