#!/usr/bin/env python3
"""Conversations with the shipped knowledge through the built zuzu-console
(see tests/data/conversations.txt for the format; one file per theme, all
given at once). Each conversation runs in a session of its own, several
times over so that most random answers are seen. Besides what each line
expects, every reply must

- not be empty;
- be in the language of the line (Chinese for a line with a Chinese
  character, unless its English words are more and more than two; English
  for one without),
  unless the line says otherwise;
- show no blank between two Chinese characters;
- leak no markup, placeholder key or internal word.
"""

import argparse
import concurrent.futures
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from knowledge_cases import Console, copy_home, is_chinese_line, not_found_c  # noqa: E402

RUNS = 4
CONFIG = "[parameter]\nusername=小主人\nhalname=乐乐雀\nbirthday=2024-01-02\n"
CJK = re.compile(r"[\u4e00-\u9fff]")
SPACED = re.compile(r"[^\x00-\x7f][ \t]+[^\x00-\x7f]")
# The test's config.ini sets birthday, so the bare word is the pet's English.
LEAK = re.compile(r"[<>]|ZUZU|\bZZ|halname|username|zhtime|zhdate|entime|endate|zhtomorrow|entomorrow|zhbirthday|"
                  r"enbirthday|zhage|enage|"
                  r"ASKNAME|ASKJOKE|\bstar/|srai")


def read_conversations(path):
    convs, cur = [], None
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if line.startswith("=== "):
                cur = (line[4:].strip(), [])
                convs.append(cur)
                continue
            if not line.strip() or line.startswith("#"):
                continue
            if cur is None:
                sys.exit(f"{path}:{number}: a line before the first '=== title'")
            fields = line.split("\t")
            if len(fields) != 2:
                sys.exit(f"{path}:{number}: expected two tab-separated columns")
            cur[1].append((number, fields[0], fields[1]))
    return convs


def check(line, expect, reply, opened):
    """Returns what is wrong, or None."""
    lang = "zh" if is_chinese_line(line) else "en"
    m = re.match(r"(zh|en):(.*)", expect)
    if m:
        lang, expect = m.group(1), m.group(2)
    if expect.startswith("OPEN:"):
        if opened != [expect[5:]]:
            return f"expected to open {expect[5:]!r}"
    elif opened:
        return "opened something unexpected"
    elif expect.startswith("FILE:"):
        if reply != not_found_c(expect[5:], line):
            return f"expected a look-up of {expect[5:]!r}"
        return None  # the fixed not-found message is not the pet's own words
    elif re.search(expect, reply) is None:
        return f"expected /{expect}/"
    if not reply:
        return "empty reply"
    if SPACED.search(reply):
        return "blanks between Chinese characters"
    if LEAK.search(reply):
        return "markup or an internal word leaked"
    if lang == "zh" and not CJK.search(reply):
        return "not in Chinese"
    if lang == "en" and not re.match(r"[A-Za-z\"']", reply):
        return "not in English"
    return None


def run_conversation(console_exe, home, title, lines, run):
    """Runs one conversation in a fresh copy of the home folder; returns the
    number of exchanges and the list of what went wrong."""
    wrongs = []
    with tempfile.TemporaryDirectory(prefix="zuzu-talk-") as tmp:
        copy_home(home, tmp)
        with open(os.path.join(tmp, "config.ini"), "wb") as f:
            f.write(CONFIG.encode("gbk"))
        console = Console(console_exe, tmp)
        console.stderr()
        for number, line, expect in lines:
            reply, opened = console.ask(line)
            wrong = check(line, expect, reply, opened)
            if wrong:
                wrongs.append(f"FAIL {title}, line {number} (run {run}): {line!r}: {wrong}\n"
                              f"  reply  {reply!r}\n  opened {opened!r}")
        if console.close() != 0:
            wrongs.append(f"FAIL {title}: the console did not end cleanly")
    return len(lines), wrongs


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--console", required=True)
    parser.add_argument("--home", required=True, help="the built home folder")
    parser.add_argument("--conversations", required=True, nargs="+")
    parser.add_argument("--runs", type=int, default=RUNS)
    args = parser.parse_args()
    console_exe = os.path.abspath(args.console)

    convs = [c for path in args.conversations for c in read_conversations(path)]
    # Every conversation is a process of its own, so they run side by side.
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        results = list(pool.map(lambda job: run_conversation(console_exe, args.home, *job),
                                [(title, lines, run) for run in range(args.runs)
                                 for title, lines in convs]))
    total = sum(n for n, _ in results)
    failures = 0
    for _, wrongs in results:
        for wrong in wrongs:
            print(wrong)
        failures += len(wrongs)
    print(f"{total - failures} of {total} exchanges pass ({len(convs)} conversations,"
          f" {args.runs} runs)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
