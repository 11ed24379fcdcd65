#!/bin/sh
# SPDX-License-Identifier: MIT
# Plays a BBS node: asks tarnoreq for one file and waits until it has been delivered.
#
# Usage: node-request.sh REQUEST-DIR NODE SOURCE DESTINATION DRIVE-DIR [CALLER] [TIMEOUT]
#   REQUEST-DIR  the server's REQS directory
#   NODE         node number, 1 to 99999: the request file is LAN<NODE, 5 digits>.REQ
#   SOURCE       the file on the CD-ROM as a DOS path, e.g. 'E:\FILES\GAME.ZIP'
#                (the server maps E: through TARNO_DRIVE_E)
#   DESTINATION  where the node wants the file, as a DOS path on a drive the server
#                maps, e.g. 'C:\NODE3\GAME.ZIP' (requests reach only mapped drives)
#   DRIVE-DIR    the host directory that drive maps to (the server's TARNO_DRIVE_C),
#                e.g. /srv/bbs: the script waits for the file there
#   CALLER       the text shown in the activity window and the log (default "NODE n")
#   TIMEOUT      seconds to wait for the delivery (default 120)
#
# Example:
#   node-request.sh /srv/bbs/requests 3 'E:\FILES\GAME.ZIP' 'C:\NODE3\GAME.ZIP' /srv/bbs \
#       'JOHN DOE'
set -eu

# The messages hold DOS paths: echo in dash would read their backslashes as escapes
# (\n in C:\NODE3\new.zip), printf does not.
say() { printf '%s\n' "$*"; }

if [ $# -lt 5 ]; then
  sed -n '4,16p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
dir=$1 node=$2 source=$3 destination=$4 drive_dir=$5
caller=${6:-"NODE $node"}
timeout=${7:-120}

case $node in
  '' | *[!0-9]*) say "node-request: NODE must be a number" >&2; exit 2 ;;
esac
name=$(printf 'LAN%05d' "$node")
[ ${#name} -eq 8 ] || { say "node-request: NODE must be 1 to 99999" >&2; exit 2; }
case $destination in
  *' '*) say "node-request: DESTINATION must not hold blanks" >&2; exit 2 ;;
  [A-Za-z]:\\* | [A-Za-z]:/*) ;;
  *) say "node-request: DESTINATION must be a DOS path on a drive, e.g. 'C:\\NODE3\\GAME.ZIP'" >&2
     exit 2 ;;
esac
# The host file the destination names: the drive's directory and the rest of the
# path, "\" read as "/". The server finds directories in any letter case and makes the
# file under the name as spelt; write the directories as they are spelt on disc.
rest=$(printf '%s' "${destination#??}" | tr '\\' '/')
file="${drive_dir%/}/${rest#/}"

# The server keeps a file that is already there and throws the new copy away.
rm -f "$file"

# Written under another name and renamed, so the server never reads half a request.
# Line 1: copy command, source, destination; line 2 is not read; line 3 is logged.
printf 'COPY %s %s\r\nNODE %s\r\n%s\r\n' "$source" "$destination" "$node" "$caller" \
  > "$dir/$name.NEW"
mv "$dir/$name.NEW" "$dir/$name.REQ"
say "node-request: asked for $source as $destination ($name.REQ)"

# The file appears under its name only when it is complete. The server renames the
# copy before it deletes the request, so a request gone with no file was dropped (a
# source it could not reach, a refused request, or a request deleted as stale when the
# server started).
waited=0
while [ ! -e "$file" ]; do
  if [ ! -e "$dir/$name.REQ" ] && [ ! -e "$file" ]; then
    say "node-request: the server dropped the request for $source (see its log)" >&2
    exit 1
  fi
  if [ "$waited" -ge "$timeout" ]; then
    say "node-request: nothing delivered after $timeout seconds" >&2
    exit 1
  fi
  sleep 1
  waited=$((waited + 1))
done
say "node-request: delivered $(wc -c < "$file") bytes to $file"
