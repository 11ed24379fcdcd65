// SPDX-License-Identifier: MIT
#pragma once
// The temporary of the copy in hand, noted in a small file of the request directory
// before the copy starts, so that a server killed in the middle of a copy leaves no
// partial file behind for good: the next start removes the temporary the note names,
// if it is still the file that server made.

#include <string>
#include <string_view>

#include "common/dos/create_new_file.h"
#include "server/server_state.h"

namespace tarno {

std::string TempJournalPath(const Server& server);
// Beside the lock of the request directory, where no node writes: the note's place
// while a node keeps its name in the request directory taken. Empty without the lock.
std::string SpareJournalPath(const Server& server);
// Notes the temporary (the host path where it was made and its identity): 0, or the
// DOS error of a note that could not be written whole (none is then left). No copy
// starts without its note: a kill would leave the copy behind for good.
int NoteTemporary(Server& server, std::string_view host_path, const FileIdentity& identity);
void ClearTemporaryNote(Server& server);
// At start-up: removes the temporary that the note names when it is still the file
// the note describes, then the note.
void RemoveNotedTemporary(Server& server);

}  // namespace tarno
