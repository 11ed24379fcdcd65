// SPDX-License-Identifier: MIT
#include "converter/name_tally.h"

#include <bit>
#include <cstring>

#include "common/text/mix_bits.h"

namespace tarno {
namespace {

// high: bytes 8-11 of the name in bits 0-31, its length in bits 32-39, and in bit 40
// "seen more than once"; a slot whose length bits are 0 is empty (names are never
// empty here: an empty one is kept with the length 13).
constexpr std::uint64_t kRepeated = std::uint64_t{1} << 40;
constexpr std::uint64_t kKeyMask = kRepeated - 1;

using Key = NameTally::Key;

// Every byte of the name reaches every bit, the low ones that pick the slot and the
// high ones that pick the filter's bit: names numbered in order spread as evenly as
// any others.
std::uint64_t Hash(std::uint64_t low, std::uint64_t high) { return MixBits(low ^ MixBits(high)); }

// The bytes go into the words by shifts, in registers: through a buffer in memory, the
// loads of whole words would wait for the stores of the bytes.
Key Pack(std::string_view name) {
  const std::size_t length = name.size() < 12 ? name.size() : 12;
  auto byte = [&name](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(name[i])}; };
  std::uint64_t low = 0;
  for (std::size_t i = 0; i < length && i < 8; ++i) low |= byte(i) << (8 * i);
  std::uint64_t tail = 0;
  for (std::size_t i = 8; i < length; ++i) tail |= byte(i) << (8 * (i - 8));
  const std::uint64_t stored_length = length == 0 ? 13 : length;
  return Key{.low = low, .high = tail | (stored_length << 32)};
}

// The filter, once the table is full: for each kept name three bits of one 64-bit word,
// 4 bits of filter for each slot of the table. With the table at most half full that is
// 8 bits or more a name, and about one new name in 30 finds its three bits set and
// probes the table (which waits on memory). The filter is then 256 KiB at most: it
// stays in the processor's own cache however busy the machine, where a filter of one
// bit a name, as sparse, would be four times the size and wait on the shared cache.
constexpr std::size_t kFilterBitsPerSlot = 4;

// The three bits of a name's word: from hash bits that pick neither its slot (the
// lowest) nor its word (the highest).
std::uint64_t FilterBits(std::uint64_t hash) {
  return std::uint64_t{1} << (hash >> 24 & 63) | std::uint64_t{1} << (hash >> 30 & 63) |
         std::uint64_t{1} << (hash >> 36 & 63);
}

bool Empty(std::uint64_t high) { return (high & kKeyMask) >> 32 == 0; }

}  // namespace

void NameTally::Mark(std::uint64_t hash) { filter_[hash >> filterShift_] |= FilterBits(hash); }

bool NameTally::Marked(std::uint64_t hash) const {
  const std::uint64_t bits = FilterBits(hash);
  return (filter_[hash >> filterShift_] & bits) == bits;
}

void NameTally::BuildFilter() {
  const std::size_t words = slots_.size() * kFilterBitsPerSlot / 64;  // a power of two
  filter_.assign(words, 0);
  filterShift_ = 64 - static_cast<unsigned>(std::countr_zero(words));
  for (const Slot& kept : slots_) {
    if (!Empty(kept.high)) Mark(Hash(kept.low, kept.high & kKeyMask));
  }
}

// The name is packed here, where its key can stay in registers: made by another
// function, the key reached this one through memory, as two stores that the one wide
// load of both words could not take straight from the store buffer, and every name
// waited for them.
NameTally::Seen NameTally::Note(std::string_view name, std::size_t most) {
  const Key key = Pack(name);
  const std::uint64_t hash = Hash(key.low, key.high);
  const bool full = size_ >= most;
  // A name the filter has no bit for is in no slot: it is new, and not kept.
  if (full && !filter_.empty() && !Marked(hash)) return Seen::kNotKept;
  if (slots_.empty() || (!full && (size_ + 1) * 2 > slots_.size())) Grow();
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    Slot& slot = slots_[at];
    if (Empty(slot.high)) {
      if (full) {
        if (filter_.empty()) BuildFilter();
        return Seen::kNotKept;
      }
      slot.low = key.low;
      slot.high = key.high;
      ++size_;
      // A limit raised after the filter was built: the filter still covers every name.
      if (!filter_.empty()) Mark(hash);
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
    std::size_t at = Hash(slot.low, slot.high & kKeyMask) & mask;
    while (!Empty(slots_[at].high)) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

void NameTally::Clear() {
  slots_.clear();
  filter_.clear();
  size_ = 0;
}

}  // namespace tarno
