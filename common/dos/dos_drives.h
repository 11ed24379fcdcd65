// SPDX-License-Identifier: MIT
#pragma once
// The drive table: what each drive letter stands for (a host directory, or an ISO 9660
// image when TARNO_DRIVE_<L> names a regular file or a block device), and the caches
// behind them (the host directories' name indexes, each image's open file and
// directories).
//
// Where the table lives: it is program state, so a program object owns one and
// installs it with a DosDrivesScope for its lifetime; every service of the DOS layer
// (ResolveDosPath, DirectorySearch, TextFile, the file services) reaches the table
// through ActiveDosDrives(). The services keep their plain signatures that way, and
// the callers need not hand a table through every call. When no program has installed
// one (tests, tools, benchmarks) a default table serves, which a test may replace by
// installing a fresh one of its own. The map keeps following the environment: each
// use reads TARNO_DRIVE_<L> and checks the identity of what it names, so a changed
// variable or a swapped image is seen at the next call.

#include <sys/stat.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/dos/confined_drive.h"
#include "common/dos/dos_path.h"
#include "common/dos/drive_back_end.h"
#include "common/dos/volume_identity.h"

namespace tarno {

class HostBackEnd;

// A DOS path resolved on its drive: the back-end and its path of the entry.
struct DrivePath {
  int error = 0;
  std::shared_ptr<DriveBackEnd> backEnd;
  std::string path;
  // A name on the way was none of its directory's own names, found by another name the
  // back-end knows (an image's Joliet or Rock Ridge name).
  bool byOtherName = false;
};

class DosDrives {
 public:
  DosDrives();
  ~DosDrives();
  DosDrives(const DosDrives&) = delete;
  DosDrives& operator=(const DosDrives&) = delete;

  struct Drive {
    int error = 0;  // 3 when the letter has no mapping, 152 when its image does not answer
    std::shared_ptr<DriveBackEnd> backEnd;
    std::string root;  // the back-end path of the drive's root
  };
  Drive ForLetter(char letter);
  // For a drive that is an image or a block device (a CD-ROM drive itself): true when
  // the disc in it is another one than when it was opened (its volume identity differs,
  // or there is a disc now where there was none), and then every cache of the drive is
  // dropped, so that the next use reads the new disc; `now` names it (its volume
  // identifier). A host directory never changes so.
  bool DiscChanged(char letter, std::string& now);
  // The back-end of host paths (relative ones, those from "/") and host drives.
  const std::shared_ptr<HostBackEnd>& Host() const { return host_; }

  // Holds every host drive to its own tree from now on (ConfinedHostBackEnd): a link
  // that leads out of a drive's root is not followed. Host paths and relative paths stay
  // as they are. Without it (the default) links lead wherever they point.
  void KeepWithinDrives() { confined_ = true; }
  // The links out of a drive that were not followed since the last call, as DOS paths.
  std::vector<std::string> TakeLinksNotFollowed();

 private:
  struct ImageSlot {
    std::string value;  // the variable's value the image was opened for
    dev_t dev = 0;
    ino_t ino = 0;
    struct timespec mtime {};
    off_t size = 0;
    bool image = false;     // the value named an image (also after it went missing)
    VolumeIdentity volume;  // of the disc opened (not known when none could be)
    int error = 0;
    std::shared_ptr<DriveBackEnd> backEnd;
  };
  Drive Image(char letter, const std::string& value, const struct stat* st);

  std::shared_ptr<HostBackEnd> host_;
  std::array<ImageSlot, 26> images_;
  bool confined_ = false;
  struct ConfinedSlot {
    std::string value;  // the variable's value the back-end was made for
    std::shared_ptr<DriveBackEnd> backEnd;
  };
  std::array<ConfinedSlot, 26> confinedDrives_;
  std::unique_ptr<LinksNotFollowed> notFollowed_;
};

// The table in use: the one installed last, else the default one.
DosDrives& ActiveDosDrives();

// Installs a table for the scope's lifetime; the one before comes back after it. Scopes
// may end in any order (two program objects of a test): each one leaves the chain
// where it stands.
class DosDrivesScope {
 public:
  explicit DosDrivesScope(DosDrives& drives);
  ~DosDrivesScope();
  DosDrivesScope(const DosDrivesScope&) = delete;
  DosDrivesScope& operator=(const DosDrivesScope&) = delete;

 private:
  friend DosDrives& ActiveDosDrives();
  DosDrives& drives_;
  DosDrivesScope* previous_;
};

// Resolves a DOS path on its drive (every component found as ResolveDosPath finds
// it). A path holding a NUL is 3: it never names the file before the NUL.
DrivePath ResolveOnDrive(std::string_view dos_path, PathUse use);
// The DOS path of an existing directory or file with each name that its drive knows by
// another name (an image's Joliet or Rock Ridge name) in that one, upper-cased, as the
// tree the image was made from spells it ("D:\ZSYS\Z_NEWS\" is "D:\ZSYS\Z-NEWS\");
// the path as given where there is none.
std::string OtherSpelling(std::string_view dos_path);
// Which names the drive of a DOS path knows its entries by (a host drive, and a path on
// no drive, as a host's).
DriveBackEnd::Naming DriveNaming(std::string_view dos_path);
// Resolves a path that is to be written, created, deleted or renamed: the host path,
// or 5 on a read-only drive (an image), 152 when the drive does not answer.
HostPath ResolveForWriting(std::string_view dos_path, PathUse use);

}  // namespace tarno
