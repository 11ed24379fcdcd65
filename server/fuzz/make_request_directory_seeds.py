#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the seeds of request_directory_fuzz: request directories as lists of entries
(kind byte, name length and bytes, and for a file its length in two bytes and its
text); bit 7 of the kind makes the name LAN + it + .REQ."""
import os
import struct
import sys

FILE, DIRECTORY, FIFO, LINK, DANGLING = 0, 1, 2, 3, 4
REQUEST = 0x80


def entry(kind, name, text=b''):
    out = bytes([kind, len(name)]) + name
    if kind & 7 == FILE:
        out += struct.pack('<H', len(text)) + text
    return out


GOOD = b'COPY E:\\FILES\\GAME.ZIP C:\\GAME.ZIP\r\nNODE 1\r\nCALLER\r\n'
seeds = {
    'good_and_separator': entry(REQUEST, b'00001', GOOD) +
    entry(FILE, b'LAN\\DATA.REQ', GOOD) + entry(FILE, b'LAN\\SAVE.TMP', b'stale'),
    'control_characters': entry(REQUEST, b'\x1b[2J', GOOD) + entry(REQUEST, b'0\r\n12', GOOD) +
    entry(REQUEST, b'\t\x07', b'COPY E:\\FILES\\NONE.ZIP C:\\NONE.ZIP\r\n'),
    'no_files': entry(REQUEST | FIFO, b'00001') + entry(REQUEST | DIRECTORY, b'00002') +
    entry(REQUEST | LINK, b'00003') + entry(REQUEST | DANGLING, b'00004') +
    entry(REQUEST, b'00005', GOOD),
    'out_of_the_drives': entry(REQUEST, b'00001', b'COPY /etc/passwd C:\\P.TXT\r\n') +
    entry(REQUEST, b'00002', b'COPY E:\\FILES\\GAME.ZIP ../OTHER/X.ZIP\r\n') +
    entry(REQUEST, b'00003', b'COPY E:\\FILES\\GAME.ZIP C:\\..\\..\\OTHER\\Y.ZIP\r\n'),
}

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), 'seeds',
                                                          'request_directory_fuzz')
os.makedirs(out, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(out, name), 'wb') as f:
        f.write(data)
