#!/usr/bin/env python3
"""Writes the seed corpus of the UI's image fuzz target: a few small files of
each format the UI decodes, written here from the formats themselves.

    python3 make_image_seeds.py <output folder>
"""
import base64
import os
import struct
import sys
import zlib


def be16(v):
    return struct.pack(">H", v)


def le16(v):
    return struct.pack("<H", v)


def le32(v):
    return struct.pack("<I", v)


def pnm():
    grey8 = b"P5\n4 3\n255\n" + bytes(range(0, 240, 20))
    rgb16 = b"P6 # sixteen bits\n3 2\n65535\n" + b"".join(be16(v) for v in range(0, 65535, 3641)[:18])
    grey10 = b"P5\n2\t2\r\n1023\n" + b"".join(be16(v) for v in (0, 1023, 512, 1))
    grey_max100 = b"P5\n3 2\n100\n" + bytes([0, 1, 50, 99, 100, 101])
    return {"grey8.pgm": grey8, "rgb16.ppm": rgb16, "grey10.pgm": grey10, "grey_max100.pgm": grey_max100}


def gif_codes(pixels):
    """3-bit LZW codes for palette indices below 4: a clear code before
    every two pixels keeps the code size fixed."""
    bits, count, out = 0, 0, bytearray()
    codes = []
    for i, p in enumerate(pixels):
        if i % 2 == 0:
            codes.append(4)
        codes.append(p)
    codes.append(5)
    for c in codes:
        bits |= c << count
        count += 3
        while count >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            count -= 8
    if count:
        out.append(bits & 0xFF)
    return bytes([2, len(out)]) + bytes(out) + b"\x00"


def gif():
    palette = bytes([0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255])
    head = b"GIF89a" + le16(4) + le16(4) + bytes([0x81, 0, 0]) + palette
    # A transparent index, then a 2x2 frame inside the canvas.
    control = bytes([0x21, 0xF9, 4, 0x01, 0, 0, 3, 0])
    framed = head + control + b"\x2C" + le16(1) + le16(1) + le16(2) + le16(2) + b"\x00" + gif_codes([1, 2, 3, 1])
    framed += b"\x3B"
    # Interlaced, with a local table and a comment block.
    comment = b"\x21\xFE\x03abc\x00"
    local = b"\x2C" + le16(0) + le16(0) + le16(4) + le16(4) + bytes([0xC1]) + palette
    interlaced = head + comment + local + gif_codes([i % 4 for i in range(16)]) + b"\x3B"
    # 41 bytes declaring a 4096x4096 canvas around a 1x1 frame: refused, as
    # the canvas is what stb_image allocates.
    huge_canvas = (b"GIF89a" + le16(4096) + le16(4096) + bytes([0x81, 0, 0]) + palette + b"\x2C" + le16(0) +
                   le16(0) + le16(1) + le16(1) + b"\x00" + gif_codes([1]) + b"\x3B")
    assert len(huge_canvas) == 41
    return {"framed.gif": framed, "interlaced.gif": interlaced, "huge_canvas.gif": huge_canvas}


def bmp_file(width, height, bits, rows, palette=b"", compression=0, masks=b""):
    header_size = 14 + 40 + len(masks) + len(palette)
    data = b"".join(rows)
    info = (le32(40) + le32(width) + le32(height) + le16(1) + le16(bits) + le32(compression) + le32(len(data)) +
            le32(0) + le32(0) + le32(len(palette) // 4) + le32(0))
    return b"BM" + le32(header_size + len(data)) + le32(0) + le32(header_size) + info + masks + palette + data


def bmp():
    rgb24 = bmp_file(3, 2, 24, [bytes([10, 20, 30] * 3) + b"\x00" * 3, bytes([200, 100, 50] * 3) + b"\x00" * 3])
    palette = bytes([0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 0])
    indexed = bmp_file(3, 2, 8, [bytes([0, 1, 2, 0]), bytes([2, 1, 0, 0])], palette)
    rgba32 = bmp_file(2, 1, 32, [bytes([1, 2, 3, 128, 4, 5, 6, 255])])
    one_bit = bmp_file(8, 2, 1, [bytes([0xA5, 0, 0, 0]), bytes([0x5A, 0, 0, 0])], palette[:8])
    masks = le32(0xF800) + le32(0x07E0) + le32(0x001F)
    rgb565 = bmp_file(2, 2, 16, [le16(0xF800) + le16(0x07E0), le16(0x001F) + le16(0xFFFF)], b"", 3, masks)
    return {"rgb24.bmp": rgb24, "indexed.bmp": indexed, "rgba32.bmp": rgba32, "one_bit.bmp": one_bit, "rgb565.bmp": rgb565}


def tga():
    def head(kind, bits, width, height, colour_map=b"\x00\x00\x00\x00\x00", has_map=0):
        return bytes([0, has_map, kind]) + colour_map + le16(0) + le16(0) + le16(width) + le16(height) + bytes(
            [bits, 8 if bits == 32 else 0])

    raw24 = head(2, 24, 2, 2) + bytes([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12])
    rle32 = head(10, 32, 4, 2) + bytes([0x83, 9, 8, 7, 255, 0x03]) + bytes(range(16))
    mapped = head(1, 8, 2, 2, le16(0) + le16(2) + bytes([24]), 1) + bytes([0, 0, 255, 255, 0, 0]) + bytes([0, 1, 1, 0])
    return {"raw24.tga": raw24, "rle32.tga": rle32, "mapped.tga": mapped}


def hdr():
    flat = b"#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 3\n" + bytes([128, 64, 32, 129] * 6)
    # Width 8: run-length scanlines, each component a run or raw values.
    line = bytes([2, 2, 0, 8]) + bytes([0x88, 200]) + bytes([8]) + bytes(range(8)) + bytes([0x88, 50]) + bytes(
        [0x88, 128])
    rle = b"#?RGBE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 8\n" + line * 2
    return {"flat.hdr": flat, "rle.hdr": rle}


def psd_file(width, height, channels, depth, compression, planes):
    head = b"8BPS" + be16(1) + b"\x00" * 6 + be16(channels) + struct.pack(">II", height, width) + be16(depth)
    return head + be16(3) + b"\x00" * 12 + be16(compression) + planes


def psd():
    raw8 = psd_file(2, 2, 3, 8, 0, bytes(range(12)))
    raw16 = psd_file(2, 1, 4, 16, 0, b"".join(be16(v) for v in (65535, 32896, 0, 4660, 43981, 255, 65535, 32768)))
    # Run-length: a count of bytes per row and channel, then the packed rows.
    rows = [bytes([0xFF, 7]), bytes([1, 3, 4])] * 3
    counts = b"".join(be16(len(r)) for r in rows)
    rle = psd_file(2, 2, 3, 8, 1, counts + b"".join(rows))
    return {"raw8.psd": raw8, "raw16.psd": raw16, "rle.psd": rle}


def pic():
    head = b"\x53\x80\xF6\x34" + b"\x00" * 84 + b"PICT" + be16(3) + be16(2) + b"\x00" * 8
    # An uncompressed RGB packet chained to a mixed run-length alpha packet.
    packets = bytes([1, 8, 0, 0xE0, 0, 8, 2, 0x10])
    rows = (bytes([1, 2, 3, 4, 5, 6, 7, 8, 9]) + bytes([0x82, 200])) * 2
    return {"rgba.pic": head + packets + rows}


def jpeg_tables():
    # One quantisation table of ones; DC and AC tables of one 1-bit code each
    # (symbol 0: a zero difference, and end of block).
    out = b"\xFF\xDB" + be16(67) + b"\x00" + b"\x01" * 64
    for table in (0x00, 0x10):
        out += b"\xFF\xC4" + be16(20) + bytes([table, 1]) + b"\x00" * 15 + b"\x00"
    return out


def jpeg():
    grey = (b"\xFF\xD8" + jpeg_tables() + b"\xFF\xC0" + be16(11) + bytes([8]) + be16(8) + be16(16) +
            bytes([1, 1, 0x11, 0]) + b"\xFF\xDA" + be16(8) + bytes([1, 1, 0x00, 0, 63, 0]) + b"\x0F" + b"\xFF\xD9")
    # Three components, 4:2:0, with restart markers every MCU.
    colour = (b"\xFF\xD8" + jpeg_tables() + b"\xFF\xDD" + be16(4) + be16(1) + b"\xFF\xC0" + be16(17) + bytes([8]) +
              be16(16) + be16(32) + bytes([3, 1, 0x22, 0, 2, 0x11, 0, 3, 0x11, 0]) + b"\xFF\xDA" + be16(12) +
              bytes([3, 1, 0x00, 2, 0x00, 3, 0x00, 0, 63, 0]) + b"\x00\x0F\xFF\xD0\x00\x0F" + b"\xFF\xD9")
    # Progressive: the DC of all components, then each component's AC band.
    progressive = (b"\xFF\xD8" + jpeg_tables() + b"\xFF\xC2" + be16(17) + bytes([8]) + be16(8) + be16(8) +
                   bytes([3, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0]) + b"\xFF\xDA" + be16(12) +
                   bytes([3, 1, 0x00, 2, 0x00, 3, 0x00, 0, 0, 0]) + b"\x1F")
    for component in (1, 2, 3):
        progressive += b"\xFF\xDA" + be16(8) + bytes([1, component, 0x00, 1, 63, 0]) + b"\x7F"
    progressive += b"\xFF\xD9"
    return {"grey.jpg": grey, "colour_420.jpg": colour, "progressive.jpg": progressive}


def png():
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    rows = b"".join(b"\x00" + bytes(range(y, y + 12)) for y in range(3))
    rgba = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 3, 3, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
    return {"rgba.png": rgba}


def found():
    """Inputs the fuzz target found, each refused now before stb_image reads
    it: Huffman tables of more than 256 codes, a scan naming a table never
    defined, run-length HDR rows that end with the data (one after a header
    line starting with a 0 byte) and an HDR 0 pixels wide."""
    kept = {
        "jpeg_huffman_482_codes.jpg":
            "/9j/2wBDAAEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQH/xAAU"
            "AAAAAAAAAAD/wgARCAAIAAgDAREAAhEAAxEA/9oADAMBAAIAAwAAAAAf/9oACAEBAAE/AH//2gAIAQIAAT8Af//aAAgBAwABPwB/"
            "/9k=",
        "jpeg_undefined_dc_table.jpg":
            "/9j/2wBDAAEBAQEBAQEIAQEBBQEBAQEBAQEBAQEBAVA1Cv//6gEBAQEBAQEBAQACAP/EABQQAQAAAAAAAAAARk9STUFUPTMyIWJp"
            "RQAAAAAAAAA9/8IAEQgAJQAIAwERAAIRAAMRAP//2gAIAQEAAT8Af//aANk=",
        "hdr_rows_end_with_data.hdr":
            "Iz9SR0JFCkZPUk1BVD0zMi1iaXRfcmxlX3JnYmUKCi1ZIDIgK1ggOAoCAgAIiMgIAAECAwQFBgeIMoiAAgIACIjICAABAgMEBzIF"
            "BoiIgA==",
        "hdr_zero_wide.hdr":
            "Iz9SR0JFCkZPUk1BVD0zMi1iaXRfcmxlX3JnYmUKCi1ZIDMgK1ggAQAAAAAAACU4CqwCAAiIyAgAAQIDBAUGB4gyiIACAgAIeDII"
            "AAECAwQFBgeIMoiA",
    }
    seeds = {name: base64.b64decode(text) for name, text in kept.items()}
    seeds["hdr_zero_byte_header_line.hdr"] = (b"#?RGBE\nFORMAT=32-bit_rle_rgbe\n" + b"\x00" * 112 + b"\n-Y 2 +X 8\n" +
                                              bytes([2, 2, 0, 8, 0x88, 0xC8, 8, 0, 0, 6, 7]))
    return seeds


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for seeds in (pnm(), gif(), bmp(), tga(), hdr(), psd(), pic(), jpeg(), png(), found()):
        for name, data in seeds.items():
            with open(os.path.join(out, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
