// SPDX-License-Identifier: MIT
#pragma once
// The temporary that the server creates beside a destination for the copy in hand.
// Only that file is renamed or deleted: whatever stands under its name once it is no
// longer that file is left alone. Whatever way the delivery ends, the file does not
// stay behind.

#include <string>
#include <string_view>

#include "common/dos/create_new_file.h"
#include "server/server_state.h"

namespace tarno {

class OurTemporary {
 public:
  // Creates `path` as a new file, never one that stands there already, open for
  // writing, and notes it for the clean-up after a kill; CreateError() tells why not.
  // The file and its directory are held: every later step acts on this very file in
  // the directory it was made in, whatever a node swaps in under a name meanwhile.
  // `check` (may be empty) is asked about that directory, held open, before the file
  // is made in it; what it refuses is not made (CreateError() gives its error).
  // With `private_directory` the file is made in a subdirectory of the server's own
  // in that directory (mode 0700), where no node can put anything under its name: a
  // program run there gets this file as ./NAME and no other.
  OurTemporary(Server& server, std::string path, bool private_directory,
               const DirectoryCheck& check = {});
  ~OurTemporary();
  OurTemporary(const OurTemporary&) = delete;
  OurTemporary& operator=(const OurTemporary&) = delete;

  // 0, or the error of the create (80 when anything stood under the name).
  int CreateError() const { return createError_; }
  // 0, or the error of the note that could not be written: the copy must not start.
  int NoteError() const { return noteError_; }
  // The directory the file is in, held open (the private subdirectory when there is
  // one), and the file's name there.
  int DirectoryFd() const { return made_.Where(); }
  const std::string& HostName() const { return made_.hostName; }
  const std::string& Path() const { return path_; }
  // The file as created, open for writing: the copy goes into it, never through
  // whatever stands under the name later.
  int Fd() const { return fd_; }
  // Done with writing: 0, or the error of the close.
  int Close();
  bool StillOurs() const;
  // After a program ran on the file in the private subdirectory: what it left under the
  // file's name (it may have written a new file in its place) is the temporary now. 0,
  // or the DOS error of a name that holds no ordinary file.
  int TakeWhatTheCommandLeft();
  // The temporary's data on the disc: 0, or the DOS error.
  int SyncData();
  // True when an entry of that name (any letter case) is in the temporary's directory.
  bool NamePresent(std::string_view dos_name) const;
  // The temporary renamed to dos_name in the held directory, DOS fashion: 5 when the
  // name is taken; in a shared (setgid) directory it takes the directory's mode first.
  // After a rename that worked, HandedOver, then SyncDestination.
  int RenameTo(std::string_view dos_name);
  // Renamed to the destination: nothing is left to remove.
  void HandedOver();
  // The held directory, with the new name, on the disc: 0 or the DOS error.
  int SyncDestination();
  // One delete, if the file is still ours; the error of the delete (0 when gone).
  int Remove();

 private:
  void Gone();

  Server& server_;
  std::string path_;
  FileIdentity identity_;
  int fd_ = -1;
  NewFileInDirectory made_;
  int createError_;
  int noteError_ = 0;
  bool gone_ = false;
};

}  // namespace tarno
