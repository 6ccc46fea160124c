#!/usr/bin/env python3
"""The real desktop program, run from a copy of its home folder under Qt's
offscreen platform: a second start ends at once and silently, and SIGTERM
(as the session's end sends it) saves the bot's variables and the pet's
needs before the program ends."""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

STATE = ("config.ini", "agt.ini", "gossip.log", "filesinfo.mdb-wal", "filesinfo.mdb-shm")


def wait_for(proc, text, seconds):
    """Reads the trace on standard error until text shows."""
    deadline = time.monotonic() + seconds
    seen = ""
    os.set_blocking(proc.stderr.fileno(), False)
    while time.monotonic() < deadline:
        chunk = proc.stderr.read()
        if chunk:
            seen += chunk.decode("utf-8", "replace")
            if text in seen:
                return seen
        if proc.poll() is not None:
            break
        time.sleep(0.05)
    raise AssertionError(f"never saw {text!r}; output:\n{seen}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--home", required=True)
    args = ap.parse_args()

    with tempfile.TemporaryDirectory() as tmp:
        home = os.path.join(tmp, "home")
        shutil.copytree(args.home, home, symlinks=True,
                        ignore=shutil.ignore_patterns(*STATE, "*.variables", "*.chatlog"))
        runtime = os.path.join(tmp, "run")
        os.mkdir(runtime, 0o700)
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=runtime,
                   ZUZU_TRACE="1")
        with open(os.path.join(home, "config.ini"), "w") as f:
            # Leading zeros read as the numbers; a save writes them plainly.
            f.write("[infomation]\nfood=0500\nsleepy=0600\nhappy=0700\nFoodInStore=030\n")

        first = subprocess.Popen([os.path.join(home, "zuzu")], cwd=tmp, env=env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            wait_for(first, "main window responsive", 60)

            second = subprocess.run([os.path.join(home, "zuzu")], cwd=tmp, env=env,
                                    capture_output=True, timeout=30)
            assert second.returncode == 0, second
            assert b"windows created" not in second.stderr, second.stderr

            # Needs as the life model holds them, then the session ends.
            first.send_signal(signal.SIGTERM)
            first.wait(timeout=30)
        finally:
            if first.poll() is None:
                first.kill()
        assert first.returncode == 0, first.returncode

        config = open(os.path.join(home, "config.ini"), encoding="gbk").read()
        for key in ("food=", "sleepy=", "happy=", "FoodInStore="):
            assert key in config, config
        # Saved at the end: the needs as the life model held them (its first
        # cycle, 2 s in at the earliest, takes at most 5 off).
        values = dict(line.split("=", 1) for line in config.splitlines() if "=" in line)
        assert not values["food"].startswith("0"), config
        assert 495 <= int(values["food"]) <= 500, config
        assert values["FoodInStore"] in ("30", "31"), config
        variables = [f for f in os.listdir(home) if f.endswith(".variables")]
        assert variables, sorted(os.listdir(home))
    print("ok")


if __name__ == "__main__":
    sys.exit(main())
