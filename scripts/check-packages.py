#!/usr/bin/env python3
"""Checks that every package the built programs and the tests need is in the install script.

Maps to their Debian packages (dpkg -S):
- the shared libraries of every program and library in the build folder (ldd);
- every file the running viewer has mapped: the libraries it loads at run time (the GL
  driver, X libraries that SDL opens), the fonts FreeType reads;
- the font file fontconfig gives for the text font, and the X core font that SDL's message
  box asks the X server for;
- the commands that the test, bench and build scripts run.
Each package must be in the install script's list, pulled in by one in it (Depends and
Pre-Depends, as apt-get installs them without recommends) or part of the base system (Essential
or Priority required, as a minimal Debian has). A needed file that no package owns, outside the
caches a system makes for itself, fails too: it was put there by hand.

usage: check-packages.py BUILD_DIR   (needs a display for the run-time part, as under xvfb-run)
"""
import ctypes
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# What the scripts and tests run, beyond the programs they build.
COMMANDS = [
    "bash", "awk", "timeout", "seq", "sleep",                    # the shell scripts themselves
    "cmake", "ctest", "make", "c++", "cc", "pkg-config", "git",  # building
    "clang", "clang++",                                          # the fuzz targets
    "xvfb-run", "Xvfb", "xauth",                                 # the virtual display
    "xdotool", "xwininfo", "xlsfonts",                           # keys and windows
    "import", "convert",                                         # screenshots, test images
    "python3",
]

# The font SDL's X11 message box loads; without one the box cannot be shown.
BOX_FONT_PATTERN = "-*-*-medium-r-normal--*-120-*-*-*-*-*-*"

# Files a system generates for itself, owned by no package.
GENERATED = re.compile(r"^(/etc/|/var/cache/|/usr/lib/locale/locale-archive|/root/|/home/|/tmp/|"
                       r"/dev/|/proc/|/sys/|/run/|/memfd:|/SYSV|/usr/lib/x86_64-linux-gnu/gdk-pixbuf)")


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, **kwargs)


def listed_packages():
    out = run(["bash", os.path.join(REPO, "scripts", "install-deps.sh"), "--list"], check=True)
    return set(out.stdout.split())


def package_database():
    """Installed packages: name -> (dependency alternatives, provided names, base flag)."""
    fields = "${Package}\t${Status}\t${Essential}\t${Priority}\t${Pre-Depends}\t${Depends}\t${Provides}\n"
    out = run(["dpkg-query", "-W", "-f=" + fields], check=True).stdout
    packages, providers = {}, {}
    for line in out.splitlines():
        name, status, essential, priority, predepends, depends, provides = line.split("\t")
        if not status.endswith(" installed"):
            continue
        alternatives = []
        for clause in filter(None, (c.strip() for c in (predepends + "," + depends).split(","))):
            alternatives.append([re.split(r"[ :(]", a.strip())[0] for a in clause.split("|")])
        packages[name] = (alternatives, essential == "yes" or priority == "required")
        for provided in filter(None, (p.strip() for p in provides.split(","))):
            providers.setdefault(re.split(r"[ (]", provided)[0], []).append(name)
    return packages, providers


def closure(roots, packages, providers):
    """The installed packages that installing `roots` brings in."""
    seen, stack = set(), list(roots)
    while stack:
        name = stack.pop()
        if name in seen:
            continue
        seen.add(name)
        if name not in packages:
            continue
        for alternatives in packages[name][0]:
            # the alternative that is installed serves; a virtual name, the installed provider
            for alt in alternatives:
                chosen = [alt] if alt in packages else providers.get(alt, [])
                if chosen:
                    stack.extend(chosen)
                    break
    return seen


def owners(paths):
    """path -> owning package, or None; one dpkg query for all of them."""
    candidates = {}
    for path in paths:
        forms = [path, os.path.realpath(path)]
        for form in list(forms):  # merged /usr: dpkg knows a file under one of the two
            forms.append(form[4:] if form.startswith("/usr/") else "/usr" + form)
        candidates[path] = forms
    owned = {}
    every = sorted({form for forms in candidates.values() for form in forms})
    for start in range(0, len(every), 500):
        out = run(["dpkg", "-S"] + every[start:start + 500]).stdout
        for line in out.splitlines():
            if line.startswith("diversion by") or ": " not in line:
                continue
            package, path = line.split(": ", 1)
            owned[path.strip()] = package.split(",")[0].split(":")[0].strip()
    return {path: next((owned[f] for f in forms if f in owned), None)
            for path, forms in candidates.items()}


def command_paths(command):
    """Every file on PATH that runs as `command`, in PATH order."""
    found = []
    for directory in os.environ.get("PATH", "").split(os.pathsep):
        path = os.path.join(directory, command)
        if os.path.isfile(path) and os.access(path, os.X_OK) and path not in found:
            found.append(path)
    return found


def built_elf_files(build_dir):
    for top, _, files in os.walk(build_dir):
        for f in files:
            path = os.path.join(top, f)
            if os.path.islink(path) or not os.path.isfile(path):
                continue
            with open(path, "rb") as handle:
                head = handle.read(18)
            # executables and shared objects (e_type 2 or 3), not object files
            if head[:4] == b"\x7fELF" and head[16] in (2, 3):
                yield path


def shared_libraries(binary):
    out = run(["ldd", binary]).stdout
    for line in out.splitlines():
        m = re.search(r"(?:=>\s*)?(/\S+)\s+\(0x", line)
        if m:
            yield m.group(1)


def viewer_mapped_files(build_dir):
    """Every file the viewer has mapped once its window is up, run from a copy of the data."""
    viewer = os.path.join(build_dir, "viewer", "viewer")
    work = tempfile.mkdtemp(prefix="check-packages-")
    try:
        shutil.copy(os.path.join(REPO, "ryv.fx"), work)
        shutil.copytree(os.path.join(REPO, "data"), os.path.join(work, "data"))
        process = subprocess.Popen([viewer], cwd=work, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        try:
            deadline = time.time() + 60
            while time.time() < deadline and process.poll() is None:
                if run(["xwininfo", "-name", "REZadE3Z9"]).returncode == 0:
                    break
                time.sleep(0.2)
            time.sleep(1)  # the first frames: the font and the programs
            if process.poll() is not None:
                raise SystemExit("check-packages: the viewer ended before its window showed")
            with open("/proc/%d/maps" % process.pid) as maps:
                files = {line.split(None, 5)[5].strip() for line in maps if len(line.split(None, 5)) == 6}
        finally:
            process.send_signal(signal.SIGKILL)
            process.wait()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return {f for f in files if f.startswith("/") and not f.endswith("(deleted)")}


def text_font_file():
    """The file fontconfig matches for the viewer's text font, as the font layer asks for it."""
    fc = ctypes.CDLL("libfontconfig.so.1")
    fc.FcNameParse.restype = ctypes.c_void_p
    fc.FcFontMatch.restype = ctypes.c_void_p
    fc.FcConfigSubstitute.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int]
    fc.FcDefaultSubstitute.argtypes = [ctypes.c_void_p]
    fc.FcFontMatch.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.POINTER(ctypes.c_int)]
    fc.FcPatternGetString.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int,
                                      ctypes.POINTER(ctypes.c_char_p)]
    pattern = fc.FcNameParse(b"Tahoma:scalable=true")
    fc.FcConfigSubstitute(None, pattern, 0)
    fc.FcDefaultSubstitute(pattern)
    result = ctypes.c_int()
    match = fc.FcFontMatch(None, pattern, ctypes.byref(result))
    file = ctypes.c_char_p()
    if not match or fc.FcPatternGetString(match, b"file", 0, ctypes.byref(file)) != 0:
        raise SystemExit("check-packages: fontconfig has no font for the text")
    return file.value.decode()


def font_face(xlfd):
    """An XLFD name without its size fields: the server scales a bitmap face to the size asked."""
    fields = xlfd.lower().split("-")
    return tuple(fields[1:7] + fields[11:12] + fields[13:]) if len(fields) == 15 else None


def box_font_files():
    """The font file behind the first X core font that matches the message box's pattern."""
    names = run(["xlsfonts", "-fn", BOX_FONT_PATTERN]).stdout.split()
    if not names:
        raise SystemExit("check-packages: the X server has no font for message boxes (%s)"
                         % BOX_FONT_PATTERN)
    wanted = font_face(names[0])
    for top, _, files in os.walk("/usr/share/fonts/X11"):
        if "fonts.dir" not in files:
            continue
        with open(os.path.join(top, "fonts.dir"), errors="replace") as listing:
            for line in listing.readlines()[1:]:
                parts = line.split(None, 1)
                if len(parts) == 2 and font_face(parts[1].strip()) == wanted:
                    return {os.path.join(top, parts[0])}
    raise SystemExit("check-packages: no font file found for %s" % names[0])


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    build_dir = os.path.abspath(sys.argv[1])

    # what is needed, and why
    needed = {}
    for binary in built_elf_files(build_dir):
        for library in shared_libraries(binary):
            needed.setdefault(library, "linked by " + os.path.relpath(binary, build_dir))
    for path in viewer_mapped_files(build_dir):
        if not path.startswith(build_dir):
            needed.setdefault(path, "mapped by the running viewer")
    needed.setdefault(text_font_file(), "font of the on-screen text")
    for path in box_font_files():
        needed.setdefault(path, "X core font of the message boxes")
    commands = {command: command_paths(command) for command in COMMANDS}
    # what the install script brings
    packages, providers = package_database()
    base = [name for name, (_, is_base) in packages.items() if is_base]
    available = closure(listed_packages(), packages, providers) | closure(base, packages, providers)

    failures = []
    for path, owner in owners(needed).items():
        if owner is None:
            if not GENERATED.match(path):
                failures.append("%s (%s): owned by no package" % (path, needed[path]))
        elif owner not in available:
            failures.append("%s (%s): package %s is not installed by scripts/install-deps.sh"
                            % (path, needed[path], owner))
    # a command serves when one of its files on PATH comes from a package that is installed
    command_owners = owners({p for paths in commands.values() for p in paths})
    for command, paths in commands.items():
        if not any(command_owners[p] in available for p in paths):
            failures.append("command %s: %s" % (command, ", ".join(
                "%s from %s" % (p, command_owners[p] or "no package") for p in paths) or "not found"))
    print("check-packages: %d needed files, %d packages available" % (len(needed), len(available)))
    for failure in failures:
        print("check-packages: " + failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
