#!/usr/bin/env python3
"""Writes an LHA archive of stored (-lh0-) files with level-0 headers, as the published layout
gives them: Debian has no LHA writer, and the tests need LZH archives to read.

Usage: lzh_stored.py ARCHIVE FILE... (each FILE stored under its own name, or NAME=PATH)
"""
import struct
import sys

# 1990-01-01 00:00:00 as MS-DOS packs it: archives made twice are the same bytes.
DOS_TIME = ((1990 - 1980) << 25) | (1 << 21) | (1 << 16)


def crc16(data):
    """CRC-16/ARC, the checksum LHA keeps of each file."""
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def member(name, data):
    encoded = name.encode("latin-1")
    body = b"-lh0-" + struct.pack("<IIIBBB", len(data), len(data), DOS_TIME, 0x20, 0,
                                  len(encoded)) + encoded + struct.pack("<H", crc16(data))
    return struct.pack("<BB", len(body), sum(body) & 0xFF) + body + data


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    out = bytearray()
    for spec in argv[1:]:
        name, _, path = spec.rpartition("=")
        path = path or spec
        with open(path, "rb") as f:
            out += member(name or path.rsplit("/", 1)[-1], f.read())
    out += b"\0"
    with open(argv[0], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv[1:])
