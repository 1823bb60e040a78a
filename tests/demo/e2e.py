"""End-to-end run of the demo on a virtual display (run it through with_xvfb.sh): starts the
application, checks its title and size, loads an 8 kHz file that the analysis refuses and checks
the warning, checks that Play stays disabled with a tooltip (a virtual display has no sound card),
loads an audio file through the file chooser, waits for the analysis, checks the chord zones in a
screenshot, switches the chord vocabulary and closes the window, which must end the program with
exit code 0.

    with_xvfb.sh /usr/bin/python3 e2e.py APP AUDIO OUT_DIR

Screenshots go to OUT_DIR (kept as build artefacts). No window manager runs: the window has no
frame, keyboard focus follows the pointer, and the window is closed with the message a window
manager's close button sends.
"""
import ctypes
import os
import shutil
import subprocess
import sys
import tempfile
import time
import wave

import numpy as np

TITLE = "VESKA 2.1.5"
CHOOSER_TITLE = "Please select an audio file..."
# Half the width and a third of the height of the 1600 x 1200 display.
WINDOW_SIZE = (800, 400)
# The chord lines are blue darkened by 0.4 (0xff0000b6), drawn 1.5 px wide and so partly blended
# with the white background: a line pixel is one whose blue stands well above its red and green.
MIN_BLUE_EXCESS = 60
# Controls in the bottom row, window coordinates: (centre x, offset of the centre from the bottom).
LOAD_BUTTON = (10 + 50, 33)
PLAY_BUTTON = (10 + 100 + 20 + 50, 33)
VOCABULARY_BOX = (10 + 100 + 20 + 100 + 25 + 30 + 25 + 30 + 25 + 75, 33)


def xdotool(*args):
    return subprocess.run(["xdotool", *args], check=True, capture_output=True, text=True).stdout


def find_windows(name):
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                            capture_output=True, text=True)
    return [int(w) for w in result.stdout.split()]


def wait_for(condition, what, timeout=30.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError("timed out waiting for " + what)


def geometry(window):
    values = {}
    for line in xdotool("getwindowgeometry", "--shell", str(window)).split():
        key, value = line.split("=")
        values[key] = int(value)
    return values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]


def click(x, y):
    xdotool("mousemove", "--sync", str(x), str(y))
    xdotool("click", "1")


def screenshot(path):
    subprocess.run(["import", "-window", "root", path], check=True)
    ppm = subprocess.run(["/usr/bin/convert", path, "ppm:-"], check=True, capture_output=True).stdout
    # Binary PPM: "P6\n<w> <h>\n<max>\n" then RGB bytes.
    header = ppm.split(b"\n", 3)
    width, height = (int(v) for v in header[1].split())
    return np.frombuffer(header[3], dtype=np.uint8).reshape(height, width, 3)


def line_columns(image, box):
    """Screen columns inside box (x, y, w, h) that hold a pixel of a chord line."""
    x, y, w, h = box
    crop = image[y:y + h, x:x + w].astype(int)
    hits = crop[:, :, 2] - np.maximum(crop[:, :, 0], crop[:, :, 1]) >= MIN_BLUE_EXCESS
    return np.flatnonzero(hits.any(axis=0)) + x


def differs(before, after, box):
    x, y, w, h = box
    return bool(np.any(before[y:y + h, x:x + w] != after[y:y + h, x:x + w]))


def write_silent_wav(path, rate, seconds):
    with wave.open(path, "wb") as f:
        f.setnchannels(1)
        f.setsampwidth(2)
        f.setframerate(rate)
        f.writeframes(b"\0\0" * int(rate * seconds))


def choose_file(x, y, h, path):
    """Load, then the path typed into JUCE's own file chooser."""
    click(x + LOAD_BUTTON[0], y + h - LOAD_BUTTON[1])
    chooser = wait_for(lambda: find_windows("^" + CHOOSER_TITLE.replace(".", "\\.") + "$"), "the file chooser")[0]
    cx, cy, cw, ch = geometry(chooser)
    # The file name box runs along the chooser's bottom, above its buttons.
    click(cx + cw * 3 // 5, cy + ch - 61)
    xdotool("type", "--delay", "5", path)
    xdotool("key", "Return")  # takes the typed path
    xdotool("key", "Return")  # opens it
    wait_for(lambda: not find_windows("^" + CHOOSER_TITLE.replace(".", "\\.") + "$"), "the chooser to close")


def count_runs(columns):
    return 0 if len(columns) == 0 else 1 + int(np.sum(np.diff(columns) > 1))


class _X11:
    """The few Xlib calls the script needs."""

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                    ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                    ("data", ctypes.c_long * 5)]

    def __init__(self):
        self.lib = ctypes.cdll.LoadLibrary("libX11.so.6")
        self.lib.XOpenDisplay.restype = ctypes.c_void_p
        self.lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.lib.XInternAtom.restype = ctypes.c_ulong
        self.lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                        ctypes.c_void_p]
        self.lib.XFlush.argtypes = [ctypes.c_void_p]
        self.lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.lib.XOpenDisplay(None)
        assert self.display, "no X display"

    def atom(self, name):
        return self.lib.XInternAtom(self.display, name, 0)

    def close(self):
        self.lib.XFlush(self.display)
        self.lib.XCloseDisplay(self.display)


def close_window(window):
    """Sends WM_DELETE_WINDOW, as a window manager's close button does."""
    x11 = _X11()
    event = (ctypes.c_long * 24)()  # an XEvent's size
    message = _X11.ClientMessage.from_buffer(event)
    message.type = 33  # ClientMessage
    message.window = window
    message.message_type = x11.atom(b"WM_PROTOCOLS")
    message.format = 32
    message.data[0] = x11.atom(b"WM_DELETE_WINDOW")
    x11.lib.XSendEvent(x11.display, window, 0, 0, ctypes.addressof(event))
    x11.close()


def main():
    app, audio, out = sys.argv[1:4]
    os.makedirs(out, exist_ok=True)
    audio = os.path.abspath(audio)

    # JUCE prefers zenity or kdialog for its file chooser when "which" finds them; with only
    # "which" on the path it shows its own, which this script knows how to fill in.
    bin_dir = tempfile.mkdtemp()
    os.symlink(shutil.which("which"), os.path.join(bin_dir, "which"))
    env = dict(os.environ, PATH=bin_dir)
    process = subprocess.Popen([app], env=env)
    try:
        window = wait_for(lambda: find_windows("^" + TITLE.replace(".", "\\.") + "$"), "the main window")[0]
        x, y, w, h = geometry(window)
        assert (w, h) == WINDOW_SIZE, "window size %dx%d" % (w, h)
        print("window: %s at (%d, %d), %dx%d" % (TITLE, x, y, w, h))

        strip = (x + 13, y + 93, w - 26, h - 150)
        play_area = (x + PLAY_BUTTON[0] - 50, y + h - 45, 100, 25)
        away = (x + w // 2, y + 40)  # over the title, where nothing has a tooltip

        # An 8 kHz file: the chord recognition refuses it, and the warning says why. The analysis
        # window closes at once; the window that stays under the same title is the warning.
        low_rate = os.path.abspath(os.path.join(out, "phone_8khz.wav"))
        write_silent_wav(low_rate, 8000, 2.0)
        choose_file(x, y, h, low_rate)

        def warning_up():
            windows = find_windows("^Analyse$")
            if not windows:
                return None
            time.sleep(1.0)
            return windows if find_windows("^Analyse$") == windows else None

        warning = wait_for(warning_up, "the warning about the 8 kHz file")[0]
        wx, wy, ww, wh = geometry(warning)
        print("warning: %dx%d at (%d, %d)" % (ww, wh, wx, wy))
        image = screenshot(os.path.join(out, "demo_e2e_refused_8khz.png"))
        # A warning box, drawn and not blank.
        crop = image[wy:wy + wh, wx:wx + ww].astype(int)
        assert crop.std() > 10, "the warning shows nothing"
        assert count_runs(line_columns(image, strip)) == 0, "chord zones for a refused file"
        xdotool("mousemove", "--sync", str(wx + ww // 2), str(wy + wh // 2))
        xdotool("key", "Return")
        wait_for(lambda: not find_windows("^Analyse$"), "the warning to close")

        # No sound card here: Play stays disabled, a click changes nothing, and its tooltip says why.
        xdotool("mousemove", "--sync", str(away[0]), str(away[1]))
        time.sleep(0.3)
        before = screenshot(os.path.join(out, "demo_e2e_no_device.png"))
        xdotool("mousemove", "--sync", str(x + PLAY_BUTTON[0]), str(y + h - PLAY_BUTTON[1]))
        tip_area = (x + PLAY_BUTTON[0] - 200, y + h - 120, 400, 180)
        tip_path = os.path.join(out, "demo_e2e_play_tooltip.png")
        wait_for(lambda: differs(before, screenshot(tip_path), tip_area), "the Play button's tooltip", timeout=10)
        xdotool("click", "1")
        xdotool("mousemove", "--sync", str(away[0]), str(away[1]))
        # The tooltip and the hover highlight fade out at their own pace on a busy machine: the
        # button must come back to how it looked, which a Play turned Stop never does.
        clicked_path = os.path.join(out, "demo_e2e_play_clicked.png")
        nudge = [0]

        def settled(reference, path):
            # A small move away each time: a tooltip hides on a move, not on its own.
            nudge[0] ^= 1
            xdotool("mousemove", "--sync", str(away[0] + nudge[0]), str(away[1]))
            return not differs(reference, screenshot(path), play_area)

        wait_for(lambda: settled(before, clicked_path), "Play to look as before the click (it reacted without an output "
                 "device)", timeout=15)

        choose_file(x, y, h, audio)
        wait_for(lambda: not find_windows("^Analyse$"), "the analysis window to close")

        before_path = os.path.join(out, "demo_e2e_chords.png")
        # The waveform summary is computed on its own thread: the view may take a moment.
        shots = []

        def chords_shown():
            shots.append(screenshot(before_path))
            return count_runs(line_columns(shots[-1], strip)) >= 4

        wait_for(chords_shown, "chord zones in the view", timeout=20)
        image = shots[-1]
        lines = count_runs(line_columns(image, strip))
        print("chord lines in view:", lines)

        # The analysed file shows its chords, but Play stays off without an output device.
        xdotool("mousemove", "--sync", str(x + PLAY_BUTTON[0]), str(y + h - PLAY_BUTTON[1]))
        xdotool("click", "1")
        xdotool("mousemove", "--sync", str(away[0]), str(away[1]))
        loaded_path = os.path.join(out, "demo_e2e_loaded_play.png")
        wait_for(lambda: settled(image, loaded_path), "Play to look as before the click (it reacted without an "
                 "output device)", timeout=15)

        box_area = (x + VOCABULARY_BOX[0] - 75, y + h - 45, 150, 25)
        click(x + VOCABULARY_BOX[0], y + h - VOCABULARY_BOX[1])
        wait_for(lambda: find_windows("^menu$"), "the vocabulary menu")
        xdotool("key", "Down")    # from the ticked "extended" to "major and minor"
        xdotool("key", "Return")
        wait_for(lambda: not find_windows("^menu$"), "the vocabulary menu to close")
        time.sleep(0.5)
        after = screenshot(os.path.join(out, "demo_e2e_major_minor.png"))
        bx, by, bw, bh = box_area
        changed = np.any(image[by:by + bh, bx:bx + bw] != after[by:by + bh, bx:bx + bw])
        assert changed, "the vocabulary box did not change"
        assert count_runs(line_columns(after, strip)) >= 4, "no chord zones after the vocabulary change"

        # On a loaded machine a close sent right after the menu has once gone unanswered; a user
        # would click again.
        for attempt in range(3):
            close_window(window)
            try:
                code = process.wait(timeout=10)
                break
            except subprocess.TimeoutExpired:
                print("still open after close", attempt + 1)
        else:
            raise AssertionError("the window did not close")
        assert code == 0, "exit code %d" % code
        print("closed with exit code 0")
    finally:
        if process.poll() is None:
            process.kill()
        shutil.rmtree(bin_dir, ignore_errors=True)


if __name__ == "__main__":
    main()
