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
  every redirection lands on a real category.

Run it after scripts/build-knowledge.py; it exits non-zero on any fault.
What the pet answers is tested through the real engine, never a model of
it: tests/tools/knowledge_cases.py runs tests/data/knowledge_cases.tsv and
tests/tools/conversation_test.py the conversations through zuzu-console.
"""

import glob
import html
import os
import re
import subprocess
import sys
import unicodedata
import xml.etree.ElementTree as ET

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "data")

PLACEHOLDERS = {"halname", "username", "birthday", "ID", "memo", "time", "date",
                "zhtime", "zhdate", "entime", "endate", "zhtomorrow", "entomorrow",
                "zhbirthday", "enbirthday",
                "zhage", "enage"}
ELEMENTS = {"random", "li", "srai", "sr", "star", "set", "get", "think",
            "condition", "bot", "formal", "uppercase", "lowercase", "sentence",
            "size", "br", "date", "input", "that", "cmd", "file"}
# "~/" is the owner's home folder, which the opener opens as a folder.
COMMANDS = {"cmd", "notepad", "mspaint", "calc", "explorer", "control",
            "appwiz.cpl", "timedate.cpl", "msimn", "outlook", "~/"}

faults = []
# The word the input substitutions make of , . ? and ! between clauses.
CLAUSE_MARK = "，"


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
    if w in ("*", "_", CLAUSE_MARK):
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
        if pattern.startswith("ZUZUNAME"):
            continue  # an answer that is no name goes back to ordinary matching
        for target in re.findall(r"<srai>(.*?)</srai>", tpl):
            if (re.fullmatch(r'(\s*<star( index="\d+")?/>)+', target) or "<get " in target
                    or where == catch_all):
                continue
            text = re.sub(r"<star[^>]*/>", "ZZTEST", target)
            thatw = " ".join("ZZTEST" if w in ("*", "_") else w for w in that.split())
            node, _ = matcher.match("%s <that> %s <topic> %s" % (text, thatw, topic))
            if node is None or node.where == catch_all:
                fault("%s: <srai>%s</srai> reaches no category" % (where, target))

    total = {"zh": 0, "en": 0}
    for (name, lang), c in sorted(counts.items()):
        total[lang] += c
    print("categories: Chinese %d, English %d, matcher total %d"
          % (total["zh"], total["en"], matcher.count))
    for name in sorted({n for n, _ in counts}):
        print("  %-24s zh %4d  en %4d" % (name, counts.get((name, "zh"), 0),
                                          counts.get((name, "en"), 0)))
    if faults:
        for f in faults:
            print("FAULT:", f)
        print("%d fault(s)" % len(faults))
        sys.exit(1)
    print("knowledge files are sound")


if __name__ == "__main__":
    main()
