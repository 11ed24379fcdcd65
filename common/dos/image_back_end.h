// SPDX-License-Identifier: MIT
#pragma once
// The drive back-end for an ISO 9660 image, read through libiso9660 as MSCDEX read
// the disc: the names of the primary volume's directory records (the names DOS saw,
// without the ";1" version and a trailing "."); a name not among them is looked up
// among the Joliet and Rock Ridge names of the directory (FindOtherName), which a walk
// never shows; read-only. Each directory is read once and kept, so a look-up by name is a binary
// search; file data is read a stretch of sectors at a time, so memory does not grow
// with the image. A file of several extents (one directory record for each piece, as
// a disc mastered at level 3 holds a file of 4 GiB or more) reads as one file.

#include <cdio/iso9660.h>

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/dos/drive_back_end.h"
#include "common/dos/name_index.h"

namespace tarno {

class ImageBackEnd final : public DriveBackEnd, public std::enable_shared_from_this<ImageBackEnd> {
 public:
  // Opens the image: 0, or 152 (drive not ready) with `problem` saying what is wrong.
  static int Open(const std::string& image_path, std::shared_ptr<ImageBackEnd>& image,
                  std::string& problem);
  ~ImageBackEnd() override;
  ImageBackEnd(const ImageBackEnd&) = delete;
  ImageBackEnd& operator=(const ImageBackEnd&) = delete;

  std::string Join(const std::string& directory, std::string_view name) const override;
  int FindEntry(const std::string& directory, std::string_view name,
                std::string& entry_name) override;
  int FindOtherName(const std::string& directory, std::string_view name,
                    std::string& entry_name) override;
  std::string OtherSpelling(const std::string& path) override;
  bool IsDirectory(const std::string& path) override;
  int Stat(const std::string& path, EntryInfo& info) override;
  int Search(const std::string& directory, std::string_view pattern, std::uint8_t attribute_mask,
             std::vector<DirectoryEntry>& entries) override;
  int OpenRead(const std::string& path, std::unique_ptr<FileReader>& reader) override;
  int Survey(const std::string& directory, std::uint8_t attribute_mask,
             std::vector<SurveyedEntry>& entries) override;
  int HostFile(const std::string& path, std::string& host_path) const override;
  bool ReadOnly() const override { return true; }
  Naming Names() const override { return {true, root_.joliet.size > 0, susp_}; }

  // Reads `count` sectors from `lsn` into buffer: 0, or 100 when the image cannot
  // give them all (a bad sector, sectors past the image's end).
  int ReadSectors(std::uint64_t lsn, std::uint64_t count, char* buffer) const;

  // One piece of a file's data: `size` bytes from sector `lsn` on.
  struct Extent {
    std::uint64_t lsn = 0;
    std::uint32_t size = 0;
  };
  struct Record {
    std::uint64_t lsn = 0;   // the first sector of the data
    std::uint64_t size = 0;  // bytes, of all its extents together
    // A file of more than one extent: its extents are the directory's `extents` from
    // `firstExtent` on.
    std::uint32_t extentCount = 1;
    std::uint32_t firstExtent = 0;
    bool whole = true;  // false: the records of its later extents are missing
    struct timespec lastWrite {};
    std::uint8_t flags = 0;  // ISO 9660 file flags (1 hidden, 2 directory, 128 more extents)
    // A directory's own directory in the Joliet tree (its size 0: none).
    Extent joliet;
  };

 private:
  struct Directory {
    std::vector<Record> records;
    std::vector<Extent> extents;  // of the files of several extents only
    NameIndex names;              // slot: the index into records
    // The Joliet and Rock Ridge names that differ from the record's own, ignoring
    // case; entry: the record's own name.
    NameIndex otherNames;
  };

  ImageBackEnd() = default;
  // The directory at back-end path `path`: null with 3 when it is none, 100 when its
  // records cannot be read.
  const Directory* Load(const std::string& path, int& error);
  int ParseDirectory(const Record& extent, Directory& directory) const;
  // The Rock Ridge name of a record, its continuation areas read: empty when none.
  std::string RockRidgeNameOf(const unsigned char* record, std::size_t length) const;
  // Adds `other` as a name of the record about to be added under `entry`, where it
  // differs from that.
  void AddOtherName(std::string other, const std::string& entry, Directory& directory) const;
  // The Joliet names of the directory's records, from its directory in the Joliet tree.
  void AddJolietNames(const Extent& joliet, Directory& directory) const;
  struct JolietRecord;
  // The records of a directory, their names Joliet names or the identifiers as they
  // stand: false when it cannot be read.
  bool ReadJolietRecords(const Extent& extent, bool joliet_names,
                         std::vector<JolietRecord>& records) const;
  // The root directory's SUSP indicator and the Joliet tree's root, where the image has them.
  void FindOtherTrees();
  // The record of the entry at `path`; false with the DOS error number when none.
  // `in`, when given, is set to the directory holding the record (null for the root).
  bool Find(const std::string& path, Record& record, int& error, const Directory** in = nullptr);
  void Describe(const Record& record, EntryInfo& info) const;

  iso9660_t* iso_ = nullptr;
  std::uint64_t sectors_ = UINT64_MAX;  // whole sectors in the image, when it says
  Record root_;
  // The records carry SUSP entries (Rock Ridge), each system use area after this many
  // bytes.
  bool susp_ = false;
  std::size_t suspSkip_ = 0;
  std::map<std::string, std::unique_ptr<Directory>> directories_;
  std::size_t cachedRecords_ = 0;
};

}  // namespace tarno
