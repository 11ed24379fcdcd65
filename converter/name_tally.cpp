// SPDX-License-Identifier: MIT
#include "converter/name_tally.h"

#include <cstring>

namespace tarno {
namespace {

// high: bytes 8-11 of the name in bits 0-31, its length in bits 32-39, and in bit 40
// "seen more than once"; a slot whose length bits are 0 is empty (names are never
// empty here: an empty one is kept with the length 13).
constexpr std::uint64_t kRepeated = std::uint64_t{1} << 40;
constexpr std::uint64_t kKeyMask = kRepeated - 1;

struct Key {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
};

Key Pack(std::string_view name) {
  char bytes[12] = {};
  const std::size_t length = name.size() < sizeof bytes ? name.size() : sizeof bytes;
  std::memcpy(bytes, name.data(), length);
  Key key;
  std::memcpy(&key.low, bytes, 8);
  std::uint32_t tail = 0;
  std::memcpy(&tail, bytes + 8, 4);
  const std::uint64_t stored_length = length == 0 ? 13 : length;
  key.high = tail | (stored_length << 32);
  return key;
}

std::size_t Hash(const Key& key) {
  std::uint64_t h = key.low * 0x9E3779B97F4A7C15ull ^ key.high * 0xC2B2AE3D27D4EB4Full;
  h ^= h >> 29;
  return static_cast<std::size_t>(h);
}

bool Empty(std::uint64_t high) { return (high & kKeyMask) >> 32 == 0; }

}  // namespace

NameTally::Seen NameTally::Note(std::string_view name, std::size_t most) {
  if (slots_.empty() || (size_ + 1) * 2 > slots_.size()) Grow();
  const Key key = Pack(name);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = Hash(key) & mask;; at = (at + 1) & mask) {
    Slot& slot = slots_[at];
    if (Empty(slot.high)) {
      if (size_ >= most) return Seen::kNotKept;
      slot.low = key.low;
      slot.high = key.high;
      ++size_;
      return Seen::kFirst;
    }
    if (slot.low == key.low && (slot.high & kKeyMask) == key.high) {
      if (slot.high & kRepeated) return Seen::kRepeatedBefore;
      slot.high |= kRepeated;
      return Seen::kAgain;
    }
  }
}

void NameTally::Grow() {
  std::vector<Slot> old;
  old.swap(slots_);
  slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (Empty(slot.high)) continue;
    std::size_t at = Hash(Key{slot.low, slot.high & kKeyMask}) & mask;
    while (!Empty(slots_[at].high)) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

void NameTally::Clear() {
  slots_.clear();
  size_ = 0;
}

}  // namespace tarno
