#!/usr/bin/env python3
"""Kills zuzu-console and the desktop program at random moments of their saves
and checks what a crash leaves behind: every state file is either the old or a
new whole file, never a torn one, and the next start removes the temporary
files the killed save left.

    python3 scripts/kill-trials.py --build build/default [--console N] [--program N]

The console is fed lines that change its variables and then reaches the end of
its input, where it saves; it is killed at a random moment of that run. The
desktop program runs offscreen, gets SIGTERM (which saves the variables and
config.ini) and is killed a random few milliseconds later. Prints one summary
line per program; exits 1 when any trial found a torn file or a leftover."""

import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

STATE = ("config.ini", "filesinfo.mdb")
LINES = ["你好", "我叫小明", "my name is Tom", "今天天气怎么样", "讲个笑话", "what time is it",
         "我喜欢蓝色", "打开记事本", "你几岁了", "再见"]


def listing(home):
    return set(os.listdir(home))


def variables_file(home):
    names = [n for n in os.listdir(home) if n.endswith(".variables")]
    return os.path.join(home, names[0]) if names else None


def read(path):
    if path is None or not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return f.read()


def well_formed_ini(data):
    """A whole config.ini: sections and key=value lines, ending with a newline."""
    if data is None:
        return True
    if data and not data.endswith(b"\n"):
        return False
    for line in data.split(b"\n"):
        line = line.rstrip(b"\r")
        if line and not (line.startswith(b"[") and line.endswith(b"]")) and b"=" not in line:
            return False
    return True


def well_formed_variables(data):
    if data is None:
        return True
    if data and not data.endswith(b"\n"):
        return False
    return all(b"=" in line for line in data.split(b"\n") if line.strip())


class Trials:
    def __init__(self, build, seed):
        self.build = os.path.abspath(build)
        self.home_src = os.path.join(self.build, "home")
        self.rng = random.Random(seed)
        self.tmp = tempfile.mkdtemp(prefix="zuzu-kill-")
        self.base = os.path.join(self.tmp, "base")
        shutil.copytree(self.home_src, self.base, symlinks=True,
                        ignore=shutil.ignore_patterns("*.variables", "*.chatlog", "gossip.log",
                                                      "filesinfo.mdb-*"))
        self.failures = []

    def close(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def fresh_home(self, name):
        home = os.path.join(self.tmp, name)
        shutil.rmtree(home, ignore_errors=True)
        shutil.copytree(self.base, home, symlinks=True)
        return home

    def console(self, home, lines, kill_after=None):
        data = "".join(line + "\n" for line in lines).encode("utf-8")
        p = subprocess.Popen([os.path.join(home, "zuzu-console"), "--home", home,
                              "--open=succeed"], cwd=home, stdin=subprocess.PIPE,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if kill_after is None:
            p.communicate(data, timeout=120)
            return
        try:
            p.stdin.write(data)
            p.stdin.close()
        except BrokenPipeError:
            pass
        time.sleep(kill_after)
        p.kill()
        p.wait()

    def run_console_trials(self, count):
        # The old state: one clean run; the new state: a second clean run on top.
        home = self.fresh_home("console-base")
        self.console(home, ["call me old", "我叫老王"])
        self.base = home
        old_vars = read(variables_file(home))
        clean = self.fresh_home("console-clean")
        t0 = time.monotonic()
        self.console(clean, LINES)
        span = time.monotonic() - t0
        new_vars = read(variables_file(clean))
        expected = listing(clean)
        torn = leftovers = 0
        for i in range(count):
            home = self.fresh_home("console-trial")
            self.console(home, LINES, kill_after=self.rng.uniform(0.0, span * 1.1))
            now = read(variables_file(home))
            if now not in (old_vars, new_vars):
                torn += 1
                self.failures.append(f"console trial {i}: variables neither old nor new")
            self.console(home, [])  # the next start sweeps what the kill left
            extra = listing(home) - expected
            if extra:
                leftovers += 1
                self.failures.append(f"console trial {i}: left {sorted(extra)}")
        print(f"console: {count} trials, {torn} torn, {leftovers} with leftovers "
              f"(run {span * 1000:.0f} ms)")

    def program(self, home, env):
        return subprocess.Popen([os.path.join(home, "zuzu")], cwd=home, env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def wait_ready(self, proc, seconds=60):
        deadline = time.monotonic() + seconds
        seen = b""
        os.set_blocking(proc.stderr.fileno(), False)
        while time.monotonic() < deadline and proc.poll() is None:
            chunk = proc.stderr.read()
            if chunk:
                seen += chunk
                if b"main window responsive" in seen:
                    return True
            time.sleep(0.02)
        return False

    def run_program_trials(self, count):
        runtime = os.path.join(self.tmp, "run")
        os.makedirs(runtime, 0o700, exist_ok=True)
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=runtime,
                   ZUZU_TRACE="1")
        clean = self.fresh_home("program-clean")
        p = self.program(clean, env)
        ok = self.wait_ready(p)
        p.send_signal(signal.SIGTERM)
        p.wait(timeout=30)
        if not ok:
            print("program: never became responsive", file=sys.stderr)
            self.failures.append("program: never became responsive")
            return
        expected = listing(clean)
        torn = leftovers = 0
        for i in range(count):
            home = self.fresh_home("program-trial")
            p = self.program(home, env)
            if not self.wait_ready(p):
                p.kill()
                p.wait()
                self.failures.append(f"program trial {i}: never became responsive")
                continue
            time.sleep(self.rng.uniform(0.0, 0.3))
            p.send_signal(signal.SIGTERM)
            time.sleep(self.rng.uniform(0.0, 0.02))
            p.kill()
            p.wait()
            if not (well_formed_ini(read(os.path.join(home, "config.ini"))) and
                    well_formed_variables(read(variables_file(home)))):
                torn += 1
                self.failures.append(f"program trial {i}: a torn state file")
            p = self.program(home, env)
            self.wait_ready(p)
            p.send_signal(signal.SIGTERM)
            p.wait(timeout=30)
            extra = {n for n in listing(home) - expected if not n.startswith("filesinfo.mdb-")}
            if extra:
                leftovers += 1
                self.failures.append(f"program trial {i}: left {sorted(extra)}")
        print(f"program: {count} trials, {torn} torn, {leftovers} with leftovers")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default="build/default")
    ap.add_argument("--console", type=int, default=1000, help="console trials")
    ap.add_argument("--program", type=int, default=1000, help="desktop program trials")
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    trials = Trials(args.build, args.seed)
    try:
        if args.console:
            trials.run_console_trials(args.console)
        if args.program:
            trials.run_program_trials(args.program)
    finally:
        trials.close()
    for f in trials.failures[:20]:
        print(f, file=sys.stderr)
    return 1 if trials.failures else 0


if __name__ == "__main__":
    sys.exit(main())
