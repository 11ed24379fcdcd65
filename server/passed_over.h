// SPDX-License-Identifier: MIT
#pragma once
// Entries of the request directory that the server passes over, and what it says of
// them on standard output: each is said once (by its identity), and of each kind at most
// one line a pass, the others of that kind in the pass counted on one line after it, so
// that ten thousand FIFOs a node made give two lines, not ten thousand. A request that
// cannot be deleted is said once and never served again while it stays: no node ends
// the server, or has a request delivered twice, by making its request undeletable.

#include <string>
#include <string_view>

#include "server/server_state.h"

namespace tarno {

// A pass over the request directory begins, and ends with the counts of its kinds.
void BeginPassNotes(Server& server);
void EndPassNotes(Server& server);
// `line` for an entry of `kind` ("a FIFO, not a request file: left as it is"): said
// unless another of that kind was said in this pass, then only counted.
void SayPassedOver(Server& server, const std::string& kind, const std::string& line);

// The server has no descriptor left for a step of the pass: said once, until a pass has
// descriptors enough again.
void SayOutOfDescriptors(Server& server, const std::string& what);

// The file of that identity in the request directory (path for messages) could not be
// deleted: said once, with the error, and its identity kept so that it is passed over
// from now on. `held` (may be -1) is a descriptor of that very file, which is kept (a
// dup of it): the file is remembered until it has no name left, whatever a node swaps
// in under its name meanwhile.
void NoteUndeletable(Server& server, const FileIdentity& file, int held, const std::string& path,
                     int error);
bool Undeletable(const Server& server, const FileIdentity& identity);
// The undeletable files forgotten that are gone: those held once they have no name
// left, the others once they are not among the entries `present`.
void KeepUndeletable(Server& server, const std::vector<HeldDirectory::Entry>& present);

}  // namespace tarno
