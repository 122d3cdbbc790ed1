#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into fuzz/corpus/<target>/.

Small valid BMP streams and picture texts, and broken ones of every kind the
readers refuse. Run it again after changing it; the fuzzers only read the
files it writes.
"""
import base64
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
MARK = [0x102030, 0x405060, 0x708090, 0xA0B0C0, 0xD0E0F0, 0x000000]  # 3 x 2


def rows(width, height, pixels, pad=0):
    line = ((width * 24 + 31) // 32) * 4
    out = bytearray()
    for y in reversed(range(height)):  # bottom row first
        row = bytearray()
        for x in range(width):
            v = pixels[y * width + x]
            row += bytes((v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF))
        row += bytes([pad]) * (line - len(row))
        out += row
    return bytes(out)


def bmp(width, height, pixels=None, *, magic=b"BM", reserved=0, off_bits=54, info_size=40,
        bit_count=24, compression=0, fields=(3780, 3780, 0, 0), size_image=None, data=None,
        pad=0):
    if data is None:
        if pixels is None:
            pixels = [(0x203040 * (x + 3 * y)) & 0xFFFFFF for y in range(height) for x in range(width)]
        data = rows(width, height, pixels, pad)
    header = magic + struct.pack("<IIIIiiHHII", 54 + len(data), reserved, off_bits, info_size,
                                 width, height, 1, bit_count, compression,
                                 len(data) if size_image is None else size_image)
    header += struct.pack("<4I", *fields)
    assert len(header) == 54
    return header + data


def screenshot(width, height, mark_at, background=0x808080):
    pixels = [background] * (width * height)
    mx, my = mark_at
    for y in range(2):
        for x in range(3):
            pixels[(my + y) * width + mx + x] = MARK[y * 3 + x]
    return pixels


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def bmp_streams():
    # Valid pictures: the plain sizes, rows with and without fill bytes.
    valid = {
        "empty-0x0.bmp": bmp(0, 0),
        "rowless-0x5.bmp": bmp(0, 5),
        "1x1.bmp": bmp(1, 1),
        "2x2.bmp": bmp(2, 2),
        "3x3-pad-ff.bmp": bmp(3, 3, pad=0xFF),
        "5x3.bmp": bmp(5, 3),
        "mark-3x2.bmp": bmp(3, 2, MARK),
        "plain-black-4x2.bmp": bmp(4, 2, [0] * 8),
        "screen-with-mark-12x8.bmp": bmp(12, 8, screenshot(12, 8, (4, 5))),
        # The ignored fields carry a transparent colour (reserved minus one),
        # a tolerance and a colour.
        "transparent-black-4x4.bmp": bmp(4, 4, [0, 0x203040] * 8, reserved=1),
        "tolerant-2-mark.bmp": bmp(3, 2, [v + 0x020202 if v < 0xFDFDFD else v for v in MARK],
                                   fields=(2, 2, 2, 0x102030)),
        "tolerance-negative.bmp": bmp(2, 2, fields=(0xFFFFFFFF, 0x80000000, 0x7FFFFFFF, 0)),
        "offbits-not-54.bmp": bmp(2, 3, off_bits=1078),
        "trailing-bytes.bmp": bmp(2, 2) + b"trailing",
    }
    broken = {
        "no-bytes.bin": b"",
        "header-cut-at-20.bin": bmp(2, 2)[:20],
        "header-only-of-2x2.bin": bmp(2, 2)[:54],
        "pixels-cut-short.bin": bmp(5, 3)[:60],
        "magic-BA.bin": bmp(2, 2, magic=b"BA"),
        "bits-32.bin": bmp(2, 2, bit_count=32, data=bytes(16)),
        "bits-8.bin": bmp(2, 2, bit_count=8, data=bytes(8)),
        "info-108.bin": bmp(2, 2, info_size=108),
        "info-124.bin": bmp(2, 2, info_size=124),
        "compressed-rle8.bin": bmp(2, 2, compression=1),
        "top-down.bin": bmp(2, -2, data=rows(2, 2, [1, 2, 3, 4])),
        "negative-width.bin": bmp(-2, 2, data=bytes(16)),
        "large-claimed-no-data.bin": bmp(4000, 3000, data=b""),
        "row-overflow.bin": bmp(0x7FFFFFFF, 1, data=b""),
        "size-overflow.bin": bmp(0x10000, 0x10000, data=b""),
        "max-height-rowless.bin": bmp(0, 0x7FFFFFFF, data=b""),
    }
    for name, data in {**valid, **broken}.items():
        write("bmp_stream", name, data)
    return valid


def base64_texts(valid):
    texts = {
        "empty.txt": b"",
        "one-byte.txt": b"QQ==",
        "two-bytes.txt": b"QUI=",
        "three-bytes.txt": b"QUJD",
        "stray-bits-one.txt": b"QR==",
        "stray-bits-two.txt": b"QUJ=",
        "length-not-four.txt": b"QUJDR",
        "outside-alphabet.txt": b"QU*D",
        "url-safe.txt": b"-_-_",
        "equals-inside.txt": b"QQ==QUJD",
        "equals-first.txt": b"=QUJ",
        "line-broken.txt": base64.b64encode(valid["5x3.bmp"])[:76] + b"\r\n" +
                           base64.b64encode(valid["5x3.bmp"])[76:],
        "all-bytes.txt": base64.b64encode(bytes(range(256))),
    }
    for name in ("1x1.bmp", "mark-3x2.bmp", "5x3.bmp", "screen-with-mark-12x8.bmp"):
        texts["picture-" + name.replace(".bmp", ".txt")] = base64.b64encode(valid[name])
    for name, data in texts.items():
        write("base64", name, data)


def find_files(valid):
    files = {
        # No scope fields: the whole screenshot is searched.
        "shot-16x10-mark-at-4-3.bmp": bmp(16, 10, screenshot(16, 10, (4, 3)),
                                          fields=(0, 0, 0, 0)),
        "shot-mark-at-corner.bmp": bmp(9, 6, screenshot(9, 6, (6, 4)), fields=(0, 0, 0, 0)),
        "shot-without-mark.bmp": bmp(8, 8, fields=(0, 0, 0, 0)),
        # Scope fields as the target maps them, into +-(2 * size + 8).
        "shot-scope-fields.bmp": bmp(16, 10, screenshot(16, 10, (4, 3)), fields=(40, 28, 72, 50)),
        "shot-scope-inverted.bmp": bmp(16, 10, screenshot(16, 10, (10, 6)), fields=(70, 56, 5, 3)),
        "shot-similar-90.bmp": bmp(16, 10, screenshot(16, 10, (4, 3)), size_image=90,
                                   fields=(0, 0, 0, 0)),
        "empty-file.bin": b"",
        "wrong-format.bin": bmp(2, 2, bit_count=32, data=bytes(16)),
        "cut-short.bin": bmp(5, 3)[:60],
        "rowless-wide.bin": bmp(100000, 0, data=b"", fields=(1, 2, 3, 4)),
    }
    for name, data in files.items():
        write("find_file", name, data)


def search_costs():
    """Screens and pictures for the count of comparisons (CheckSearchCost).

    Header: mode, tolerance, screen width and height, picture width and
    height, cut place, palette size and colours; then palette indices.
    """

    def case(mode, level, w, h, pw, ph, cut, palette, pixels):
        head = bytes((mode, level, w - 1, h - 1, pw - 1, ph - 1, cut, len(palette) - 1))
        body = b"".join(bytes(((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF)) for c in palette)
        return head + body + bytes(pixels)

    grey = [0x646464, 0x828282, 0x9B9B9B, 0x505050]
    files = {
        # A comb of brighter pixels that moves along the rows; flat picture.
        "comb-tolerant.bin": case(1, 30, 48, 40, 12, 12, 0, grey, [0, 0, 0, 2, 0, 0, 2, 0, 0]),
        # A picture cut from a patterned screen with two pixels changed.
        "cut-changed.bin": case(4 | 1 | (2 << 3), 20, 40, 30, 10, 8, 77, grey,
                                [0, 1, 2, 1, 0, 3, 1, 2, 0, 0, 1]),
        "cut-exact.bin": case(4 | (1 << 3), 0, 30, 30, 6, 6, 13, [0, 0xFFFFFF], [0, 1]),
        "checker-exact.bin": case(0, 0, 33, 20, 8, 8, 0, [0, 0xFFFFFF], [0, 1, 1, 0, 1]),
        "colour-tolerant.bin": case(3, 12, 48, 48, 1, 1, 2, grey, [0, 1, 0, 1, 3]),
        "colour-exact.bin": case(2, 0, 20, 7, 1, 1, 1, [0x102030, 0x405060], [0, 0, 0, 0, 1]),
        "noise-similar69.bin": case(1, 79, 48, 48, 16, 16, 0,
                                    [0x000000, 0x505050, 0xA0A0A0, 0xFFFFFF, 0x3060C0, 0xC06030,
                                     0x30C060, 0x808080],
                                    [(k * 37 + (k >> 3)) % 256 for k in range(200)]),
        "tiny.bin": case(1, 2, 1, 1, 1, 1, 0, [0x010203], [0]),
    }
    for name, data in files.items():
        write("search_cost", name, data)


def definition_files():
    """Definition files (.brellix): valid ones, and one of each kind the
    reader refuses."""
    picture = base64.b64encode(bmp(3, 2, MARK)).decode()
    keys = [("search", '"part"'), ("scopeLeft", "10"), ("scopeTop", "20"), ("scopeRight", "300"),
            ("scopeBottom", "200"), ("similarity", "90"), ("button", '"right"'),
            ("action", '"double"'), ("returnMode", "1"), ("stop", '"repeat"'), ("repeat", "3"),
            ("startHotKey", '"F2"'), ("stopHotKey", '"F3"'), ("interval", '"random"'),
            ("hours", "0"), ("minutes", "1"), ("seconds", "10"), ("tenths", "5"),
            ("randomFromTenths", "2"), ("randomToSeconds", "4")]

    def text(pairs, pic='"%s"' % picture, head='"format": "brellix-definition", "version": 1'):
        body = ",\n".join('  "%s": %s' % (k, v) for k, v in pairs)
        return ("{\n  %s,\n%s,\n  \"picture\": %s\n}\n" % (head, body, pic)).encode()

    def replaced(key, value):
        return text([(k, value if k == key else v) for k, v in keys])

    files = {
        "valid.brellix": text(keys),
        "valid-no-picture.brellix": text(keys, pic='""'),
        "valid-no-return-mode.brellix": text([kv for kv in keys if kv[0] != "returnMode"]),
        "valid-escapes.brellix": text(keys).replace(b'"right"', b'"\\u0072ight"'),
        "newer-version.brellix": text(keys, head='"format": "brellix-definition", "version": 2'),
        "other-format.brellix": text(keys, head='"format": "other", "version": 1'),
        "cut-short.brellix": text(keys)[:150],
        "not-utf8.brellix": text(keys).replace(b'"right"', b'"r\xe9ight"'),
        "out-of-range.brellix": replaced("similarity", "59"),
        "wrong-type.brellix": replaced("repeat", '"3"'),
        "fraction.brellix": replaced("tenths", "0.5"),
        "unknown-word.brellix": replaced("button", '"top"'),
        "unknown-key.brellix": text(keys + [("colour", '"red"')]),
        "duplicate-key.brellix": text(keys + [("hours", "2")]),
        "missing-key.brellix": text([kv for kv in keys if kv[0] != "stop"]),
        "picture-not-base64.brellix": text(keys, pic='"QUJ*"'),
        "picture-not-bmp.brellix": text(keys, pic='"%s"' % base64.b64encode(b"GIF89a").decode()),
        "picture-too-wide.brellix": text(
            keys, pic='"%s"' % base64.b64encode(bmp(5000, 1, data=bytes(15000))).decode()),
        "surrogates.brellix": replaced("button", '"\\ud83d\\ude00"'),
        "lone-surrogate.brellix": replaced("button", '"\\ud83d"'),
        "deep.brellix": b"[" * 40 + b"]" * 40,
        "list.brellix": b"[1, 2.5e3, -0, true, false, null, {}]",
    }
    for name, data in files.items():
        write("definition_file", name, data)


def main():
    valid = bmp_streams()
    base64_texts(valid)
    find_files(valid)
    search_costs()
    definition_files()


if __name__ == "__main__":
    main()
