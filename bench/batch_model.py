#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A model of tarnodir's headless batch over one listing, for the batch benchmark.

It does the converter's work for each line in plain Python, the way a script written
for the job would: clean the line, tell entries from continuation and ignored lines,
cut the name, size and date, cut long descriptions into 45-character pieces on ";"
lines, prefix every entry with the CD-ROM path, and count the names that occur more
than once (among the first 250,000). Its output is close to tarnodir's, not
byte-exact; it is a reference for speed only.

    batch_model.py SOURCE OUTPUT [CD-ROM-PATH]
"""

import sys

SEGMENT = 45
MOST_NAMES = 250000
DROPPED = bytes(c for c in range(256) if c < 32 or c == 127)


def split(text):
    text = text.lstrip(b" ")
    if len(text) <= SEGMENT:
        return text, b""
    if text[SEGMENT:SEGMENT + 1] == b" ":
        return text[:SEGMENT], text[SEGMENT + 1:].lstrip(b" ")
    space = text.rfind(b" ", 0, SEGMENT)
    if space < 0:
        return text[:SEGMENT], text[SEGMENT:].lstrip(b" ")
    return text[:space], text[space + 1:].lstrip(b" ")


def main():
    source, output = sys.argv[1], sys.argv[2]
    path = sys.argv[3].encode() if len(sys.argv) > 3 else b"E:\\FILES\\"
    seen = {}
    counts = {"entries": 0, "continuations": 0, "passed": 0, "repeated": 0}
    with open(source, "rb") as inp, open(output, "wb") as out:
        write = out.write
        for raw in inp:
            line = raw.rstrip(b"\r\n").translate(None, DROPPED)
            while b"  " in line:
                line = line.replace(b"  ", b" ")
            line = line.rstrip(b" ")
            if not line or b" " not in line:
                counts["passed"] += 1
                continue
            if line[0:1] == b" ":
                counts["continuations"] += 1
                first, rest = split(line[1:])
                write(b"; " + first + b"\r\n")
                while rest:
                    first, rest = split(rest)
                    write(b"; " + first + b"\r\n")
                continue
            name, _, rest = line.partition(b" ")
            name = name[:12].upper()
            fields = rest.split(b" ", 2)
            size = fields[0][-8:].rjust(8) if fields else b""
            date = fields[1][:8] if len(fields) > 1 else b""
            description = fields[2] if len(fields) > 2 else b""
            padded = name.ljust(12)
            first, rest = split(description)
            write(path + padded + b"  " + size + b" " + date.ljust(8) + b" " + padded + b" " +
                  first + b"\r\n")
            while rest:
                first, rest = split(rest)
                write(b"; " + first + b"\r\n")
            counts["entries"] += 1
            state = seen.get(name)
            if state is None:
                if len(seen) < MOST_NAMES:
                    seen[name] = False
            elif not state:
                seen[name] = True
                counts["repeated"] += 1
    print("%s: %d entries, %d continuation lines, %d lines passed over, %d names more than once"
          % (output, counts["entries"], counts["continuations"], counts["passed"],
             counts["repeated"]))


if __name__ == "__main__":
    main()
