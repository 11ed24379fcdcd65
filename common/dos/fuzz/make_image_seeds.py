#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the seeds of image_fuzz: tiny ISO 9660 volumes from sector 16 on (the fuzz
target puts the empty system area in front), small enough for the fuzzer's input size."""
import os
import struct
import sys

SECTOR = 2048


def both32(v):
    return struct.pack('<I', v) + struct.pack('>I', v)


def both16(v):
    return struct.pack('<H', v) + struct.pack('>H', v)


def record(name, lsn, size, flags, when=(95, 6, 15, 13, 45, 10, 4)):
    rec = bytes([0]) + both32(lsn) + both32(size) + bytes(when) + bytes([flags, 0, 0]) + both16(1)
    rec += bytes([len(name)]) + name
    if len(rec) % 2 == 0:
        rec += b'\0'
    rec = bytes([len(rec) + 1]) + rec
    return rec


def directory(self_lsn, parent_lsn, entries):
    data = record(b'\0', self_lsn, SECTOR, 2) + record(b'\1', parent_lsn, SECTOR, 2)
    for e in entries:
        data += e
    return data.ljust(SECTOR, b'\0')


def volume(root_lsn, sectors):
    pvd = bytearray(SECTOR)
    pvd[0] = 1
    pvd[1:6] = b'CD001'
    pvd[6] = 1
    pvd[40:72] = b'FUZZ'.ljust(32)
    pvd[80:88] = both32(sectors)
    pvd[120:124] = both16(1)
    pvd[124:128] = both16(1)
    pvd[128:132] = both16(SECTOR)
    root = record(b'\0', root_lsn, SECTOR, 2)
    pvd[156:156 + len(root)] = root
    pvd[881] = 1
    return bytes(pvd)


def image(with_hidden, first=None):
    # 16 volume descriptor, 17 terminator, 18 root, 19 DIR, 20 A.TXT, 21 DIR/B.DAT
    text = b'LINE 1\r\nLINE 2\r\n\x1a'
    files = first if first is not None else [record(b'A.TXT;1', 20, len(text), 0)]
    root = directory(18, 18, files + [record(b'DIR', 19, SECTOR, 2)] +
                     ([record(b'SECRET.;1', 21, 2, 1)] if with_hidden else []))
    sub = directory(19, 18, [record(b'B.DAT;1', 21, 2, 0)])
    end = bytearray(SECTOR)
    end[0] = 255
    end[1:6] = b'CD001'
    end[6] = 1
    return volume(18, 22) + bytes(end) + root + sub + text.ljust(SECTOR, b'\0') + \
        b'b\n'.ljust(SECTOR, b'\0')


out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), 'seeds',
                                                          'image_fuzz')
os.makedirs(out, exist_ok=True)
with open(os.path.join(out, 'two_files_one_directory'), 'wb') as f:
    f.write(image(False))
with open(os.path.join(out, 'hidden_entry'), 'wb') as f:
    f.write(image(True))
# A.TXT in two extents: the text's sector, then DIR/B.DAT's two bytes.
with open(os.path.join(out, 'two_extents'), 'wb') as f:
    f.write(image(False, [record(b'A.TXT;1', 20, SECTOR, 0x80), record(b'A.TXT;1', 21, 2, 0)]))
# The "more extents" flag with no record after it of the same name.
with open(os.path.join(out, 'missing_extent'), 'wb') as f:
    f.write(image(False, [record(b'A.TXT;1', 20, SECTOR, 0x80)]))
# A size whose sector count wraps to 0 in 32 bits.
with open(os.path.join(out, 'wrapping_size'), 'wb') as f:
    f.write(image(False, [record(b'A.TXT;1', 20, 0xFFFFF801, 0)]))
