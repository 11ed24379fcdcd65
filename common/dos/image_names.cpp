// SPDX-License-Identifier: MIT
#include "common/dos/image_names.h"

#include <cstring>

#include "common/dos/host_names.h"
#include "common/text/code_page_437.h"

namespace tarno {
namespace {

constexpr std::size_t kNameLengthAt = 32;
constexpr std::size_t kNameAt = 33;
// A Rock Ridge name is at most 255 bytes; longer pieces mean a damaged record.
constexpr std::size_t kLongestName = 255;

constexpr unsigned char kNameContinues = 1;
constexpr unsigned char kNameCurrent = 2;
constexpr unsigned char kNameParent = 4;

// Assembled byte by byte, so the field may lie at any alignment and the host's byte order does not
// matter. Each byte is widened before its shift, which keeps a top byte of 0x80 or more out of
// signed arithmetic.
std::uint32_t Le32(const unsigned char* at) {
  return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
         (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

// Does no bounds check: the caller must already know that at + 1 lies within the area.
bool Entry(std::span<const unsigned char> area, std::size_t at, const char* signature) {
  return area[at] == static_cast<unsigned char>(signature[0]) &&
         area[at + 1] == static_cast<unsigned char>(signature[1]);
}

// A name no look-up can give: a separator or a NUL in it, or the directory itself or
// its parent.
bool Unusable(std::string_view name) {
  // The explicit length 3 makes the NUL part of the set; without it the literal would end there.
  return name.empty() || name == "." || name == ".." ||
         name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos;
}

}  // namespace

std::span<const unsigned char> SystemUseArea(const unsigned char* record, std::size_t length,
                                             std::size_t skip) {
  // Also guards the read of the length byte at offset 32.
  if (length <= kNameAt) return {};
  const std::size_t name_length = record[kNameLengthAt];
  // The name is padded to an even offset.
  std::size_t from = kNameAt + name_length + (name_length % 2 == 0 ? 1 : 0) + skip;
  // A name of 12 bytes ends at 45, so the pad byte moves the area to 46; one of 11 bytes ends at
  // 44 and has no pad.
  if (from >= length) return {};
  return {record + from, length - from};
}

bool FindSuspIndicator(std::span<const unsigned char> area, std::size_t& skip) {
  if (area.size() < 7 || !Entry(area, 0, "SP") || area[2] < 7 || area[4] != 0xBE || area[5] != 0xEF)
    return false;
  skip = area[6];
  return true;
}

void RockRidgeName::Read(std::span<const unsigned char> area) {
  // Name pieces carry over from one call to the next, so areas must be read in chain order; the
  // link is reset so that an area without a CE entry ends the chain.
  next_ = {};
  for (std::size_t at = 0; !done_ && at + 4 <= area.size();) {
    const std::size_t length = area[at + 2];
    // The minimum of 4 also guarantees that the loop advances: a length of 0 would never leave
    // this entry.
    if (length < 4 || at + length > area.size()) break;  // a damaged entry ends the area
    if (Entry(area, at, "ST")) break;
    if (Entry(area, at, "NM") && length >= 5) {
      const unsigned char flags = area[at + 4];
      named_ = true;
      if ((flags & (kNameCurrent | kNameParent)) != 0) special_ = true;
      bytes_.append(reinterpret_cast<const char*>(area.data() + at + 5), length - 5);
      if (bytes_.size() > kLongestName) special_ = true;
      if ((flags & kNameContinues) == 0) done_ = true;
    } else if (Entry(area, at, "CE") && length >= 28) {
      // Each number is stored twice, little-endian then big-endian, hence steps of 8 and the
      // minimum length of 28. The loop goes on after a CE entry, so name pieces behind it in this
      // area are still appended before those of the next.
      next_.lsn = Le32(area.data() + at + 4);
      next_.offset = Le32(area.data() + at + 12);
      next_.length = Le32(area.data() + at + 20);
    }
    at += length;
  }
  if (done_) next_ = {};  // nothing more of the name to read
}

std::string RockRidgeName::Name() const {
  if (!named_ || special_ || Unusable(bytes_)) return {};
  return HostNameToCp437(bytes_);
}

bool IsJolietDescriptor(const unsigned char* sector) {
  // The sector must hold at least 91 bytes, as the escape sequence is read at 88 to 90.
  if (sector[0] != 2 || std::memcmp(sector + 1, "CD001", 5) != 0) return false;
  const unsigned char* escape = sector + 88;
  return escape[0] == 0x25 && escape[1] == 0x2F &&
         (escape[2] == 0x40 || escape[2] == 0x43 || escape[2] == 0x45);
}

std::string JolietName(std::string_view identifier) {
  std::string utf8;
  // An odd last byte is ignored.
  for (std::size_t at = 0; at + 1 < identifier.size(); at += 2) {
    char32_t unit = (static_cast<unsigned char>(identifier[at]) << 8) |
                    static_cast<unsigned char>(identifier[at + 1]);
    if (unit == ';') break;  // the version
    // A pair of surrogates (UTF-16) is one character; a lone one stands for none the
    // code page has.
    if (unit >= 0xD800 && unit <= 0xDBFF && at + 3 < identifier.size()) {
      const char32_t low = (static_cast<unsigned char>(identifier[at + 2]) << 8) |
                           static_cast<unsigned char>(identifier[at + 3]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        at += 2;
      }
    }
    if (unit >= 0xD800 && unit <= 0xDFFF) unit = '_';
    AppendUtf8(utf8, unit);
  }
  // Done before the check below, so "." becomes empty and ".." becomes ".", both still refused.
  if (!utf8.empty() && utf8.back() == '.') utf8.pop_back();
  if (Unusable(utf8)) return {};
  return HostNameToCp437(utf8);
}

std::string UsualIsoName(std::string_view name, bool directory) {
  auto part = [](std::string_view text, std::size_t most) {
    std::string out;
    for (char c : text.substr(0, most)) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      const bool kept = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
      out.push_back(kept ? c : '_');
    }
    return out;
  };
  // A directory's dot is an ordinary character, so "my.dir" gives "MY_DIR"; a file splits at its
  // last dot, so "a.b.html" gives "A_B.HTM".
  const std::size_t dot = directory ? std::string_view::npos : name.rfind('.');
  if (dot == std::string_view::npos) return part(name, 8);
  std::string out = part(name.substr(0, dot), 8);
  const std::string extension = part(name.substr(dot + 1), 3);
  if (!extension.empty()) out += "." + extension;
  return out;
}

}  // namespace tarno
