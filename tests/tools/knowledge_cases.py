#!/usr/bin/env python3
"""Drives tests/data/knowledge_cases.tsv (see its README.md) through the built
zuzu-console against the shipped knowledge, one line at a time, in one
session, from a copy of the home folder without variables or config.ini and
with an empty file index."""

import argparse
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time

TIMEOUT_S = 60
RUNS = 6
CONFIG = "[parameter]\nusername=小主人\nhalname=乐乐雀\nbirthday=2024-01-02\n"


def shown(reply):
    """The display form: no blanks between two Chinese characters."""
    return re.sub(r"(?<=[^\x00-\x7f])[ \t]+(?=[^\x00-\x7f])", "", reply)


def is_chinese_line(typed):
    """A typed line with a Chinese character is answered in Chinese, unless
    its English words are more than two and outnumber its Chinese ones (a
    Chinese word taken as two characters); marks such as ？ alone do not
    count."""
    characters = len(re.findall(r"[\u3400-\u9fff\uf900-\ufaff]", typed))
    words = len(re.findall(r"[A-Za-z][A-Za-z']*", typed))
    return characters > 0 and words <= max(2, (characters + 1) // 2)


# Kinds of media a look-up may name without their dot (mp3): those the scan
# window looks for.
MEDIA_KINDS = {"mp3", "wav", "mid", "flac", "ogg", "m4a", "avi", "mpg", "mov", "rm", "mp4", "mkv",
               "webm", "bmp", "jpg", "png", "gif", "jpeg", "webp"}


def not_found_c(x, typed):
    """Message C for a look-up of x, in the language of the typed line."""
    if not is_chinese_line(typed):
        kind = (x.startswith(".") and len(x) > 1) or x in MEDIA_KINDS
        what = "any " + x + " files" if kind else x
        return ("I couldn't find " + what + " on your computer. If you're sure you have " + what +
                ", please scan your folders with the scan window so I learn where your files "
                "are kept.")
    return shown("您的电脑上没有找到 " + x + "，如果您确定您的电脑上有 " + x +
            "请通过扫描功能，使我了解具体的存放位置")


def read_cases(path):
    cases = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != 2:
                sys.exit(f"{path}:{number}: expected two tab-separated columns")
            cases.append((number, fields[0], fields[1]))
    return cases


def copy_home(home, to):
    for name in ("startup.xml", "aiml", "example", "filesinfo.mdb"):
        src = os.path.join(home, name)
        if os.path.isdir(src):
            shutil.copytree(src, os.path.join(to, name))
        elif os.path.exists(src):
            shutil.copy(src, os.path.join(to, name))
        else:
            sys.exit(f"the built home folder has no {name}")


class Console:
    def __init__(self, exe, home):
        env = dict(os.environ)
        env.pop("ZUZU_LOG", None)
        self.p = subprocess.Popen([exe, "--home", home, "--open=succeed"], cwd=home,
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, env=env)
        os.set_blocking(self.p.stderr.fileno(), False)
        self.err = b""

    def ask(self, line):
        self.p.stdin.write(line.encode("utf-8") + b"\n")
        self.p.stdin.flush()
        deadline = time.monotonic() + TIMEOUT_S
        out = b""
        while not out.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.p.stdout], [], [], left)[0]:
                raise RuntimeError(f"no reply to {line!r} within {TIMEOUT_S} s")
            chunk = os.read(self.p.stdout.fileno(), 1)
            if not chunk:
                raise RuntimeError(f"the console ended at {line!r}: {self.stderr()}")
            out += chunk
        # What the opener printed was flushed before the reply line.
        opened = [l[len("open: "):] for l in self.stderr().splitlines()
                  if l.startswith("open: ")]
        return out[:-1].decode("utf-8"), opened

    def stderr(self):
        try:
            while chunk := os.read(self.p.stderr.fileno(), 65536):
                self.err += chunk
        except BlockingIOError:
            pass
        text, self.err = self.err.decode("utf-8", "replace"), b""
        return text

    def close(self):
        self.p.stdin.close()
        self.p.wait(timeout=TIMEOUT_S)
        return self.p.returncode


def check(line, expect, reply, opened):
    if expect.startswith("OPEN:"):
        return opened == [expect[5:]]
    if opened:
        return False
    if expect.startswith("FILE:"):
        return reply == not_found_c(expect[5:], line)
    if expect == "EMPTY":
        return reply == ""
    return re.search(expect, reply) is not None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--console", required=True)
    parser.add_argument("--home", required=True, help="the built home folder")
    parser.add_argument("--cases", required=True)
    args = parser.parse_args()
    args.console = os.path.abspath(args.console)

    cases = read_cases(args.cases)
    failures = 0
    # Answers are chosen at random: several sessions see most of them, half
    # without config.ini (placeholders show their keys) and half with one.
    for run in range(RUNS):
        with tempfile.TemporaryDirectory(prefix="zuzu-cases-") as tmp:
            copy_home(args.home, tmp)
            if run % 2:
                with open(os.path.join(tmp, "config.ini"), "wb") as f:
                    f.write(CONFIG.encode("gbk"))
            console = Console(args.console, tmp)
            console.stderr()
            for number, line, expect in cases:
                reply, opened = console.ask(line)
                ok = check(line, expect, reply, opened)
                if not ok:
                    failures += 1
                    print(f"FAIL line {number} (run {run}): {line!r}\n  expected {expect!r}\n"
                          f"  reply    {reply!r}\n  opened   {opened!r}")
            code = console.close()
            if code != 0:
                print(f"FAIL: the console ended with {code}")
                failures += 1
    print(f"{len(cases) * RUNS - failures} of {len(cases) * RUNS} knowledge cases pass"
          f" ({RUNS} sessions)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
