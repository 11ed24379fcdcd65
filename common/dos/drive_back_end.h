// SPDX-License-Identifier: MIT
#pragma once
// The seam between the DOS file services and what stands behind a drive letter: a
// host directory tree, or a CD-ROM image read like the disc it was made from. Every
// service of this layer reaches a drive only through this interface; the drive map
// (dos_drives.h) picks the implementation.
//
// A back-end path is the back-end's own spelling of a resolved entry: a host path for
// the host, a path of record names ("/FILES/GAME.ZIP") inside an image.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/system/dos_error.h"

namespace tarno {

// Asked between the pieces of a long copy; true calls the copy off.
using CopyCancel = std::function<bool()>;
// What a copy gives when it was called off: not a DOS error number.
inline constexpr int kCopyCancelled = -1;

// What a directory entry says about a file or directory.
struct EntryInfo {
  std::uint64_t size = 0;
  std::uint32_t dosTime = 0;  // packed last-write date (high word) and time (low word)
  std::uint8_t attributes = 0;
  bool regular = false;    // an ordinary file (symbolic links followed)
  bool directory = false;  // a directory
  struct timespec lastWrite {};
  struct timespec lastAccess {};
};

// One entry that a directory search gives.
struct DirectoryEntry {
  std::string name;           // the entry's name in its code page 437 form
  std::string hostName;       // the back-end's own name of the entry, unchanged
  std::uint64_t size = 0;     // bytes
  std::uint32_t dosTime = 0;  // packed last-write date (high word) and time (low word)
  std::uint8_t attributes = 0;
};

// An entry of a directory surveyed once for many look-ups by name: what a search gives,
// and whether this program may open the file for reading, known without opening it.
struct SurveyedEntry : DirectoryEntry {
  bool readable = false;
  // Its other names (FindOtherName) in their code page 437 form: none on a host.
  std::vector<std::string> otherNames;
};

// An open file, read from its start.
class FileReader {
 public:
  virtual ~FileReader() = default;
  // Reads up to `size` bytes into buffer: 0 and the count (0 at the end), or the DOS
  // error number of a failed read (100 for a bad sector or a truncated image).
  virtual int Read(char* buffer, std::size_t size, std::size_t& got) = 0;
  virtual int Rewind() = 0;
  // Moves the read position to `offset` bytes from the start; past the end a read
  // gives nothing. 0, or the DOS error number.
  virtual int Seek(std::uint64_t offset) = 0;
  virtual int Info(EntryInfo& info) const = 0;
  // Copies the whole file into out_fd from the start: 0, kCopyCancelled when
  // `cancelled` (may be empty, asked between pieces of a few megabytes) said so, or the
  // DOS error number.
  virtual int CopyTo(int out_fd, const CopyCancel& cancelled) = 0;
  // True when host file (dev, ino) is this very file: a copy onto itself empties it.
  virtual bool IsHostFile(dev_t dev, ino_t ino) const = 0;
  // The descriptor of the host file being read, or -1 where none stands behind it (an
  // image): for checks of where the file that was opened really is.
  virtual int HostDescriptor() const { return -1; }
};

class DriveBackEnd {
 public:
  virtual ~DriveBackEnd() = default;

  // The back-end path of `name` inside `directory`.
  virtual std::string Join(const std::string& directory, std::string_view name) const = 0;
  // Finds the entry of `directory` that the code page 437 name denotes: an exact match
  // first, else the first in byte order that equals it ignoring ASCII case. Gives 0 and
  // the entry's back-end name, 2 when there is none, 3 when the directory is missing,
  // and the table's number for other failures.
  virtual int FindEntry(const std::string& directory, std::string_view name,
                        std::string& entry_name) = 0;
  // Where FindEntry finds none: the entry that the name denotes among the other names
  // the back-end knows its entries by (an image's Joliet and Rock Ridge names, ignoring
  // case), with its own name as FindEntry gives it. 2 when there is none: a host
  // directory has no other names.
  virtual int FindOtherName(const std::string& /*directory*/, std::string_view /*name*/,
                            std::string& /*entry_name*/) {
    return dos_error::kFileNotFound;
  }
  // The back-end path `path` with each name that has another name (FindOtherName) in
  // that one, folded to upper case: the spelling of the tree an image was made from.
  // Empty where no name has one.
  virtual std::string OtherSpelling(const std::string& /*path*/) { return {}; }
  virtual bool IsDirectory(const std::string& path) = 0;
  virtual int Stat(const std::string& path, EntryInfo& info) = 0;
  // The entries of `directory` whose names match `pattern` (DOS wildcards, or a plain
  // name) and that the attribute mask lets through, unsorted. 0, or the DOS error
  // number of a directory that cannot be read (3 when it is missing).
  virtual int Search(const std::string& directory, std::string_view pattern,
                     std::uint8_t attribute_mask, std::vector<DirectoryEntry>& entries) = 0;
  virtual int OpenRead(const std::string& path, std::unique_ptr<FileReader>& reader) = 0;
  // The entries of `directory` that Search gives for "*.*" with the attribute mask,
  // unsorted, each with whether this program may open it for reading: for a directory
  // read once and looked up many times, so no entry is opened, locked or closed (on
  // the host, one stat and one access check per entry, relative to the directory
  // read). 0, or the DOS error number as Search gives it.
  virtual int Survey(const std::string& directory, std::uint8_t attribute_mask,
                     std::vector<SurveyedEntry>& entries) = 0;
  // The host file behind `path`, for the services that write, create, delete or
  // rename: 0, or 5 where no host file stands behind it (an image, read-only as a CD).
  virtual int HostFile(const std::string& path, std::string& host_path) const = 0;
  // True when nothing on the drive may be written, created, deleted or renamed.
  virtual bool ReadOnly() const = 0;
  // Which names the drive knows its entries by, for a report that says where a name was
  // looked for.
  struct Naming {
    bool image = false;  // a CD-ROM image: ISO 9660 names
    bool joliet = false;
    bool rockRidge = false;
  };
  virtual Naming Names() const { return {}; }
};

}  // namespace tarno
