// SPDX-License-Identifier: MIT
#pragma once
// The note of the copy in hand, so that a server killed in the middle of a copy leaves
// no partial file behind for good: the next start removes the temporary the note names,
// if it is still the file that server made. The note is a file of the state directory
// (TARNO_STATE_DIR, else /var/lib/tarno), where no node writes and a reboot empties
// nothing, one for each request directory; it holds the directory the temporary was
// made in (its host path and identity), the private subdirectory it was made in when
// there is one, and the temporary's name and identity, as the bytes the server wrote:
// no path is read back as a DOS path, so any host name is found again. The removal acts
// only in a directory whose identity is the noted one, on an entry whose identity is
// the noted one.

#include <string>
#include <string_view>

#include "common/dos/file_kind.h"
#include "server/server_state.h"

namespace tarno {

struct NotedTemporary {
  std::string directoryPath;  // the host path of the directory held, as the system gave it
  FileIdentity directory;
  std::string privateName;  // the server's own subdirectory there ("" when none)
  FileIdentity privateDirectory;
  std::string name;  // the temporary's host name, in the private subdirectory if any
  FileIdentity file;
};

// The note's bytes, and the note read back from them: false for bytes that are not a
// whole note (one that a power cut tore).
std::string EncodeNote(const NotedTemporary& note);
bool DecodeNote(std::string_view bytes, NotedTemporary& note);

// Notes the temporary before its copy starts, on the disc: 0, or the DOS error of a
// note that could not be written (no copy then starts: a kill would leave it behind
// for good). The note file is opened once and kept.
int NoteTemporary(Server& server, const NotedTemporary& note);
// The copy is over (handed over or removed): the note is emptied.
void ClearTemporaryNote(Server& server);
// At start-up, and whenever the note file of another request directory is first opened:
// removes what a note left by a server that was killed names; the note file is then
// made anew, this server's own.
void RemoveNotedTemporary(Server& server);
// At the end: the note file, which names nothing then, is removed.
void LetGoOfTemporaryNote(Server& server);
// The note file's path for the request directory served (named by its identity as its
// lock is, with ".note"); empty while the request directory does not answer.
std::string TemporaryNotePath(const Server& server);

}  // namespace tarno
