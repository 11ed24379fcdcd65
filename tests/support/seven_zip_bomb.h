// SPDX-License-Identifier: MIT
#pragma once
// 7-Zip archives for the tests, written with libarchive: a plain one, and one of some
// kilobytes whose header declares millions of files (the header is packed with LZMA,
// so it unpacks to a name table of that many entries, and a reader that builds its
// entry table as it reads takes gigabytes of memory before any limit of its own).

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tarno::test {

namespace seven_zip_detail {

inline std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A 7-Zip NUMBER: the leading one bits of the first byte count the bytes after it.
inline std::string Number(std::uint64_t value) {
  for (int extra = 0; extra < 8; ++extra) {
    if (value < (std::uint64_t{1} << (7 * (extra + 1)))) {
      std::string out(1, static_cast<char>(((0xFF00u >> extra) & 0xFFu) | (value >> (8 * extra))));
      for (int i = 0; i < extra; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
      return out;
    }
  }
  std::string out(1, '\xFF');
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
  return out;
}

inline std::string Little(std::uint64_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
  return out;
}

// The raw LZMA stream of `plain` and its five property bytes, from the .lzma form
// libarchive writes (13 bytes of header: the properties, then the size).
inline bool Lzma(const std::string& plain, std::string& packed, std::string& properties) {
  std::string out(plain.size() / 100 + (1u << 20), '\0');
  std::size_t used = 0;
  struct archive* writer = archive_write_new();
  archive_write_set_format_raw(writer);
  archive_write_add_filter_lzma(writer);
  archive_write_set_bytes_in_last_block(writer, 1);
  if (archive_write_open_memory(writer, out.data(), out.size(), &used) != ARCHIVE_OK) return false;
  struct archive_entry* entry = archive_entry_new();
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_write_header(writer, entry);
  archive_write_data(writer, plain.data(), plain.size());
  archive_entry_free(entry);
  archive_write_close(writer);
  archive_write_free(writer);
  if (used <= 13) return false;
  properties = out.substr(0, 5);
  packed = out.substr(13, used - 13);
  return true;
}

}  // namespace seven_zip_detail

// One solid block of the members, in order (so the members before the description are
// decompressed to pass them); `method` as libarchive names it ("store" writes them as
// they are).
inline std::string SevenZipArchive(const std::vector<std::pair<std::string, std::string>>& members,
                                   const char* method = nullptr) {
  std::size_t total = 0;
  for (const auto& member : members) total += member.second.size();
  std::string bytes(total + (4u << 20), '\0');
  std::size_t used = 0;
  struct archive* writer = archive_write_new();
  archive_write_set_format_7zip(writer);
  if (method != nullptr) archive_write_set_format_option(writer, "7zip", "compression", method);
  archive_write_open_memory(writer, bytes.data(), bytes.size(), &used);
  for (const auto& [name, data] : members) {
    struct archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, static_cast<la_int64_t>(data.size()));
    archive_write_header(writer, entry);
    archive_write_data(writer, data.data(), data.size());
    archive_entry_free(entry);
  }
  archive_write_close(writer);
  archive_write_free(writer);
  bytes.resize(used);
  return bytes;
}

inline std::string SevenZipHeaderBomb(std::uint64_t files) {
  using namespace seven_zip_detail;
  // The header: FilesInfo of `files` files, each named "A" (UTF-16, with its end).
  std::string names;
  names.reserve(files * 4);
  for (std::uint64_t i = 0; i < files; ++i) names.append("A\0\0\0", 4);
  const std::string plain = std::string("\x01\x05", 2) + Number(files) + '\x11' +
                            Number(1 + names.size()) + '\0' + names + std::string(2, '\0');
  std::string packed, properties;
  if (!Lzma(plain, packed, properties)) return {};
  // The encoded header that says how to unpack it, at the end of the archive.
  const std::string header =
      std::string("\x17\x06", 2) + Number(0) + Number(1) + '\x09' + Number(packed.size()) + '\0' +
      "\x07\x0b" + Number(1) + '\0' + Number(1) + "\x23\x03\x01\x01" + Number(5) + properties +
      '\x0c' + Number(plain.size()) + "\x0a\x01" + Little(Crc32(plain), 4) + std::string(2, '\0');
  const std::string start =
      Little(packed.size(), 8) + Little(header.size(), 8) + Little(Crc32(header), 4);
  return std::string("7z\xbc\xaf\x27\x1c\x00\x04", 8) + Little(Crc32(start), 4) + start + packed +
         header;
}

}  // namespace tarno::test
