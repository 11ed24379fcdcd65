// SPDX-License-Identifier: MIT
#pragma once
// Files that a program makes for itself beside files that others write: an exclusive
// create, as DOS function 5Bh did, and the identity of the host file a path names,
// so a program renames or deletes only a file it made.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/dos/file_kind.h"

namespace tarno {

// Creates dos_path as a new empty ordinary file and gives its identity. Nothing that
// is there already is opened, followed or emptied: an existing file, directory or
// link of that name gives 80 (file exists). A path holding a NUL byte gives 3.
int CreateNewFile(std::string_view dos_path, FileIdentity& identity);

// The same, the new file kept open for writing in `fd` (-1 on failure), so that what
// is written goes into this file and no other, whatever later stands under its name.
// The caller closes fd with CloseNewFile.
int CreateNewFileOpen(std::string_view dos_path, FileIdentity& identity, int& fd);

// A file made by CreateNewFileIn: the directory it was made in, held open, and its
// host name there. The later steps on the file act in that directory whatever its
// path names by then: a directory of the path swapped for a link to another one
// between two steps never turns a step on the file into one on another directory.
struct NewFileInDirectory {
  // The directory held, where the file is to get its name.
  int directoryFd = -1;
  // The file's host name where it was made.
  std::string hostName;
  // The made file itself, held open read-only: the rename gives the destination name to
  // this very file, whatever stands under its own name by then.
  int fileFd = -1;
  // A file made in a private subdirectory (CreateNewFileInPrivateDirectory): that
  // subdirectory, held open, and its name in the held directory; -1 and empty otherwise.
  int privateFd = -1;
  std::string privateName;
  // The directory the file is in: the private subdirectory, else the held directory.
  int Where() const { return privateFd >= 0 ? privateFd : directoryFd; }
  ~NewFileInDirectory();
  NewFileInDirectory() = default;
  NewFileInDirectory(const NewFileInDirectory&) = delete;
  NewFileInDirectory& operator=(const NewFileInDirectory&) = delete;
};
// Asked about the directory a file is to be made in, once it is open and before the
// file is made: 0 to go on, else the DOS error the create then gives.
using DirectoryCheck = std::function<int(int directory_fd)>;
// CreateNewFileOpen, the directory held in `made`. A check (may be empty) looks at the
// directory held open, so what it passes is the directory the file is made in.
int CreateNewFileIn(std::string_view dos_path, FileIdentity& identity, int& fd,
                    NewFileInDirectory& made, const DirectoryCheck& check = {});
// CreateNewFileIn, the file made in a subdirectory of this program's own that is made
// for it in the held directory (a dot name, mode 0700, held open): no other user can
// put anything under the file's name there or reach the file through it, so a program
// run in that subdirectory on ./NAME gets this file and no other. The later steps act
// in the subdirectory; RenameFileIn gives the file its name in the held directory, and
// RemovePrivateDirectory takes the subdirectory away again.
int CreateNewFileInPrivateDirectory(std::string_view dos_path, FileIdentity& identity, int& fd,
                                    NewFileInDirectory& made, const DirectoryCheck& check = {});
// The private subdirectory emptied and removed from the held directory (if the name there
// is still the subdirectory), and let go.
void RemovePrivateDirectory(NewFileInDirectory& made);
// Everything in a directory of this program's own, held open, removed (what a program
// it ran there left, directories a few levels deep included).
void EmptyOwnDirectory(int directory_fd);
// The held directory's host path as the system gives it now; empty when it cannot be
// told.
std::string HeldDirectoryPath(const NewFileInDirectory& made);
// The identities of the held directory and of the private subdirectory (unknown when
// there is none).
FileIdentity HeldDirectoryIdentity(const NewFileInDirectory& made);
FileIdentity PrivateDirectoryIdentity(const NewFileInDirectory& made);
// After a program ran on the file in the private subdirectory (which may have written
// a new file in its place): the ordinary file now under its name taken as the made
// file, held open as fileFd, its identity given. 0, or the DOS error (5 when the name is
// no ordinary file, 2 when it is gone).
int AdoptFileIn(NewFileInDirectory& made, FileIdentity& identity);
// The made file's data on the disc (fdatasync of the file held): 0 or the DOS error.
int SyncFileIn(const NewFileInDirectory& made);
// The held directory's entries on the disc, after a rename into it: 0 or the DOS error.
int SyncDirectoryIn(const NewFileInDirectory& made);
// The identity of the ordinary file under the made file's name in its directory (a
// link is not followed): 0, 2 when there is none, 5 when the name is something else.
int OrdinaryFileIdentityIn(const NewFileInDirectory& made, FileIdentity& identity);
// Deletes the name of the made file in its directory (0 or the DOS error).
int DeleteFileIn(const NewFileInDirectory& made);
// Renames the made file to `dos_name` in the same directory, DOS fashion: 5 when an
// entry of that name (in any letter case, blanks at its end aside) is there. The new
// name is given to the made file itself (a hard link from the descriptor held open),
// then its old name is removed if it still names that file: a link that another
// program put under the old name meanwhile is never what gets the new name (2 when
// the made file has lost its name so).
int RenameFileIn(const NewFileInDirectory& made, std::string_view dos_name);
// True when an entry of that name (as RenameFileIn looks for it) is in the directory.
bool EntryPresentIn(const NewFileInDirectory& made, std::string_view dos_name);
// A made file that is handed over in a shared directory (setgid: its files take its
// group, as the nodes' directories of a Samba share have it) takes the directory's
// read and write bits, so the group of the nodes may use it as its own; in any other
// directory it keeps the mode it was made with. 0, or the DOS error of the change.
int TakeSharedDirectoryMode(const NewFileInDirectory& made);

// Closes a descriptor of CreateNewFileOpen: 0, or the DOS error of a write that the
// close reported (a full disc, a lost network drive).
int CloseNewFile(int fd);
// Creates dos_path as CreateNewFile does and writes `bytes` into it: 0 or the DOS error
// (80 when anything, a link too, stands under the name).
int WriteNewFile(std::string_view dos_path, std::string_view bytes);
// True when dos_path itself (a link not followed) belongs to the user this program
// runs as: a file that another user's program made is none of its own.
bool OwnedByThisUser(std::string_view dos_path);

// The identity of the ordinary file that dos_path names itself (a link is not
// followed): 0, or 2 / 3 when there is none, 5 when the name is something else.
int OrdinaryFileIdentity(std::string_view dos_path, FileIdentity& identity);

// The identity of whatever dos_path names, links followed (0 or the DOS error).
int FileIdentityOf(std::string_view dos_path, FileIdentity& identity);

// The host path that dos_path stands for, as a create would use it ("" when the
// path cannot be resolved), for messages and for comparing two paths.
std::string HostPathOf(std::string_view dos_path);

// Cuts the file to `size` bytes: a line that could not be written whole is taken back.
int CutFile(std::string_view dos_path, std::uint64_t size);

}  // namespace tarno
