#!/bin/sh
# SPDX-License-Identifier: MIT
# Writes the seeds of archive_fuzz: small archives that hold a FILE_ID.DIZ (one in
# each format the reader takes, a DESC.SDI, a self-extractor's stub before a ZIP, a
# description in a subdirectory), so the fuzzer starts inside every reader.
#   common/dos/fuzz/make_archive_seeds.sh     (needs zip, lha and bsdtar)
set -eu
seeds=$(cd "$(dirname "$0")" && pwd)/seeds/archive_fuzz
work=$(mktemp -d "${TMPDIR:-/tmp}/tarno-seeds.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
export TZ=UTC
mkdir -p "$seeds" "$work/in/SUB"
cd "$work/in"
printf 'GAME 1.0 - A fine game\r\n  with levels.\r\n\032SAUCE00\r\n' >FILE_ID.DIZ
printf 'From the SDI\r\n' >DESC.SDI
printf 'MZ program' >GAME.EXE
cp FILE_ID.DIZ SUB/FILE_ID.DIZ
touch -t 199503071200 FILE_ID.DIZ DESC.SDI GAME.EXE SUB SUB/FILE_ID.DIZ
rm -f "$seeds"/*
zip -X -q -9 "$seeds/zip_deflated" GAME.EXE FILE_ID.DIZ && mv "$seeds/zip_deflated.zip" "$seeds/zip_deflated"
zip -X -q -0 "$work/stored.zip" DESC.SDI SUB/FILE_ID.DIZ && mv "$work/stored.zip" "$seeds/zip_desc_sdi_and_subdirectory"
# A self-extractor: a program stub, then the archive with its offsets moved on (zip -A).
printf 'MZ\220\000stub of a self-extracting program' >"$work/sfx.exe"
cat "$work/sfx.exe" "$seeds/zip_deflated" >"$work/sfx.zip"
zip -q -A "$work/sfx.zip" && mv "$work/sfx.zip" "$seeds/self_extractor"
lha aq "$work/a.lzh" GAME.EXE FILE_ID.DIZ >/dev/null && mv "$work/a.lzh" "$seeds/lha"
bsdtar --format 7zip -cf "$seeds/seven_zip" GAME.EXE FILE_ID.DIZ
ls -l "$seeds"
