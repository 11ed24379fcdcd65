// SPDX-License-Identifier: MIT
#include "server/our_temporary.h"

#include <utility>

#include "common/system/dos_error.h"
#include "server/temporary_note.h"

namespace tarno {

namespace {

int Create(std::string_view path, FileIdentity& identity, int& fd, NewFileInDirectory& made,
           bool private_directory, const DirectoryCheck& check) {
  return private_directory ? CreateNewFileInPrivateDirectory(path, identity, fd, made, check)
                           : CreateNewFileIn(path, identity, fd, made, check);
}

}  // namespace

OurTemporary::OurTemporary(Server& server, std::string path, bool private_directory,
                           const DirectoryCheck& check)
    : server_(server),
      path_(std::move(path)),
      createError_(Create(path_, identity_, fd_, made_, private_directory, check)) {
  if (createError_ != dos_error::kNone) {
    gone_ = true;  // nothing was made: nothing to remove
    return;
  }
  // Where the file was made, from the directories held open, not its path read again.
  NotedTemporary note;
  note.directoryPath = HeldDirectoryPath(made_);
  note.directory = HeldDirectoryIdentity(made_);
  note.privateName = made_.privateName;
  note.privateDirectory = PrivateDirectoryIdentity(made_);
  note.name = made_.hostName;
  note.file = identity_;
  noteError_ = note.directoryPath.empty() ? dos_error::kPathNotFound : NoteTemporary(server_, note);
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

int OurTemporary::TakeWhatTheCommandLeft() {
  if (made_.privateFd < 0 || gone_)
    return StillOurs() ? dos_error::kNone : dos_error::kAccessDenied;
  return AdoptFileIn(made_, identity_);
}

int OurTemporary::SyncData() { return SyncFileIn(made_); }

bool OurTemporary::NamePresent(std::string_view dos_name) const {
  return EntryPresentIn(made_, dos_name);
}

int OurTemporary::RenameTo(std::string_view dos_name) {
  // The node's group gets the file as the share gives its own files (a change that
  // fails leaves the mode it was made with: the file is delivered all the same).
  TakeSharedDirectoryMode(made_);
  return RenameFileIn(made_, dos_name);
}

void OurTemporary::HandedOver() {
  Gone();
  RemovePrivateDirectory(made_);
}

int OurTemporary::SyncDestination() { return SyncDirectoryIn(made_); }

int OurTemporary::Remove() {
  if (gone_) return dos_error::kNone;
  if (!StillOurs()) {
    Gone();  // replaced or removed by someone else: not ours to touch
    RemovePrivateDirectory(made_);
    return dos_error::kNone;
  }
  const int error = DeleteFileIn(made_);
  if (error == dos_error::kNone || error == dos_error::kFileNotFound ||
      error == dos_error::kPathNotFound) {
    Gone();
    RemovePrivateDirectory(made_);
    return dos_error::kNone;
  }
  return error;  // the note stays: a restart removes the file
}

void OurTemporary::Gone() {
  gone_ = true;
  ClearTemporaryNote(server_);
}

}  // namespace tarno
