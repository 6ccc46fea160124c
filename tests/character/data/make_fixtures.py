#!/usr/bin/env python3
"""Writes the character file fixtures beside this script.

good.agt is a small valid character; broken/parse/ holds files whose
structure is wrong, broken/decode/ files whose structure is right but whose
frame images cannot be used. Run again after changing the format."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def png(w, h, rgba=(255, 160, 80, 255)):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    raw = b"".join(b"\0" + bytes(rgba) * w for _ in range(h))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def agt(width=4, height=4, ratio=1, frames=None, actions=None, description=b"[BaseInfo]\nintro=x\n",
        version=1, header_size=32, magic=b"ZAGT", frame_count=None, action_count=None,
        table_bytes=None, data_end=None, offsets=None):
    if frames is None:
        frames = [png(width * ratio, height * ratio), png(width * ratio, height * ratio, (0, 0, 0, 255))]
    if actions is None:
        actions = [(b"idle", 0, [(0, 500), (1, 100)]), (b"wave", 2, [(1, 50), (0, 50)])]
    table = b""
    for name, repeat, steps in actions:
        table += struct.pack("<B", len(name)) + name + struct.pack("<HH", repeat, len(steps))
        for f, ms in steps:
            table += struct.pack("<HH", f, ms)
    tables_end = 32 + 8 * len(frames) + len(table)
    frame_table = b""
    pos = tables_end
    for i, data in enumerate(frames):
        off = offsets[i] if offsets and i in offsets else pos
        frame_table += struct.pack("<II", off, len(data))
        pos += len(data)
    header = magic + struct.pack(
        "<HHHHHHHHHHII", version, header_size, width, height, ratio,
        len(frames) if frame_count is None else frame_count,
        len(actions) if action_count is None else action_count, 1, 1, 0,
        8 * len(frames) + len(table) if table_bytes is None else table_bytes,
        pos if data_end is None else data_end)
    body = header + frame_table + table + b"".join(frames)
    return body + description + struct.pack("<i", len(description) + 4)


def main():
    good = agt()
    cases_parse = {
        "empty": b"",
        "short-header": good[:20],
        "bad-magic": b"AGTZ" + good[4:],
        "bad-version": agt(version=7),
        "header-size-huge": agt(header_size=0xFFFF),
        "truncated-tables": good[:60],
        "truncated-data": good[:len(good) // 2],
        "huge-frame-count": agt(frame_count=0xFFFF),
        "zero-frames": agt(frame_count=0),
        "huge-action-count": agt(action_count=0xFFFF),
        "more-actions-than-table": agt(action_count=3),
        "huge-frame-size": agt(width=0xFFFF, height=0xFFFF, frames=[png(4, 4)]),
        "huge-decoded": agt(width=1024, height=1024, ratio=4, frames=[png(4, 4)] * 3),
        "bad-ratio": agt(ratio=0, frames=[png(4, 4)] * 2),
        "table-bytes-huge": agt(table_bytes=0xFFFFFFFF),
        "data-end-beyond-file": agt(data_end=0x7FFFFFFF),
        "frame-offset-beyond-data": agt(offsets={1: 0x00FFFFFF}),
        "frame-offset-in-tables": agt(offsets={0: 8}),
        "frame-offset-wraps": agt(offsets={1: 0xFFFFFFF0}),
        "step-frame-missing": agt(actions=[(b"idle", 0, [(9, 100)])]),
        "step-zero-duration": agt(actions=[(b"idle", 0, [(0, 0)])]),
        "action-zero-steps": agt(actions=[(b"idle", 0, [])]),
        "action-empty-name": agt(actions=[(b"", 1, [(0, 100)])]),
        "action-named-twice": agt(actions=[(b"idle", 0, [(0, 100)]), (b"IDLE", 1, [(1, 100)])]),
        "repeat-huge": agt(actions=[(b"idle", 0xFFFF, [(0, 100)])]),
        "description-only": b"[BaseInfo]\nintro=x\n" + struct.pack("<i", 23),
    }
    cases_decode = {
        "not-png": agt(frames=[b"this is no image at all", png(4, 4)]),
        "wrong-png-size": agt(frames=[png(4, 4), png(5, 4)]),
        "png-claims-huge-size": agt(frames=[png(4, 4), png(4, 4)[:16] + struct.pack(">II", 60000, 60000)
                                            + png(4, 4)[24:]]),
        "png-truncated": agt(frames=[png(4, 4), png(4, 4)[:30]]),
    }
    with open(os.path.join(HERE, "good.agt"), "wb") as f:
        f.write(good)
    for folder, cases in (("parse", cases_parse), ("decode", cases_decode)):
        out = os.path.join(HERE, "broken", folder)
        os.makedirs(out, exist_ok=True)
        for name, data in cases.items():
            with open(os.path.join(out, name + ".agt"), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
