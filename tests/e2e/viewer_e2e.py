#!/usr/bin/env python3
"""End-to-end runs of the real viewer under X: screenshots, keys, close requests and boxes.

    viewer_e2e.py --viewer PATH --effect PATH --make-data PATH --close-tool PATH SCENARIO

Each scenario runs the program in a temporary working directory that holds ryv.fx and the
generated data/ folder, on an X server of its own: the script runs itself again under
xvfb-run -a, so no other window can cover the viewer's.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

GREY = 0x70
MAIN_TITLE = "REZadE3Z9"
BOX_TITLES = ("DIVozIZ9", "Fx Compile Error")


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


# ---- pictures -------------------------------------------------------------------------------

class Picture:
    """An RGB screenshot of one window, addressed in back-buffer coordinates (800 x 800)."""

    def __init__(self, width, height, pixels):
        self.width, self.height, self.pixels = width, height, pixels

    def at(self, x, y):
        px = min(self.width - 1, int(x * self.width / 800))
        py = min(self.height - 1, int(y * self.height / 800))
        i = (py * self.width + px) * 3
        return self.pixels[i], self.pixels[i + 1], self.pixels[i + 2]

    def region(self, x0, y0, x1, y1, step=1):
        return [self.at(x, y) for y in range(y0, y1, step) for x in range(x0, x1, step)]


def is_grey(p, tolerance=6):
    return all(abs(c - GREY) <= tolerance for c in p)


def is_white(p):
    return all(c >= 190 for c in p)


def mean(values):
    values = list(values)
    return sum(values) / len(values) if values else 0.0


def saturation(pixels):
    """Mean spread between the strongest and the weakest channel: colourfulness."""
    return mean(max(p) - min(p) for p in pixels)


def detail(picture, x0, y0, x1, y1, step=16):
    """Mean second difference of brightness across `step` pixels along the rows: fine
    shading such as bumps, while smooth gradients of plain lighting cancel out."""
    values = []
    for y in range(y0, y1, 4):
        row = [sum(picture.at(x, y)) / 3 for x in range(x0, x1)]
        values.extend(abs(2 * row[i] - row[i - step] - row[i + step])
                      for i in range(step, len(row) - step))
    return mean(values)


def crop_difference(a, b, box):
    return mean(abs(p - q) for pa, pb in zip(a.region(*box), b.region(*box)) for p, q in zip(pa, pb))


# The text lines: title, key help, render mode, counts (tops 5, 25, 45, 65; 20 pixels each).
MODE_LINE = (5, 45, 400, 65)
COUNT_LINE = (5, 65, 400, 85)
TEXT_BLOCK = (5, 5, 420, 85)
CENTRE = (340, 340, 460, 460)


# ---- the X side -----------------------------------------------------------------------------

def top_level_windows():
    """(id, name) of every mapped top-level window; the name as the window gives it."""
    tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True,
                          text=True).stdout
    found = []
    for line in tree.splitlines():
        match = re.match(r'\s*(0x[0-9a-f]+) "(.*)":', line)
        if not match:
            continue
        window = int(match.group(1), 16)
        state = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True,
                               text=True).stdout
        if "IsViewable" in state:
            found.append((window, match.group(2)))
    return found


def windows_named(title):
    return [window for window, name in top_level_windows() if name == title]


def capture(window):
    data = subprocess.run(["import", "-window", str(window), "-depth", "8", "ppm:-"], capture_output=True,
                          check=True).stdout
    # P6 header: magic, width, height, maximum, each followed by white space
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    at += 1
    check(fields[0] == b"P6" and fields[3] == b"255", "unexpected screenshot format")
    width, height = int(fields[1]), int(fields[2])
    return Picture(width, height, data[at:at + width * height * 3])


def press(window, key):
    subprocess.run(["xdotool", "windowfocus", "--sync", str(window)], check=False)
    subprocess.run(["xdotool", "key", "--window", str(window), key], check=True)


class Viewer:
    def __init__(self, args, workdir):
        self.args = args
        self.log = open(os.path.join(workdir, "viewer.log"), "w")
        self.process = subprocess.Popen([args.viewer], cwd=workdir, stdout=self.log,
                                        stderr=subprocess.STDOUT)

    def alive(self):
        return self.process.poll() is None

    def main_window(self, timeout=60.0):
        """The viewer's window once it shows frames (the grey clear colour)."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            check(self.alive(), "the viewer ended early with code %s" % self.process.poll())
            for window in windows_named(MAIN_TITLE):
                picture = capture(window)
                if picture.width >= 400 and is_grey(picture.at(790, 790)):
                    time.sleep(0.5)
                    return window
            time.sleep(0.2)
        raise Failure("no window %s showing frames appeared" % MAIN_TITLE)

    def wait_exit(self, timeout=30.0):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("the viewer did not end within %.0f s" % timeout)

    def stop(self):
        if self.alive():
            self.process.kill()
            self.process.wait()
        self.log.close()


def message_boxes():
    boxes = [w for title in BOX_TITLES for w in windows_named(title)]
    # a box captioned like the main window has no 800-pixel size
    boxes += [w for w in windows_named(MAIN_TITLE) if capture(w).width < 400]
    return boxes


# ---- what every picture must show ---------------------------------------------------------------

def expect_frame(picture, model):
    corners = [picture.at(10, 790), picture.at(790, 790), picture.at(790, 10), picture.at(10, 400)]
    check(all(is_grey(p) for p in corners), "background is not the grey 0x707070: %s" % corners)
    whites = sum(1 for p in picture.region(*TEXT_BLOCK, step=1) if is_white(p))
    check(whites >= 100, "no white text at the top left (%d white pixels)" % whites)
    check(not any(is_white(p) for p in picture.region(500, 5, 790, 85, step=2)),
          "white pixels right of the text lines")
    centre = picture.region(*CENTRE, step=4)
    covered = sum(1 for p in centre if not is_grey(p, 3)) / len(centre)
    if model:
        check(covered > 0.9, "no model in the middle (%.0f%% of it covered)" % (covered * 100))
    else:
        check(covered < 0.02, "something is drawn in the middle (%.0f%%)" % (covered * 100))


def expect_frame_soon(window, model, seconds=6.0):
    """expect_frame on the frames of a few seconds: without its normal map the model is shaded
    in one flat tone, which at some angles of the turn matches the background grey."""
    deadline = time.time() + seconds
    while True:
        try:
            expect_frame(capture(window), model)
            return
        except Failure:
            if time.time() > deadline:
                raise
            time.sleep(0.3)


# ---- scenarios ------------------------------------------------------------------------------------

def press_and_wait(window, key, settled, timeout=8.0):
    """Presses the key and returns the first picture for which settled(picture) holds, or
    the last one taken when none did in time."""
    press(window, key)
    deadline = time.time() + timeout
    while True:
        time.sleep(0.3)
        picture = capture(window)
        if settled(picture) or time.time() > deadline:
            return picture


def scenario_picture_and_keys(viewer, workdir):
    window = viewer.main_window()
    first = capture(window)
    expect_frame(first, model=True)

    # each mode its own third line; back on 1 it reads as at the start
    shots = {}
    previous = first
    for key in ("2", "3", "1"):
        shots[key] = press_and_wait(
            window, key, lambda p: crop_difference(p, previous, MODE_LINE) > 2)
        expect_frame(shots[key], model=True)
        check(crop_difference(shots[key], previous, MODE_LINE) > 2,
              "key %s does not change the render mode line" % key)
        previous = shots[key]
    check(crop_difference(shots["1"], first, MODE_LINE) < 1, "key 1 does not return to mode 1")

    # the pictures: normals are colourful, both lit modes are not; the normal map adds detail
    sat = {k: saturation(shots[k].region(*CENTRE, step=2)) for k in shots}
    det = {k: detail(shots[k], 250, 250, 550, 550) for k in shots}
    print("saturation", sat, "detail", det)
    check(sat["3"] > 2 * max(sat["1"], sat["2"]), "key 3 does not show the normals as colours")
    check(det["1"] > 3 * det["2"], "the normal map shows no more detail than Gouraud shading")

    # B and A: the counts line changes, and A brings back the first one
    bunny = press_and_wait(window, "b", lambda p: crop_difference(p, first, COUNT_LINE) > 2)
    expect_frame(bunny, model=True)
    check(crop_difference(bunny, first, COUNT_LINE) > 2, "key B does not change the counts")
    dragon = press_and_wait(window, "a", lambda p: crop_difference(p, first, COUNT_LINE) < 1)
    check(crop_difference(dragon, first, COUNT_LINE) < 1, "key A does not bring the counts back")

    check(not message_boxes(), "a message box appeared")
    press(window, "Escape")
    code = viewer.wait_exit()
    check(code == 0, "Esc ended the viewer with code %d" % code)


def scenario_close_box(viewer, workdir):
    window = viewer.main_window()
    subprocess.run([viewer.args.close_tool, str(window)], check=True)
    code = viewer.wait_exit()
    check(code == 0, "the close request ended the viewer with code %d" % code)


def scenario_broken_effect(viewer, workdir):
    # generous: under the sanitizers on a busy machine start-up up to the box takes a while
    deadline = time.time() + 60
    boxes = []
    while time.time() < deadline and not boxes:
        check(viewer.alive(), "the viewer ended with code %s" % viewer.process.poll())
        boxes = windows_named("Fx Compile Error")
        time.sleep(0.2)
    check(len(boxes) == 1, "expected one Fx Compile Error box, found %d" % len(boxes))
    time.sleep(0.5)
    press(boxes[0], "Return")
    time.sleep(0.5)
    if windows_named("Fx Compile Error"):
        subprocess.run([viewer.args.close_tool, str(boxes[0])], check=True)
    time.sleep(0.5)
    window = viewer.main_window()
    check(not windows_named("Fx Compile Error"), "the box did not go or came again")
    expect_frame(capture(window), model=False)
    time.sleep(1.0)
    check(not message_boxes(), "a second box appeared")
    press(window, "Escape")
    check(viewer.wait_exit() == 0, "Esc did not end the viewer with code 0")


def scenario_missing_normal_map(viewer, workdir):
    window = viewer.main_window()
    time.sleep(1.0)
    check(viewer.alive() and not message_boxes(), "a box appeared or the viewer ended")
    expect_frame_soon(window, model=True)
    press(window, "Escape")
    check(viewer.wait_exit() == 0, "Esc did not end the viewer with code 0")


def scenario_missing_model(viewer, workdir):
    window = viewer.main_window()
    time.sleep(1.0)
    check(viewer.alive() and not message_boxes(), "a box appeared or the viewer ended")
    empty = capture(window)
    expect_frame(empty, model=False)
    # B loads a model that exists; its counts differ from the empty model's zeros
    bunny = press_and_wait(window, "b", lambda p: crop_difference(p, empty, COUNT_LINE) > 2)
    expect_frame(bunny, model=True)
    check(crop_difference(bunny, empty, COUNT_LINE) > 2, "the counts line shows no change")
    press(window, "Escape")
    check(viewer.wait_exit() == 0, "Esc did not end the viewer with code 0")


BROKEN_EFFECT = """float4x4 matWVP;
float4 VS(float3 p : POSITION) : POSITION { return mul(matWVP, float4(p, 1.0)) }
technique Gouraud { pass P0 { VertexShader = compile vs_2_0 VS(); } }
"""

SCENARIOS = {
    "picture_and_keys": (scenario_picture_and_keys, None),
    "close_box": (scenario_close_box, None),
    "broken_effect": (scenario_broken_effect, "broken effect"),
    "missing_normal_map": (scenario_missing_normal_map, "data/dragon.bmp"),
    "missing_model": (scenario_missing_model, "data/dragon.obj"),
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--viewer", required=True)
    parser.add_argument("--effect", required=True)
    parser.add_argument("--make-data", required=True)
    parser.add_argument("--close-tool", required=True)
    parser.add_argument("--keep", action="store_true", help="keep the working directory")
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    args = parser.parse_args()
    for name in ("viewer", "effect", "make_data", "close_tool"):
        setattr(args, name, os.path.abspath(getattr(args, name)))

    if os.environ.get("VIEWER_E2E_SERVER") != "own":
        os.environ["VIEWER_E2E_SERVER"] = "own"
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", sys.executable]
                  + sys.argv)

    run, change = SCENARIOS[args.scenario]
    workdir = tempfile.mkdtemp(prefix="viewer_e2e.")
    os.mkdir(os.path.join(workdir, "data"))
    subprocess.run([args.make_data, workdir], check=True)
    shutil.copy(args.effect, os.path.join(workdir, "ryv.fx"))
    if change == "broken effect":
        with open(os.path.join(workdir, "ryv.fx"), "w") as f:
            f.write(BROKEN_EFFECT)
    elif change:
        os.remove(os.path.join(workdir, change))

    viewer = Viewer(args, workdir)
    try:
        run(viewer, workdir)
        print("%s: passed" % args.scenario)
        return 0
    except Failure as failure:
        print("%s: FAILED: %s" % (args.scenario, failure))
        with open(os.path.join(workdir, "viewer.log")) as log:
            sys.stdout.write(log.read())
        return 1
    finally:
        viewer.stop()
        if args.keep:
            print("working directory kept:", workdir)
        else:
            shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
