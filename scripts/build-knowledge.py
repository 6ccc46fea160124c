#!/usr/bin/env python3
"""Builds the pet's knowledge and start-up files in data/ from data-src/.

Sources are UTF-8 so they can be edited with any tool; the engine reads GBK,
so every output is written in GBK and declares encoding="GBK". (A file that
declared UTF-8, or no encoding, would have its patterns converted by the
loader but its templates passed on raw, so the replies would come out as
mojibake.)

data-src/knowledge/NAME.zk  ->  data/aiml/NAME.aiml
data-src/startup.xml        ->  data/startup.xml
data-src/user.aiml          ->  data/example/user.aiml (only if missing: the
                                teach dialogue appends to it at run time)

With --check nothing is written; the script fails if data/ differs from
what it would write.

The .zk format, one item per line (a line may be continued with a trailing
backslash):

  # comment
  @topic NAME        following categories belong to topic NAME
  @topic             back to no topic
  + P1 | P2 | ...    a new category on pattern P1; each further pattern gets
                     its own category that redirects (srai) to P1, passing
                     its wildcards along, so variants need no copied answer
  +~ K1 | K2 | ...   a keyword category: it answers a line that holds any of
                     the words K anywhere (K, * K, K *, * K *, and ZUZUKW * K *
                     behind the sentence starters); its own pattern is ZZ K1
  +~~ K1 | ...       a weak keyword category, whose answer only invites more:
                     where words follow the keyword, they are answered first,
                     and the keyword's answer comes only if theirs is generic
                     (zzfallback 1 or 2), so 这周六是不是中秋节 is answered as
                     是不是中秋节
  @weak              the next category, written out in full, is weak as +~~ is
  @tail on|off       while on, every plain Chinese question about the pet
                     (a pattern that starts with 你 and holds no wildcard)
                     also takes a trailing word or particle: 你住在哪里呀 is
                     answered as 你住在哪里, ahead of the keyword categories
  ^ THAT             that pattern of the category (and of its variants)
  = TEXT             template text; before the "-" lines it comes ahead of
                     the random choice, after them it follows it
  - TEXT             one answer; two or more become a random choice
  => P               the template redirects to pattern P

Patterns are written as a user types them: Chinese without spaces, English
words separated by spaces, the wildcards * and _ as words of their own. The
builder gives them the engine's form (every double-byte character a word of
its own, English in capitals). Text inside <srai> gets the same treatment.
In template text, {key} becomes the reply placeholder <key> (escaped, so it
reaches the reply as text and is filled from config.ini). Every answer that
does not set "that" itself, and does not hand over to another category,
first clears it.
"""

import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SRC = os.path.join(ROOT, "data-src")
OUT = os.path.join(ROOT, "data")



def space_double_byte(text):
    """The engine's own shaping of typed text: each non-ASCII character is
    followed by a space and "@" stands alone; nothing else moves."""
    out = []
    for ch in text:
        if ord(ch) >= 0x80:
            out.append(ch + " ")
        elif ch == "@":
            out.append(" @ ")
        else:
            out.append(ch)
    return "".join(out)


def pattern_form(text):
    words = []
    for token in text.split():
        # Wildcards are always words of their own in our sources.
        for piece in re.split(r"([*_])", token):
            if piece in ("*", "_"):
                words.append(piece)
            elif piece:
                words.extend(space_double_byte(piece).upper().split())
    return " ".join(words)


def wildcard_count(pattern):
    return sum(1 for w in pattern.split() if w in ("*", "_"))


def with_stars(pattern):
    """Pattern P as srai text, its wildcards replaced by the caller's stars."""
    out, n = [], 0
    for w in pattern.split():
        if w in ("*", "_"):
            n += 1
            out.append("<star/>" if n == 1 else '<star index="%d"/>' % n)
        else:
            out.append(w)
    return " ".join(out)


def template_text(text):
    text = re.sub(r"\{([A-Za-z_]+)\}", r"&lt;\1&gt;", text)

    def srai(m):
        parts = re.split(r"(<[^>]*>)", m.group(1))
        shaped = []
        for p in parts:
            if p.startswith("<"):
                shaped.append(" " + p + " ")
            else:
                shaped.append(" " + pattern_form(p) + " ")
        body = re.sub(r"\s+", " ", "".join(shaped)).strip()
        return "<srai>" + body + "</srai>"

    return re.sub(r"<srai>(.*?)</srai>", srai, text)


class Category:
    def __init__(self, patterns, line):
        self.patterns = patterns
        self.line = line
        self.that = None
        self.before = []
        self.items = []
        self.after = []
        self.redirect = None
        self.topic = None
        self.tails = []
        self.rest_first = False


def keyword_patterns(words):
    out = ["ZZ " + words[0].replace(" ", "")]
    for k in words:
        out += [k, "* " + k, k + " *", "* " + k + " *", "ZUZUKW * " + k + " *"]
    return out


# A question that already ends in one of these takes no further tail.
NO_TAIL = ("吗", "吧", "呢", "了", "啊", "呀", "嘛", "啦", "哦")


def tail_variants(pattern):
    words = pattern.split()
    if (not words or words[0] != "你" or "*" in words or "_" in words
            or words[-1] in NO_TAIL or any(w.isascii() for w in words)):
        return []
    return [pattern + " *"]


def parse_zk(path):
    cats, topic, cur, tail, weak_next = [], None, None, False, False
    with open(path, encoding="utf-8") as f:
        raw = f.read().split("\n")
    lines, buf = [], ""
    for n, line in enumerate(raw, 1):
        if line.endswith("\\"):
            buf += line[:-1]
            continue
        lines.append((n, buf + line))
        buf = ""
    for n, line in lines:
        s = line.strip()
        if not s or s.startswith("#"):
            continue
        where = "%s:%d" % (os.path.basename(path), n)
        if s.startswith("@topic"):
            name = s[len("@topic"):].strip()
            topic = name or None
            continue
        if s == "@weak":
            weak_next = True
            continue
        if s.startswith("@tail"):
            tail = s[len("@tail"):].strip() == "on"
            continue
        if s.startswith("+ ") or s.startswith("+~ ") or s.startswith("+~~ "):
            keywords = len(s.split(" ", 1)[0]) - 1
            words = [p.strip() for p in s[2 + keywords:].split("|")]
            if keywords:
                words = keyword_patterns(words)
            pats = [pattern_form(p) for p in words]
            if any(not p for p in pats):
                sys.exit(where + ": empty pattern")
            cur = Category(pats, where)
            cur.rest_first = keywords == 2 or weak_next
            weak_next = False
            if tail:
                cur.tails = [t for p in pats for t in tail_variants(p)]
            cur.topic = topic
            cats.append(cur)
            continue
        if cur is None:
            sys.exit(where + ": text outside a category")
        if s.startswith("=> "):
            cur.redirect = pattern_form(s[3:])
        elif s.startswith("^ "):
            cur.that = pattern_form(s[2:])
        elif s.startswith("= "):
            (cur.after if cur.items else cur.before).append(s[2:].strip())
        elif s.startswith("- "):
            if cur.after:
                sys.exit(where + ": answer after trailing template text")
            cur.items.append(s[2:].strip())
        else:
            sys.exit(where + ": cannot read line: " + s)
    return cats


# "that" marks the question the pet has just asked (the engine does not
# record replies by itself). Every answer that asks nothing clears it, so a
# question is answered by the next line only, never by a line much later.
FORGET_THAT = '<think><set name="that"/></think>'


def template_of(cat):
    body = answer_of(cat)
    if body.startswith("<srai>") or 'name="that"' in body:
        return body
    return FORGET_THAT + body


def answer_of(cat):
    if cat.redirect is not None:
        if cat.before or cat.items or cat.after:
            sys.exit(cat.line + ": a redirect has no text of its own")
        if wildcard_count(cat.redirect) > wildcard_count(cat.patterns[0]):
            sys.exit(cat.line + ": redirect needs more stars than it has")
        return "<srai>" + with_stars(cat.redirect) + "</srai>"
    if not (cat.before or cat.items or cat.after):
        sys.exit(cat.line + ": category without an answer")
    before = template_text("".join(cat.before))
    after = template_text("".join(cat.after))
    items = [template_text(i) for i in cat.items]
    if len(items) == 1:
        return before + items[0] + after
    if not items:
        return before + after
    body = "".join("<li>%s</li>" % i for i in items)
    return before + "<random>" + body + "</random>" + after


# One category a line, without indentation: the pet reads every byte of its
# knowledge at each start, and layout would be a sixth of them.
def category_xml(pattern, that, template):
    that_xml = "<that>%s</that>" % that if that else ""
    return "<category><pattern>%s</pattern>%s<template>%s</template></category>" % (
        pattern, that_xml, template)


HEADER = '<?xml version="1.0" encoding="GBK"?>\n'


def add_tails(cats, taken):
    """Gives each category its tail variants that no category names itself."""
    for cat in cats:
        for t in cat.tails:
            if (t, cat.that, cat.topic) not in taken:
                taken.add((t, cat.that, cat.topic))
                cat.patterns.append(t)


def variant_template(cat, variant):
    words = variant.split()
    if cat.rest_first and words[-1] == "*":
        if words[0] == "ZUZUKW":
            # Behind a sentence starter the rest still ends in ZZE: look for
            # a keyword in it the same way, but without the starter's own
            # generic answer (ZUZUGEN REST), which may have side effects
            # such as taking a name.
            rest = 'ZUZUKW ZZB <star index="2"/>'
            forget = '<set name="zzkwfrom">REST</set>'
        else:
            rest = '<star index="2"/>' if words[0] == "*" else "<star/>"
            forget = ""
        own = "<srai>" + cat.patterns[0] + "</srai>"
        return ('<think><set name="zzfallback"/>' + forget +
                '<set name="zzrest"><srai>%s</srai></set></think><condition name="zzfallback"><li value="1">%s</li>'
                '<li value="2">%s</li><li><get name="zzrest"/></li></condition>'
                % (rest, own, own))
    return "<srai>" + with_stars(cat.patterns[0]) + "</srai>"


def render(cats, title):
    blocks, topic = [], None
    body = []
    for cat in cats:
        if cat.topic != topic:
            if topic is not None:
                body.append("</topic>")
            if cat.topic is not None:
                body.append('<topic name="%s">' % cat.topic)
            topic = cat.topic
        main = cat.patterns[0]
        body.append(category_xml(main, cat.that, template_of(cat)))
        for variant in cat.patterns[1:]:
            # A variant may have wildcards of its own that are dropped (as in
            # "_ NICE TO MEET YOU"), but it must supply every star of P1.
            if wildcard_count(variant) < wildcard_count(main):
                sys.exit("%s: variant %r lacks wildcards of %r" %
                         (cat.line, variant, main))
            body.append(category_xml(variant, cat.that, variant_template(cat, variant)))
    if topic is not None:
        body.append("</topic>")
    blocks.append(HEADER)
    blocks.append("<!-- %s. Built from data-src by scripts/build-knowledge.py;"
                  " edit the source, not this file. -->\n" % title)
    blocks.append('<aiml version="1.0">\n')
    blocks.append("\n".join(body))
    blocks.append("\n</aiml>\n")
    return "".join(blocks)


CHECK_ONLY = "--check" in sys.argv
stale = []


def write_gbk(path, text):
    data = text.replace("\r\n", "\n").encode("gbk")
    if os.path.exists(path):
        with open(path, "rb") as f:
            if f.read() == data:
                return
    if CHECK_ONLY:
        stale.append(os.path.relpath(path, ROOT))
        return
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path + ".tmp", "wb") as f:
        f.write(data)
    os.replace(path + ".tmp", path)


def utf8_xml_to_gbk(text):
    return re.sub(r'^<\?xml[^>]*\?>', '<?xml version="1.0" encoding="GBK"?>',
                  text, count=1)


def main():
    zkdir = os.path.join(SRC, "knowledge")
    parsed = {}
    for name in sorted(os.listdir(zkdir)):
        if name.endswith(".zk"):
            parsed[name] = parse_zk(os.path.join(zkdir, name))
    taken = {(p, c.that, c.topic) for cats in parsed.values() for c in cats
             for p in c.patterns}
    for name, cats in parsed.items():
        stem = name[:-3]
        add_tails(cats, taken)
        with open(os.path.join(zkdir, name), encoding="utf-8") as f:
            first = f.readline().lstrip("# ").strip()
        write_gbk(os.path.join(OUT, "aiml", stem + ".aiml"), render(cats, first))
    with open(os.path.join(SRC, "startup.xml"), encoding="utf-8") as f:
        write_gbk(os.path.join(OUT, "startup.xml"), utf8_xml_to_gbk(f.read()))
    user = os.path.join(OUT, "example", "user.aiml")
    if not os.path.exists(user):
        with open(os.path.join(SRC, "user.aiml"), encoding="utf-8") as f:
            write_gbk(user, utf8_xml_to_gbk(f.read()))
    if stale:
        sys.exit("out of date with data-src (run scripts/build-knowledge.py): "
                 + ", ".join(stale))


if __name__ == "__main__":
    main()
