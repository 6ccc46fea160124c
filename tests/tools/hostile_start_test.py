#!/usr/bin/env python3
"""zuzu-console, or with --program the desktop program, started on hostile
files: each file it reads at start is, in turn, empty, cut short, random
bytes, huge, unreadable, a folder, a link to /dev/zero or a link to itself.
The console must start and answer every line; the program must come up
(its main window responsive, or a box saying plainly what is wrong) and end
at once on SIGTERM. Neither may overwrite anything of the user's.

Time and peak memory of each start are printed, not asserted: they depend on
the machine."""

import argparse
import hashlib
import os
import random
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest

ARGS = None
LINES = ["hello", "call me Bob", "what is my name", "show me x"]

# The files a start reads, relative to the home folder (also the working
# folder here), and what a good one holds.
GOOD_VARIABLES = "name[0]=Ann\r\ntopic[0]=\r\n"
TARGETS = ["config.ini", "kiki.variables", "startup.xml", "aiml/test.aiml", "filesinfo.mdb"]
# The character file is read by the desktop program only.
CHARACTER = "AGT/peedy.agt"
# What the program prints when it is up, and for every box it shows.
READY = "main window responsive"
BOX = "zuzu: shown: "


def spoil(path, kind, good):
    if os.path.lexists(path):
        if os.path.isdir(path) and not os.path.islink(path):
            shutil.rmtree(path)
        else:
            os.remove(path)
    if kind == "empty":
        open(path, "wb").close()
    elif kind == "truncated":
        with open(path, "wb") as f:
            f.write(good[: max(1, len(good) // 2)])
    elif kind == "random":
        with open(path, "wb") as f:
            f.write(random.Random(kind + path).randbytes(64 * 1024))
    elif kind == "huge":
        with open(path, "wb") as f:  # sparse: 200 MB that cost no disk
            f.write(good)
            f.truncate(200 << 20)
    elif kind == "unreadable":
        with open(path, "wb") as f:
            f.write(good)
        os.chmod(path, 0)
    elif kind == "folder":
        os.mkdir(path)
        with open(os.path.join(path, "inside"), "w") as f:
            f.write("the user's\n")
    elif kind == "link to /dev/zero":
        os.symlink("/dev/zero", path)
    elif kind == "link to itself":
        os.symlink(os.path.basename(path), path)
    else:
        raise ValueError(kind)


KINDS = ["empty", "truncated", "random", "huge", "unreadable", "folder", "link to /dev/zero",
         "link to itself"]


def fingerprint(path):
    """What the user has at path: kind, bytes (hashed), mode, link target."""
    st = os.lstat(path)
    if stat.S_ISLNK(st.st_mode):
        return ("link", os.readlink(path))
    if stat.S_ISDIR(st.st_mode):
        return ("folder", sorted(os.listdir(path)), stat.S_IMODE(st.st_mode))
    h = hashlib.sha256()
    os.chmod(path, st.st_mode | stat.S_IRUSR) if not st.st_mode & stat.S_IRUSR else None
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    os.chmod(path, stat.S_IMODE(st.st_mode))
    return ("file", st.st_size, h.hexdigest(), stat.S_IMODE(st.st_mode))


class HostileStartTest(unittest.TestCase):
    figures = []

    def make_home(self):
        tmp = tempfile.mkdtemp(prefix="zuzu-hostile-")
        home = os.path.join(tmp, "home")
        shutil.copytree(ARGS.data, home)
        with open(os.path.join(home, "config.ini"), "wb") as f:
            f.write("[parameter]\nusername=小明\nhalname=豆豆\n"
                    "[infomation]\nExperience=7\n".encode("gbk"))
        with open(os.path.join(home, "kiki.variables"), "w", newline="") as f:
            f.write(GOOD_VARIABLES)
        subprocess.run([ARGS.newindex, os.path.join(home, "filesinfo.mdb")], check=True)
        if ARGS.program:
            # The program's home is its own folder: it and its character
            # library go in (linked where the file system allows).
            source = os.path.dirname(ARGS.program)
            os.makedirs(os.path.join(home, "AGT"))
            for name in ("zuzu", "liblcharacter.so", CHARACTER):
                try:
                    os.link(os.path.join(source, name), os.path.join(home, name))
                except OSError:
                    shutil.copy2(os.path.join(source, name), os.path.join(home, name))
        return tmp, home

    def run_console(self, home, env):
        """Types the lines; returns (rusage, stderr, seconds)."""
        data = "".join(l + "\n" for l in LINES).encode("utf-8")
        began = time.monotonic()
        p = subprocess.Popen([ARGS.console, "--home", home, "--open=succeed"], cwd=home,
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, env=env)
        watchdog = threading.Timer(120, p.kill)  # a hang fails, not blocks, the run
        watchdog.start()
        p.stdin.write(data)
        p.stdin.close()
        _, status, usage = os.wait4(p.pid, 0)
        watchdog.cancel()
        out = p.stdout.read().decode("utf-8", "replace")
        err = p.stderr.read().decode("utf-8", "replace")
        p.stdout.close()
        p.stderr.close()
        self.assertEqual(os.waitstatus_to_exitcode(status), 0, err)
        self.assertEqual(len(out.split("\n")) - 1, len(LINES), out + err)
        return usage, err, time.monotonic() - began

    def run_program(self, home, env):
        """Starts the program offscreen, waits until it is up, ends it with
        SIGTERM; returns (rusage, stderr, seconds until it was up)."""
        env["QT_QPA_PLATFORM"] = "offscreen"
        env["ZUZU_TRACE"] = "1"
        # A lock folder of its own: another pet running on this machine
        # (a kill trial, the user's) must not send this one away.
        env["XDG_RUNTIME_DIR"] = os.path.join(os.path.dirname(home), "run")
        os.mkdir(env["XDG_RUNTIME_DIR"], 0o700)
        p = subprocess.Popen([os.path.join(home, "zuzu")], cwd=home, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
        lines = []
        up = threading.Event()

        def read():
            for raw in p.stderr:
                line = raw.decode("utf-8", "replace")
                lines.append(line)
                if READY in line or BOX in line:
                    up.set()
        reader = threading.Thread(target=read)
        reader.start()
        began = time.monotonic()
        came_up = up.wait(60)
        seconds = time.monotonic() - began
        p.send_signal(signal.SIGTERM)
        deadline = time.monotonic() + 10
        status = None
        while status is None and time.monotonic() < deadline:
            pid, st, usage = os.wait4(p.pid, os.WNOHANG)
            if pid == p.pid:
                status = st
            else:
                time.sleep(0.05)
        if status is None:
            p.kill()
            _, status, usage = os.wait4(p.pid, 0)
        p.returncode = os.waitstatus_to_exitcode(status)  # reaped here, not by Popen
        reader.join()
        p.stderr.close()
        err = "".join(lines)
        self.assertTrue(came_up, "neither up nor a box within a minute\n" + err)
        self.assertLess(time.monotonic(), deadline, "still running 10 s after SIGTERM\n" + err)
        # A box during the start comes before the session's end is watched:
        # SIGTERM then ends the program as it ends any program.
        self.assertIn(p.returncode, (0, -signal.SIGTERM), err)
        return usage, err, seconds

    def test_each_file_each_way(self):
        for target in TARGETS + ([CHARACTER] if ARGS.program else []):
            for kind in KINDS:
                with self.subTest(file=target, kind=kind):
                    self.one(target, kind)
        print("\n%-16s %-18s %7s %9s" % ("file", "made", "seconds", "peak MiB"), file=sys.stderr)
        worst_s = worst_m = 0
        for target, kind, seconds, mib in self.figures:
            print("%-16s %-18s %7.2f %9.1f" % (target, kind, seconds, mib), file=sys.stderr)
            worst_s, worst_m = max(worst_s, seconds), max(worst_m, mib)
        print("worst: %.2f s, %.1f MiB" % (worst_s, worst_m), file=sys.stderr)

    def one(self, target, kind):
        tmp, home = self.make_home()
        try:
            path = os.path.join(home, target)
            with open(path, "rb") as f:
                good = f.read()
            spoil(path, kind, good)
            before = {}
            for root, dirs, files in os.walk(home):
                for n in dirs + files:
                    p = os.path.join(root, n)
                    before[os.path.relpath(p, home)] = fingerprint(p)

            env = dict(os.environ)
            env.pop("ZUZU_LOG", None)
            run = self.run_program if ARGS.program else self.run_console
            usage, err, seconds = run(home, env)
            self.figures.append((target, kind, seconds, usage.ru_maxrss / 1024.0))

            # Half a startup.xml may still name the bot; root reads anything.
            if target == "startup.xml" and kind not in ("truncated", "unreadable"):
                self.assertIn("startup.xml", err)

            # Nothing of the user's was overwritten: the spoilt file is as it
            # was (a damaged index is kept whole beside the new one), and
            # every other file is unchanged but the state files a run writes.
            # A state file the run could read is its own to rewrite.
            written = {"kiki.variables", "config.ini", "filesinfo.mdb"}
            if kind in ("empty", "truncated", "random"):
                written.discard("filesinfo.mdb")
            else:
                written.discard(target)
            for name, was in before.items():
                now_path = os.path.join(home, name)
                if name == target and target == "filesinfo.mdb" and not os.path.islink(
                        now_path) and os.path.isfile(now_path) and was != fingerprint(now_path):
                    aside = [n for n in os.listdir(home)
                             if n.startswith("filesinfo.mdb.broken-")]
                    self.assertEqual(len(aside), 1, err)
                    self.assertEqual(fingerprint(os.path.join(home, aside[0]))[1:3], was[1:3])
                    continue
                if name in written:
                    continue
                if name.startswith("filesinfo.mdb-") or name.endswith(".log"):
                    continue
                self.assertTrue(os.path.lexists(now_path), name + " is gone\n" + err)
                self.assertEqual(fingerprint(now_path), was, name)
            # And no temporary file of a save was left behind.
            leftovers = [n for n in os.listdir(home) if ".tmp" in n or ".new-" in n]
            self.assertEqual(leftovers, [])
        finally:
            for root, dirs, files in os.walk(tmp):
                for n in dirs + files:
                    p = os.path.join(root, n)
                    if not os.path.islink(p):
                        os.chmod(p, 0o700)
            shutil.rmtree(tmp, ignore_errors=True)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--console")
    parser.add_argument("--program", help="the desktop program instead of the console")
    parser.add_argument("--newindex", required=True)
    parser.add_argument("--data", required=True)
    ARGS, rest = parser.parse_known_args()
    if not (ARGS.console or ARGS.program):
        parser.error("--console or --program is needed")
    ARGS.console = ARGS.console and os.path.abspath(ARGS.console)
    ARGS.program = ARGS.program and os.path.abspath(ARGS.program)
    ARGS.newindex = os.path.abspath(ARGS.newindex)
    ARGS.data = os.path.abspath(ARGS.data)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
