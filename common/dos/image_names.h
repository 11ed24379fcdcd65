// SPDX-License-Identifier: MIT
#pragma once
// The names an ISO 9660 image gives its files beside the ISO 9660 names that DOS saw:
// the Rock Ridge name (NM entries in the system use area of the very directory record)
// and the Joliet name (a directory tree of its own below a supplementary volume
// descriptor, in UCS-2). An image made from a tree by the usual Linux tools keeps the
// tree's spelling only there ("3-DIM.MWB" is "3_DIM.MWB" among the ISO 9660 names), so
// a look-up by the name a listing gives finds its file through them. Pure functions
// over the bytes of the image.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tarno {

// The system use area of a directory record (`record` of `length` bytes): what follows
// the name and its padding byte, less the `skip` bytes that the SP entry told.
std::span<const unsigned char> SystemUseArea(const unsigned char* record, std::size_t length,
                                             std::size_t skip);
// True when the area (of the root directory's first record) starts with the SP entry
// that marks an image whose records carry SUSP entries; `skip` gets its byte count.
bool FindSuspIndicator(std::span<const unsigned char> area, std::size_t& skip);

// A continuation area (CE entry): `length` bytes from `offset` in sector `lsn`.
struct ContinuationArea {
  std::uint64_t lsn = 0;
  std::uint32_t offset = 0;
  std::uint32_t length = 0;  // 0: none
};

// The Rock Ridge name of one record, collected from its system use area and the
// continuation areas it leads to.
class RockRidgeName {
 public:
  // Reads one area's entries: its NM pieces, and the continuation area to read next
  // (`Next`, whose length is 0 when there is none).
  void Read(std::span<const unsigned char> area);
  const ContinuationArea& Next() const { return next_; }
  // The name in its code page 437 form; empty when the record has none, names "." or
  // "..", or holds a separator or a NUL.
  std::string Name() const;

 private:
  std::string bytes_;
  bool named_ = false;
  bool done_ = false;  // a last NM piece, or ST: the name is whole
  bool special_ = false;
  ContinuationArea next_;
};

// True when the sector is a Joliet supplementary volume descriptor (type 2, UCS-2
// escape sequence).
bool IsJolietDescriptor(const unsigned char* sector);
// A Joliet record's identifier (UCS-2, big-endian) as a name in its code page 437 form,
// its ";1" version and a trailing "." gone; empty for one that holds a separator or a
// NUL, or is "." or "..".
std::string JolietName(std::string_view identifier);

// The ISO 9660 name (level 1) that the usual mastering tools make of a name, before
// they number the names that then collide: upper case, characters other than letters,
// digits and "_" as "_", 8 characters and (for a file) an extension of 3. Files whose
// records share their place, and directories without files, are paired by it.
std::string UsualIsoName(std::string_view name, bool directory);

}  // namespace tarno
