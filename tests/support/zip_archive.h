// SPDX-License-Identifier: MIT
#pragma once
// ZIP archives made in memory at test time, byte for byte as PKZIP lays them out
// (local headers, central directory, end record), so a test controls every field: a
// member stored as it is, one marked encrypted, a deflate stream of zeros that inflates
// to any size (a bomb) and headers that state another size than the data gives.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarno::test {

inline std::uint32_t Crc32(std::string_view bytes) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

struct ZipMember {
  std::string name;
  std::string data;          // the bytes as they stand in the archive
  std::uint16_t method = 0;  // 0 stored, 8 deflated
  std::uint32_t crc = 0;     // of the unpacked bytes
  std::uint32_t size = 0;    // the unpacked size the headers state
  bool encrypted = false;    // general purpose flag bit 0 (PKWARE encryption)
};

inline ZipMember StoredMember(std::string name, std::string_view data) {
  ZipMember member{std::move(name), std::string(data)};
  member.crc = Crc32(member.data);
  member.size = static_cast<std::uint32_t>(member.data.size());
  return member;
}

// A member marked encrypted: twelve bytes of encryption header before the data, which
// no reader gets at without the password.
inline ZipMember EncryptedMember(std::string name, std::string_view data) {
  ZipMember member = StoredMember(std::move(name), data);
  member.data.insert(0, "\x5a\x17\x93\x21\x08\xc4\x6e\x3b\x99\x02\xd1\x7f", 12);
  member.encrypted = true;
  return member;
}

// A deflate stream (one block of fixed Huffman codes) of `unpacked` zero bytes: a
// literal zero, then matches of 258 bytes at distance 1, about 1,000 to 1. The headers
// state `stated` bytes (the true size when 0). The CRC is of nothing: a reader that
// stops where it should never gets to check it.
inline ZipMember DeflatedZeros(std::string name, std::uint64_t unpacked, std::uint32_t stated = 0) {
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  auto put = [&](std::uint32_t value, int width) {  // LSB first, as deflate packs bits
    bits |= value << count;
    count += width;
    while (count >= 8) {
      out.push_back(static_cast<char>(bits & 0xFF));
      bits >>= 8;
      count -= 8;
    }
  };
  // Huffman codes go most significant bit first: reverse them into the stream.
  auto code = [&](std::uint32_t value, int width) {
    std::uint32_t reversed = 0;
    for (int i = 0; i < width; ++i) reversed |= ((value >> i) & 1u) << (width - 1 - i);
    put(reversed, width);
  };
  put(1, 1);      // the final block
  put(1, 2);      // fixed Huffman codes
  code(0x30, 8);  // literal 0
  std::uint64_t left = unpacked - 1;
  for (; left >= 258; left -= 258) {
    code(0xC5, 8);  // length 258 (symbol 285)
    code(0, 5);     // distance 1
  }
  for (; left > 0; --left) code(0x30, 8);
  code(0, 7);  // end of block (symbol 256)
  if (count > 0) out.push_back(static_cast<char>(bits & 0xFF));
  ZipMember member{std::move(name), std::move(out), 8};
  member.size = stated != 0 ? stated : static_cast<std::uint32_t>(unpacked);
  return member;
}

// The archive; `stub` stands before it (a self-extractor's program), with every offset
// counted from the start of the file as zip -A leaves them.
inline std::string ZipBytes(const std::vector<ZipMember>& members, std::string_view stub = {}) {
  std::string archive(stub);
  std::string directory;
  auto u16 = [](std::string& s, std::uint32_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  auto u32 = [&](std::string& s, std::uint32_t v) {
    u16(s, v & 0xFFFF);
    u16(s, v >> 16);
  };
  constexpr std::uint32_t kTime = (12u << 11);                            // 12:00:00
  constexpr std::uint32_t kDate = ((1995u - 1980u) << 9) | (3 << 5) | 7;  // 1995-03-07
  for (const ZipMember& m : members) {
    const auto offset = static_cast<std::uint32_t>(archive.size());
    const std::uint32_t flags = m.encrypted ? 1 : 0;
    auto common = [&](std::string& s) {
      u16(s, 20);  // version needed
      u16(s, flags);
      u16(s, m.method);
      u16(s, kTime);
      u16(s, kDate);
      u32(s, m.crc);
      u32(s, static_cast<std::uint32_t>(m.data.size()));
      u32(s, m.size);
      u16(s, static_cast<std::uint32_t>(m.name.size()));
      u16(s, 0);  // extra field
    };
    u32(archive, 0x04034b50);
    common(archive);
    archive += m.name;
    archive += m.data;

    u32(directory, 0x02014b50);
    u16(directory, 20);  // made by: MS-DOS
    common(directory);
    u16(directory, 0);     // comment
    u16(directory, 0);     // disk
    u16(directory, 0);     // internal attributes
    u32(directory, 0x20);  // external: the archive bit
    u32(directory, offset);
    directory += m.name;
  }
  const auto directory_at = static_cast<std::uint32_t>(archive.size());
  archive += directory;
  u32(archive, 0x06054b50);
  u16(archive, 0);
  u16(archive, 0);
  u16(archive, static_cast<std::uint32_t>(members.size()));
  u16(archive, static_cast<std::uint32_t>(members.size()));
  u32(archive, static_cast<std::uint32_t>(directory.size()));
  u32(archive, directory_at);
  u16(archive, 0);
  return archive;
}

}  // namespace tarno::test
