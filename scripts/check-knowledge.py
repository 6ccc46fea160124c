#!/usr/bin/env python3
"""Checks the pet's knowledge files without the engine.

- every file that startup.xml learns exists, declares encoding="GBK",
  round-trips through GBK (Python's codec and glibc's iconv agree) and is
  well-formed XML;
- every pattern is in the engine's form: no punctuation, each Chinese
  character a word of its own, unchanged by the input substitutions;
- no two categories share a pattern, that and topic;
- templates use only elements the engine serves (plus cmd and file), name
  only known bot properties and reply placeholders, open only names the
  opener knows, and put a command tag last;
- every category is reached by its own pattern (nothing shadows it), and
  every redirection lands on a real category;
- tests/data/knowledge_cases.tsv passes against a small model of the
  engine, many times over, so that every random answer is seen.

Run it after scripts/build-knowledge.py; it exits non-zero on any fault.
With --chat it answers lines from standard input instead of running the
cases.
"""

import glob
import html
import os
import random
import re
import subprocess
import sys
import unicodedata
import xml.etree.ElementTree as ET

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "data")
CASES = os.path.join(ROOT, "tests", "data", "knowledge_cases.tsv")

PLACEHOLDERS = {"halname", "username", "birthday", "ID", "memo", "time", "date"}
ELEMENTS = {"random", "li", "srai", "sr", "star", "set", "get", "think",
            "condition", "bot", "formal", "uppercase", "lowercase", "sentence",
            "size", "br", "date", "input", "that", "cmd", "file"}
COMMANDS = {"cmd", "notepad", "mspaint", "calc", "explorer", "control",
            "appwiz.cpl", "timedate.cpl", "msimn", "outlook"}

faults = []


def fault(msg):
    faults.append(msg)


# ---------------------------------------------------------------- files

def read_gbk(path):
    with open(path, "rb") as f:
        raw = f.read()
    head = raw[:100].decode("ascii", "replace")
    if not re.match(r'<\?xml version="1\.0" encoding="GBK"\?>', head):
        fault("%s: must begin with the GBK XML declaration" % path)
    try:
        text = raw.decode("gbk")
    except UnicodeDecodeError as e:
        fault("%s: not GBK: %s" % (path, e))
        return None
    if text.encode("gbk") != raw:
        fault("%s: GBK does not round-trip" % path)
    via = subprocess.run(["iconv", "-f", "GBK", "-t", "UTF-8", path],
                         capture_output=True)
    if via.returncode != 0 or via.stdout.decode("utf-8") != text:
        fault("%s: iconv reads it differently" % path)
    try:
        ET.fromstring(re.sub(r"^<\?xml[^>]*\?>", "", text))
    except ET.ParseError as e:
        fault("%s: not well-formed: %s" % (path, e))
        return None
    return text


def load_startup():
    path = os.path.join(DATA, "startup.xml")
    text = read_gbk(path)
    root = ET.fromstring(re.sub(r"^<\?xml[^>]*\?>", "", text))
    bots = [b for b in root.iter("bot") if b.get("enabled") != "false"]
    if len(bots) != 1:
        fault("startup.xml: expected one enabled bot, found %d" % len(bots))
    bot = bots[0]
    props, learns = {}, []
    for el in bot:
        if el.tag == "property":
            props[el.get("name")] = el.get("value")
        elif el.tag == "learn":
            learns.append(el.text.strip())
    splitters = "".join(s.get("value") for s in root.iter("splitter"))
    subs = [(s.get("find"), s.get("replace")) for s in root.iter("substitute")]
    for find, _ in subs:
        b = find.encode("gbk")
        # By the time substitutions run, every Chinese character is followed
        # by a space, so a second half (0x40..0xFE) is always followed by a
        # space. A find text could hit one only if it starts with such a
        # byte and is one byte long or goes on with a space.
        if b and b[0] >= 0x40 and (len(b) == 1 or b[1] == 0x20):
            fault("startup.xml: find text %r can hit half a character" % find)
    return bot.get("id"), props, learns, splitters, subs


# --------------------------------------------------------- engine model

def full_to_half(text):
    out = []
    for ch in text:
        o = ord(ch)
        if 0xFF01 <= o <= 0xFF5E and o != 0xFF0E:
            out.append(chr(o - 0xFEE0))
        elif o == 0x3000:
            out.append(" ")
        elif o == 0x3002:
            out.append(".")
        else:
            out.append(ch)
    return "".join(out)


def space_double_byte(text):
    out = []
    for ch in text:
        if ord(ch) >= 0x80:
            out.append(ch + " ")
        elif ch == "@":
            out.append(" @ ")
        else:
            out.append(ch)
    return "".join(out)


ASCII_UPPER = str.maketrans("abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ")


def upper(text):
    """Upper case as the engine folds it: ASCII letters only."""
    return text.translate(ASCII_UPPER)


def substitute(text, subs):
    for find, rep in subs:
        if not find:
            continue
        f, out, pos = upper(find), [], 0
        u = upper(text)
        if f not in u:
            continue
        while True:
            at = u.find(f, pos)
            if at < 0:
                break
            out.append(text[pos:at])
            out.append(rep)
            pos = at + len(find)
        out.append(text[pos:])
        text = "".join(out)
    return text


class Node:
    __slots__ = ("section", "template", "children", "where")

    def __init__(self, section):
        self.section = section
        self.template = None
        self.where = None
        self.children = [{}, {}, {}]


MARKERS = ["<INPUT>", "<THAT>", "<TOPIC>"]


class Matcher:
    def __init__(self):
        self.root = Node(0)
        self.count = 0

    def add(self, path, template, where):
        node, section = self.root, 0
        for w in path.split():
            if upper(w) in MARKERS:
                section = MARKERS.index(upper(w))
            child = node.children[section].get(upper(w))
            if child is None:
                child = node.children[section][upper(w)] = Node(section)
            child.section = section
            node = child
        if node.template is None:
            node.template, node.where = template, where
            self.count += 1
            return True
        return False

    def match(self, path):
        words = path.split()
        stars = [[], [], []]

        def search(node, p):
            s = node.section
            for t in range(s, 3):
                if upper(words[p]) == MARKERS[t]:
                    s = t
                    break
            kids = node.children[s]
            if not kids:
                return None
            for wild in ("_", None, "*"):
                if wild is None:
                    c = kids.get(upper(words[p]))
                    if c is None:
                        continue
                    if p < len(words) - 1:
                        r = search(c, p + 1)
                    else:
                        r = c if c.template is not None else None
                    if r:
                        return r
                    continue
                c = kids.get(wild)
                if c is None:
                    continue
                for k in range(1, len(words) - p + 1):
                    if p + k <= len(words) - 1:
                        r = search(c, p + k)
                    else:
                        r = c if c.template is not None else None
                    if r:
                        stars[node.section].append(
                            "".join(w + " " for w in words[p:p + k]))
                        return r
                    if p + k >= len(words):
                        break
            return None

        found = search(self.root, 0) if words else None
        return found, stars


class Engine:
    """Just enough of the engine to run the templates we write."""

    def __init__(self, props, splitters, subs, matcher, config, rng):
        self.props, self.splitters, self.subs = props, splitters, subs
        self.matcher, self.config, self.rng = matcher, config, rng
        self.vars = {}
        self.opened, self.looked_up = [], []
        self.depth = 0

    def get(self, name):
        return self.vars.get(name.lower(), "")

    def set(self, name, value):
        if value:
            self.vars[name.lower()] = value
        else:
            self.vars.pop(name.lower(), None)

    def match(self, sentence):
        that = self.get("that") or "*"
        topic = self.get("topic") or "*"
        return self.matcher.match(sentence + " <that> " + that + " <topic> " + topic)

    def respond(self, line):
        text = space_double_byte(full_to_half(line))
        self.set("input", text)
        text = substitute(" " + text + " ", self.subs).strip()
        sentences = [s.strip() for s in re.split(
            "[" + re.escape(self.splitters) + "]", text)]
        sentences = [s for s in sentences if s]
        if not sentences:
            return "", None
        node, stars = self.match(sentences[-1])
        if node is None or not node.template:
            return "", None
        self.opened, self.looked_up = [], []
        reply = Template(self, node.template, stars).run()
        if "<cmd>" in reply:
            p, q = reply.find("<cmd>"), reply.find("</cmd>")
            cmd = reply[p + 5:q] if q > p else ""
            if cmd:
                reply = reply[:p]
                self.opened.append(cmd)
        if "<file>" in reply:
            q = reply.find("</file>")
            p = reply.find("<file>")
            name = reply[p + 6:q].replace(" ", "").strip() if q >= 0 else ""
            if q < 0:
                reply = ""
            else:
                reply = reply.replace("<file>", "", 1).replace("</file>", "", 1)
            self.looked_up.append(name)
            reply = ("您的电脑上没有找到 " + name + "，如果您确定您的电脑上有 "
                     + name + "请通过扫描功能，使我了解具体的存放位置")
        return self.fill(reply), node

    def fill(self, reply):
        for _ in range(1000):
            p = reply.find("<")
            q = reply.find(">", p + 1) if p >= 0 else -1
            if p < 0 or q < 0:
                break
            key = reply[p + 1:q]
            value = self.config.get(key, key)
            if value.strip() == "time":
                value = "12:34:56"
            if value.strip() == "date":
                value = "2024-05-06"
            reply = reply[:p] + value + reply[q + 1:]
        return reply


TOKEN = re.compile(r"<!--.*?-->|<[^>]*>|[^<]+", re.S)


class Template:
    def __init__(self, engine, source, stars):
        self.e, self.src, self.stars = engine, source, stars
        self.parts = []
        for m in TOKEN.finditer(source):
            tok = m.group(0)
            before_ws = m.start() > 0 and source[m.start() - 1].isspace()
            if tok.startswith("<!--"):
                continue
            if tok.startswith("<"):
                body = tok[1:-1]
                kind = "end" if body.startswith("/") else (
                    "empty" if body.endswith("/") else "start")
                body = body.strip("/").strip()
                name = body.split()[0] if body else ""
                attrs = {k: html.unescape(v) for k, v in
                         re.findall(r'(\w+)="([^"]*)"', body)}
                self.parts.append((kind, name, attrs, tok, m.start() > 0 and before_ws))
            else:
                text = " ".join(html.unescape(tok).split())
                if text:
                    lead = " " if tok[0].isspace() else ""
                    self.parts.append(("text", None, None, lead + text, False))
        self.i = -1

    def star(self, section, index):
        lst = self.stars[section]
        if index < 1:
            raise ValueError("star index below 1")
        return lst[len(lst) - index] if index <= len(lst) else ""

    def next(self):
        self.i += 1
        return self.i < len(self.parts)

    def run(self):
        out = []
        while self.next():
            out.append(self.part(top=True))
        return " ".join("".join(out).split())

    def part(self, top=False):
        kind, name, attrs, raw, ws = self.parts[self.i]
        if kind == "text":
            return raw
        lead = " " if ws else ""
        return lead + self.element(kind, name, attrs, raw)

    def content(self):
        kind, name = self.parts[self.i][0], self.parts[self.i][1]
        if kind == "empty":
            return ""
        out = []
        while self.next():
            k, n = self.parts[self.i][0], self.parts[self.i][1]
            if k == "end" and n == name:
                break
            out.append(self.part())
        return "".join(out)

    def skip(self):
        kind, name = self.parts[self.i][0], self.parts[self.i][1]
        if kind == "empty":
            return
        depth = 0
        while self.next():
            k, n = self.parts[self.i][0], self.parts[self.i][1]
            if k == "start" and n == name:
                depth += 1
            elif k == "end" and n == name:
                if depth == 0:
                    return
                depth -= 1

    def element(self, kind, name, attrs, raw):
        e = self.e
        if name not in ELEMENTS - {"cmd", "file", "li"}:
            return raw
        if name == "bot":
            return e.props.get(attrs.get("name"), "")
        if name == "star":
            return "" if kind == "end" else self.star(0, int(attrs.get("index") or 1)).strip()
        if name == "get":
            v = e.get(attrs.get("name", ""))
            if kind != "start":
                return v
            if v:
                self.skip()
                return v
            return self.content()
        if name == "set":
            value = " ".join(self.content().split())
            e.set(attrs.get("name", ""), value)
            return value
        if name == "think":
            self.content()
            return ""
        if name in ("srai", "sr"):
            text = self.content() if name == "srai" else ""
            if name == "sr" and kind == "start":
                self.skip()
            if not text:
                text = self.star(0, 1)
            e.depth += 1
            if e.depth > 64:
                raise RuntimeError("srai too deep")
            node, stars = e.match(text)
            out = Template(e, node.template, stars).run() if node else ""
            e.depth -= 1
            return out
        if name == "random":
            items = []
            while self.next():
                k, n = self.parts[self.i][0], self.parts[self.i][1]
                if k == "start" and n == "li":
                    items.append(self.i)
                    self.skip()
                elif k == "end" and n == "random":
                    break
            if not items:
                raise RuntimeError("random without items")
            end = self.i
            self.i = e.rng.choice(items)
            out = self.content()
            self.i = end
            return out
        if name == "condition":
            n, v = attrs.get("name", ""), attrs.get("value")
            if n and v is not None:
                if e.get(n) == v:
                    return self.content()
                self.skip()
                return ""
            if kind == "empty":
                return ""
            while self.next():
                k, nm, a = self.parts[self.i][0], self.parts[self.i][1], self.parts[self.i][2]
                if k in ("start", "empty") and nm == "li":
                    test_a = len(a) == 2 and e.get(a.get("name", "")) == a.get("value", "")
                    test_b = bool(n) and e.get(n) == a.get("value", "")
                    if not a or test_a or test_b:
                        out = self.content() if k == "start" else ""
                        # consume the rest of the condition
                        depth = 0
                        while self.next():
                            kk, nn = self.parts[self.i][0], self.parts[self.i][1]
                            if kk == "start" and nn == "condition":
                                depth += 1
                            elif kk == "end" and nn == "condition":
                                if depth == 0:
                                    break
                                depth -= 1
                        return out
                    if k == "start":
                        self.skip()
                elif k == "end" and nm == "condition":
                    return ""
            return ""
        if name in ("formal", "uppercase", "lowercase", "sentence"):
            t = " ".join(self.content().split(" "))
            t = re.sub(r"\s+", " ", t)
            if name == "uppercase":
                return upper(t)
            if name == "lowercase":
                return "".join(c.lower() if ord(c) < 0x80 else c for c in t)
            if name == "formal":
                return "".join(c.upper() if (i == 0 or t[i - 1] == " ") and ord(c) < 0x80
                               else c for i, c in enumerate(t))
            return t[:1].upper() + t[1:]
        if name == "size":
            self.skip()
            return str(e.matcher.count)
        if name == "br":
            return " "
        if name == "date":
            self.skip()
            return "2024-05-06"
        if name == "input":
            self.skip()
            return e.get("input")
        if name == "that":
            self.skip()
            return e.get("that")
        return raw


# ---------------------------------------------------------- categories

CAT = re.compile(r'<topic name="([^"]*)">|</topic>|<category>(.*?)</category>', re.S)


def categories(path, text, props):
    topic = "*"
    for m in CAT.finditer(text):
        if m.group(0).startswith("<topic"):
            topic = m.group(1)
            continue
        if m.group(0) == "</topic>":
            topic = "*"
            continue
        body = m.group(2)
        pat = re.search(r"<pattern>(.*?)</pattern>", body, re.S)
        tpl = re.search(r"<template>(.*?)</template>", body, re.S)
        that = re.search(r"<that>(.*?)</that>", body, re.S)
        if not pat or not tpl:
            fault("%s: category without pattern or template" % path)
            continue
        ptext = re.sub(r'<bot name="([^"]*)"/>',
                       lambda b: props.get(b.group(1), "\0"), pat.group(1))
        yield (" ".join(html.unescape(ptext).split()),
               " ".join(html.unescape(that.group(1)).split()) if that else "*",
               topic, tpl.group(1))


def word_ok(w):
    if w in ("*", "_"):
        return True
    m = re.fullmatch(r"([A-Za-z0-9]*)(.?)", w)
    if not m:
        return False
    tail = m.group(2)
    if tail and (ord(tail) < 0x80 or unicodedata.category(tail)[0] not in "LN"):
        return False
    return bool(m.group(1) or tail)


def check_template(where, tpl, props):
    try:
        frag = ET.fromstring("<t>" + tpl + "</t>")
    except ET.ParseError as e:
        fault("%s: template not well-formed: %s" % (where, e))
        return
    for el in frag.iter():
        if el.tag == "t":
            continue
        if el.tag not in ELEMENTS:
            fault("%s: element <%s> would reach the reply" % (where, el.tag))
        if el.tag == "bot" and el.get("name") not in props:
            fault("%s: unknown bot property %s" % (where, el.get("name")))
        if el.tag == "cmd":
            c = el.text or ""
            if len(el) or (c not in COMMANDS and not re.fullmatch(r"https?://\S+", c)):
                fault("%s: the opener does not know %r" % (where, c))
            if el.tail and el.tail.strip():
                fault("%s: text after a command tag is lost" % where)
        if el.tag == "file" and not len(el) and not (el.text or "").strip():
            fault("%s: empty file tag" % where)
        for t in (el.text, el.tail):
            for key in re.findall(r"<([^<>]*)>", t or ""):
                if key not in PLACEHOLDERS:
                    fault("%s: unknown placeholder <%s>" % (where, key))
            if t and re.sub(r"<[^<>]*>", "", t).count("<") + re.sub(
                    r"<[^<>]*>", "", t).count(">"):
                fault("%s: a stray < or > would be taken as a placeholder" % where)
    for li_parent in frag.iter():
        if li_parent.tag == "li":
            pass
    if re.search(r"</cmd>\s*\S", re.sub(r"</cmd>\s*</li>", "</cmd></li>", tpl)):
        if not re.fullmatch(r".*</cmd>\s*(</li>\s*)*(</random>\s*)*", tpl, re.S):
            fault("%s: a command tag must end the reply" % where)


def language(pattern):
    return "zh" if re.search(r"[^\x00-\x7f]", pattern) else "en"


# Files the pet writes at run time and learns once they exist; none ships.
DOWNLOADED = {"example/community.aiml"}


def main():
    bot_id, props, learns, splitters, subs = load_startup()
    if not bot_id or not re.fullmatch(r"[A-Za-z0-9_-]+", bot_id):
        fault("startup.xml: the bot id names files and must be plain")
    matcher = Matcher()
    seen, counts, all_cats = {}, {}, []
    learned = set()
    for spec in learns:
        path = os.path.join(DATA, spec)
        if spec in DOWNLOADED:
            continue
        if not os.path.exists(path):
            fault("startup.xml learns %s, which does not exist" % spec)
            continue
        learned.add(os.path.normpath(path))
        text = read_gbk(path)
        if text is None:
            continue
        name = os.path.relpath(path, DATA)
        for n, (pattern, that, topic, tpl) in enumerate(categories(name, text, props)):
            where = "%s: %s" % (name, pattern)
            if "\0" in pattern:
                fault("%s: pattern names an unknown property" % where)
            for part in (pattern, that):
                for w in part.split():
                    if not word_ok(w):
                        fault("%s: word %r is not in the engine's form" % (where, w))
                plain = " ".join("ZZTEST" if w in ("*", "_") else w for w in part.split())
                if part != "*" and substitute(" " + plain + " ", subs).split() != plain.split():
                    fault("%s: the input substitutions rewrite %r, so input never"
                          " reaches it" % (where, part))
            key = (upper(pattern), upper(that), upper(topic))
            if key in seen:
                fault("%s: same pattern, that and topic as %s" % (where, seen[key]))
            seen[key] = where
            check_template(where, tpl, props)
            matcher.add("%s <that> %s <topic> %s" % (pattern, that, topic), tpl, where)
            if name != "aiml/zz-detect.aiml":
                lang = language(pattern)
                counts[(name, lang)] = counts.get((name, lang), 0) + 1
                all_cats.append((where, pattern, that, topic, tpl))
    for path in glob.glob(os.path.join(DATA, "aiml", "*.aiml")):
        if os.path.normpath(path) not in learned:
            fault("%s is never learned" % os.path.relpath(path, DATA))

    # Every category must be the one its own pattern reaches.
    for where, pattern, that, topic, tpl in all_cats:
        sentence = " ".join("ZZTEST" if w in ("*", "_") else w for w in pattern.split())
        thatw = " ".join("ZZTEST" if w in ("*", "_") else w for w in that.split())
        node, _ = matcher.match("%s <that> %s <topic> %s" % (sentence, thatw, topic))
        if node is None or node.where != where:
            fault("%s: shadowed by %s" % (where, node.where if node else "nothing"))
    # Every redirection must land on a category other than the catch-all
    # (the catch-all's own, and a bare <star/>, excepted).
    catch_all = "aiml/fallback.aiml: *"
    for where, pattern, that, topic, tpl in all_cats:
        for target in re.findall(r"<srai>(.*?)</srai>", tpl):
            if target.strip() == "<star/>" or where == catch_all:
                continue
            text = re.sub(r"<star[^>]*/>", "ZZTEST", target)
            thatw = " ".join("ZZTEST" if w in ("*", "_") else w for w in that.split())
            node, _ = matcher.match("%s <that> %s <topic> %s" % (text, thatw, topic))
            if node is None or node.where == catch_all:
                fault("%s: <srai>%s</srai> reaches no category" % (where, target))

    total = {"zh": 0, "en": 0}
    for (name, lang), c in sorted(counts.items()):
        total[lang] += c
    if "--chat" in sys.argv:
        chat(props, splitters, subs, matcher)
        return
    run_cases(props, splitters, subs, matcher)

    print("categories: Chinese %d, English %d, detector %d, matcher total %d"
          % (total["zh"], total["en"], matcher.count - total["zh"] - total["en"],
             matcher.count))
    for name in sorted({n for n, _ in counts}):
        print("  %-24s zh %4d  en %4d" % (name, counts.get((name, "zh"), 0),
                                          counts.get((name, "en"), 0)))
    if faults:
        for f in faults:
            print("FAULT:", f)
        print("%d fault(s)" % len(faults))
        sys.exit(1)
    print("knowledge files are sound")


def chat(props, splitters, subs, matcher):
    """--chat: answer lines from standard input with the model, to try a
    conversation before the engine exists."""
    engine = Engine(props, splitters, subs, matcher, {}, random.Random())
    for line in sys.stdin:
        reply, node = engine.respond(line.strip())
        extra = "".join(" [open %s]" % o for o in engine.opened) + "".join(
            " [file %s]" % f for f in engine.looked_up)
        print("> %s\n  %s%s" % (line.strip(), reply, extra))


def run_cases(props, splitters, subs, matcher):
    if not os.path.exists(CASES):
        fault("missing " + CASES)
        return
    cases = []
    with open(CASES, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            parts = line.split("\t")
            if len(parts) != 2:
                fault("%s:%d: expected two tab-separated columns" % (CASES, n))
                continue
            cases.append((n,) + tuple(parts))
    configs = [{}, {"halname": "乐乐雀", "username": "小主人", "birthday": "2024-01-02"}]
    for run in range(40):
        engine = Engine(props, splitters, subs, matcher, configs[run % 2],
                        random.Random(run))
        for n, line, expect in cases:
            try:
                reply, node = engine.respond(line)
            except Exception as e:  # a template error is a fault here
                fault("case %d %r: %s" % (n, line, e))
                continue
            ok = True
            if expect.startswith("OPEN:"):
                ok = engine.opened == [expect[5:]]
            elif expect.startswith("FILE:"):
                ok = engine.looked_up == [expect[5:]]
            elif expect == "EMPTY":
                ok = reply == ""
            else:
                ok = re.search(expect, reply) is not None and not engine.opened
            if not ok:
                fault("case %d %r (run %d): got %r opened=%r files=%r from %s"
                      % (n, line, run, reply, engine.opened, engine.looked_up,
                         node.where if node else None))


if __name__ == "__main__":
    main()
