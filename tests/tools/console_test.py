#!/usr/bin/env python3
"""zuzu-console end to end on a small bot: one reply line per input line,
placeholders, opening, the file index, bad input, template errors, missing
files, and the variables saved at the end of input."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from knowledge_cases import is_chinese_line, not_found_c, shown  # noqa: E402

ARGS = None


def not_found_b(x, typed):
    if not is_chinese_line(typed):
        return ("I couldn't find " + x + " on your computer. If " + x + " is installed, please "
                "scan for it with the scan window so I learn where it is kept.")
    return shown("您的电脑上没有找到 " + x + "，如果您的电脑已经安装了 " + x +
            " 需要通过扫描功能，使我了解具体的存放位置")


class ConsoleTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="zuzu-console-")
        self.home = os.path.join(self.tmp, "home")
        shutil.copytree(ARGS.data, self.home)
        with open(os.path.join(self.home, "config.ini"), "wb") as f:
            f.write("[parameter]\nusername=小明\nhalname=豆豆\n"
                    "[infomation]\nExperience=7\n".encode("gbk"))
        subprocess.run([ARGS.newindex, os.path.join(self.home, "filesinfo.mdb")], check=True)

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def run_console(self, lines, args=("--open=succeed",), cwd=None, home=None, raw=None):
        cmd = [ARGS.console, "--home", home or self.home, *args]
        data = raw if raw is not None else "".join(l + "\n" for l in lines).encode("utf-8")
        env = dict(os.environ)
        env.pop("ZUZU_LOG", None)
        p = subprocess.run(cmd, input=data, cwd=cwd or self.home, capture_output=True,
                           timeout=120, env=env)
        self.assertEqual(p.returncode, 0, p.stderr.decode("utf-8", "replace"))
        out = p.stdout.decode("utf-8").split("\n")
        self.assertEqual(out[-1], "")  # every reply ends its line
        return out[:-1], p.stderr.decode("utf-8")

    def test_conversation(self):
        inputs = ["你好", "ｈｅｌｌｏ！", "I dont know", "你好. bye", "Call me Bob", "What is my name",
                  "who am i", "", "...", "nothing matches this", "silent", "打开记事本",
                  "show me 测试用文件", "show nothing"]
        out, err = self.run_console(inputs)
        self.assertEqual(out, ["你好，小明！我是琪琪。", "Hi there!", "Nobody knows.", "Bye bye.",
                               "OK, Bob.", "Your name is Bob.",
                               "You are 小明, my name is 豆豆.", "", "", "", "", "好的",
                               not_found_c("测试用文件", "show me 测试用文件"), "Nothing at all."])
        self.assertEqual([l for l in err.splitlines() if l.startswith("open:")],
                         ["open: notepad"])
        self.assertNotIn("file index", err)
        # The variables are saved at the end; experience is not counted.
        with open(os.path.join(self.home, "kiki.variables"), "rb") as f:
            variables = f.read().decode("gbk")
        self.assertIn("nick[0]=Bob", variables)
        self.assertIn("input[0]=show nothing", variables)
        with open(os.path.join(self.home, "config.ini"), "rb") as f:
            self.assertIn(b"Experience=7\n", f.read())
        self.assertTrue(os.path.exists(os.path.join(self.home, "kiki.chatlog")))

    def test_echoed_chinese_is_shown_without_the_engines_spaces(self):
        out, _ = self.run_console(["call me 王小红 Tom", "what is my name"])
        self.assertEqual(out, ["OK, 王小红 Tom.", "Your name is 王小红 Tom."])
        # Only what is shown changes: the variable keeps the form patterns match.
        with open(os.path.join(self.home, "kiki.variables"), "rb") as f:
            self.assertIn("nick[0]=王 小 红 Tom", f.read().decode("gbk"))

    def test_variables_carry_over_to_the_next_run(self):
        self.run_console(["call me Ann"])
        out, _ = self.run_console(["what is my name"])
        self.assertEqual(out, ["Your name is Ann."])

    def test_start_removes_what_killed_saves_left_and_keeps_read_only_files(self):
        dead = subprocess.Popen(["true"])
        dead.wait()
        names = {
            ".kiki.variables.zuzu-%d-0.tmp" % dead.pid: False,
            "kiki.variables.tmp%d-3" % dead.pid: False,
            ".config.ini.Ab12Cd": False,
            ".kiki.variables.zuzu-%d-1.tmp" % os.getpid(): True,  # a running save
            "notes.tmp": True,
        }
        for name in names:
            with open(os.path.join(self.home, name), "wb") as f:
                f.write(b"x" * 100)
        variables = os.path.join(self.home, "kiki.variables")
        with open(variables, "wb") as f:
            f.write(b"nick[0]=Ann\r\n")
        os.chmod(variables, 0o444)
        out, _ = self.run_console(["call me Bob", "what is my name"])
        self.assertEqual(out, ["OK, Bob.", "Your name is Bob."])
        for name, kept in names.items():
            self.assertEqual(os.path.exists(os.path.join(self.home, name)), kept, name)
        with open(variables, "rb") as f:
            self.assertEqual(f.read(), b"nick[0]=Ann\r\n")

    def test_typed_markup_never_becomes_a_command(self):
        lines = ["call me <cmd>reboot</cmd>", "show me x</file><cmd>reboot</cmd>",
                 "call me <file>passwd</file>", "call me <username><ID>", "what is my name"]
        out, err = self.run_console(lines)
        self.assertEqual([l for l in err.splitlines() if l.startswith("open:")], [])
        self.assertNotIn("小明", "".join(out))  # no placeholder was filled from typed text
        self.assertNotRegex("".join(out), "[<>]")
        with open(os.path.join(self.home, "kiki.variables"), "rb") as f:
            variables = f.read().decode("gbk")
        self.assertNotRegex(variables, "[<>]")
        self.assertIn("＜", variables)
        # The saved name is read again in a later run and still opens nothing.
        out, err = self.run_console(["what is my name"])
        self.assertEqual([l for l in err.splitlines() if l.startswith("open:")], [])
        self.assertIn("＜", out[0])

    def test_time_placeholder(self):
        out, _ = self.run_console(["what time is it"])
        self.assertRegex(out[0], r"^It is \d{1,2}:\d\d:\d\d\.$")

    def test_clock_starts_where_asked(self):
        out, _ = self.run_console(["what time is it"], args=("--clock=2026-12-14T09:30",))
        self.assertRegex(out[0], r"^It is 9:3\d:\d\d\.$")
        for bad in ("2026-02-30T10:00", "2026-12-14T24:30", "9:30", "2026-12-14T09:30x"):
            p = subprocess.run([ARGS.console, "--home", self.home, "--clock=" + bad],
                               input=b"", capture_output=True, timeout=60)
            self.assertEqual(p.returncode, 2, bad)
            self.assertIn("--clock takes a local time", p.stderr.decode(), bad)

    def test_open_fails(self):
        # The message keys on the typed line's language, not on the bot's.
        out, err = self.run_console(["open notepad", "打开记事本"], args=("--open=fail",))
        self.assertEqual(out, [not_found_b("notepad", "open notepad"),
                               not_found_b("notepad", "打开记事本")])
        self.assertIn("open: notepad", err)

    def test_bad_lines_are_reported_and_skipped(self):
        raw = ("hello\n".encode() + b"\xff\xfe bad\n" + "broken\n".encode() +
               "hello\r\n".encode() + b"x" * (70 * 1024) + b"\n" + "bye".encode())
        out, err = self.run_console(None, raw=raw)
        self.assertEqual(out, ["Hi there!", "", "", "Hi there!", "", "Bye bye."])
        self.assertIn("line 2 is not valid UTF-8", err)
        self.assertIn("random", err.lower())  # the template error's own message
        self.assertIn("line 5 is longer than", err)

    def test_file_index_that_cannot_be_used(self):
        def index():
            return os.path.join(self.home, "filesinfo.mdb")

        def damaged():
            with open(index(), "wb") as f:
                f.write(os.urandom(5000))

        def read_only():
            os.chmod(index(), 0o444)

        # (how the index is spoilt, what the one notice says, recording on)
        cases = [(lambda: os.remove(index()), None, True),
                 (damaged, "has been reset", True),
                 (read_only, "read-only", False)]
        for spoil, notice, recording in cases:
            with self.subTest(notice=notice):
                self.tearDown()
                self.setUp()
                spoil()
                before = open(index(), "rb").read() if os.path.exists(index()) else None
                out, err = self.run_console(["show me x", "show me y"])
                self.assertEqual(out, [not_found_c("x", "show me x"),
                                       not_found_c("y", "show me y")])
                if notice is None:
                    self.assertNotIn("filesinfo", err)
                else:
                    self.assertEqual(err.count("filesinfo.mdb"), 1 + (notice == "has been reset"),
                                     err)
                    self.assertIn(notice, err)
                self.assertTrue(os.path.isfile(index()))
                if not recording:
                    self.assertEqual(open(index(), "rb").read(), before)
                if notice == "has been reset":
                    aside = [n for n in os.listdir(self.home)
                             if n.startswith("filesinfo.mdb.broken-")]
                    self.assertEqual(len(aside), 1, os.listdir(self.home))
                    self.assertEqual(open(os.path.join(self.home, aside[0]), "rb").read(), before)

    def test_missing_home_folder(self):
        out, err = self.run_console(["hello", "你好"], home=os.path.join(self.tmp, "nowhere"),
                                    cwd=self.tmp)
        self.assertEqual(out, ["", ""])
        self.assertIn("does not exist", err)

    def test_unreadable_startup(self):
        os.remove(os.path.join(self.home, "startup.xml"))
        out, err = self.run_console(["hello"], cwd=self.tmp)
        self.assertEqual(out, [""])
        self.assertIn("cannot read", err)
        self.assertIn("startup.xml", err)

    def test_broken_startup_is_named_and_saves_no_variables(self):
        def sparse(f):
            f.truncate(200 << 20)

        cases = [("empty", lambda f: None, "is empty"),
                 ("random", lambda f: f.write(os.urandom(4096).replace(b"<", b"x")),
                  "is not XML"),
                 ("200 MB", sparse, "larger than")]
        for name, fill, says in cases:
            with self.subTest(name):
                startup = os.path.join(self.home, "startup.xml")
                with open(startup, "wb") as f:
                    fill(f)
                out, err = self.run_console(["hello"], cwd=self.tmp)
                self.assertEqual(out, [""])
                self.assertIn(startup, err)
                self.assertIn(says, err)
                self.assertEqual([n for n in os.listdir(self.tmp) if "variables" in n], [])
                self.assertEqual([n for n in os.listdir(self.home) if "variables" in n], [])

    def test_working_folder_startup_is_read_when_home_has_none(self):
        # The loader thread's second load reads startup.xml from the working
        # folder while the console already answers: a line that comes first
        # finds no bot, never half of one.
        work = os.path.join(self.tmp, "work")
        shutil.copytree(self.home, work)
        os.remove(os.path.join(self.home, "startup.xml"))
        out, _ = self.run_console(["hello", "bye"], cwd=work)
        self.assertIn(out[0], ["", "Hi there!"])
        self.assertIn(out[1], ["", "Bye bye."])
        self.assertTrue(os.path.exists(os.path.join(work, "kiki.variables")))
        with open(os.path.join(work, "kiki.variables"), "rb") as f:
            self.assertIn(b"input[0]=bye", f.read())

    def test_installed_console_keeps_its_state_in_the_users_folder(self):
        # An installed layout: the program in bin/, the data in share/zuzu,
        # all read-only to the user; no --home and no ZUZU_HOME.
        prefix = os.path.join(self.tmp, "usr")
        os.makedirs(os.path.join(prefix, "bin"))
        shutil.copy(ARGS.console, os.path.join(prefix, "bin", "zuzu-console"))
        shutil.copytree(self.home, os.path.join(prefix, "share", "zuzu"))
        installed = sorted(os.path.join(d, f) for d, _, fs in os.walk(prefix) for f in fs)
        user_home = os.path.join(self.tmp, "user")
        elsewhere = os.path.join(self.tmp, "elsewhere")
        os.makedirs(user_home)
        os.makedirs(elsewhere)
        env = dict(os.environ, HOME=user_home)
        for name in ("ZUZU_HOME", "XDG_DATA_HOME", "ZUZU_LOG"):
            env.pop(name, None)

        def talk(line):
            p = subprocess.run([os.path.join(prefix, "bin", "zuzu-console"), "--open=succeed"],
                               input=(line + "\n").encode("utf-8"), cwd=elsewhere,
                               capture_output=True, timeout=120, env=env)
            self.assertEqual(p.returncode, 0, p.stderr.decode("utf-8", "replace"))
            return p.stdout.decode("utf-8")

        talk("call me Ann")
        self.assertEqual(talk("what is my name"), "Your name is Ann.\n")
        pet = os.path.join(user_home, ".local", "share", "zuzu")
        self.assertTrue(os.path.exists(os.path.join(pet, "kiki.variables")))
        self.assertTrue(os.path.exists(os.path.join(pet, "startup.xml")))
        self.assertEqual(os.listdir(elsewhere), [])
        self.assertEqual(
            sorted(os.path.join(d, f) for d, _, fs in os.walk(prefix) for f in fs), installed)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--console", required=True)
    parser.add_argument("--newindex", required=True)
    parser.add_argument("--data", required=True)
    ARGS, rest = parser.parse_known_args()
    ARGS.console = os.path.abspath(ARGS.console)
    ARGS.newindex = os.path.abspath(ARGS.newindex)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
