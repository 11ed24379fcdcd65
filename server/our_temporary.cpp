// SPDX-License-Identifier: MIT
#include "server/our_temporary.h"

#include <utility>

#include "common/system/dos_error.h"
#include "server/temp_journal.h"

namespace tarno {

OurTemporary::OurTemporary(Server& server, std::string path, const DirectoryCheck& check)
    : server_(server),
      path_(std::move(path)),
      createError_(CreateNewFileIn(path_, identity_, fd_, made_, check)) {
  if (createError_ == dos_error::kNone) {
    // Where the file was made, from the directory held open, not its path read again.
    noteError_ = NoteTemporary(server_, HostPathIn(made_), identity_);
  } else {
    gone_ = true;  // nothing was made: nothing to remove
  }
}

OurTemporary::~OurTemporary() {
  Close();
  Remove();
}

int OurTemporary::Close() {
  if (fd_ < 0) return dos_error::kNone;
  const int error = CloseNewFile(fd_);
  fd_ = -1;
  return error;
}

bool OurTemporary::StillOurs() const {
  FileIdentity now;
  return !gone_ && OrdinaryFileIdentityIn(made_, now) == dos_error::kNone && now == identity_;
}

bool OurTemporary::NamePresent(std::string_view dos_name) const {
  return EntryPresentIn(made_, dos_name);
}

int OurTemporary::RenameTo(std::string_view dos_name) {
  // The node's group gets the file as the share gives its own files (a change that
  // fails leaves the mode it was made with: the file is delivered all the same).
  TakeSharedDirectoryMode(made_);
  return RenameFileIn(made_, dos_name);
}

void OurTemporary::HandedOver() { Gone(); }

int OurTemporary::Remove() {
  if (gone_) return dos_error::kNone;
  if (!StillOurs()) {
    Gone();  // replaced or removed by someone else: not ours to touch
    return dos_error::kNone;
  }
  const int error = DeleteFileIn(made_);
  if (error == dos_error::kNone || error == dos_error::kFileNotFound ||
      error == dos_error::kPathNotFound) {
    Gone();
    return dos_error::kNone;
  }
  return error;  // the note stays: a restart removes the file
}

void OurTemporary::Gone() {
  gone_ = true;
  ClearTemporaryNote(server_);
}

}  // namespace tarno
