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

// Bits of the filter for each slot of the table: with the table at most half full,
// 32 bits or more for each kept name, so about one new name in 32 finds its bit set and
// probes the table (which waits on memory). The filter is then a megabyte at most,
// small enough to stay in the processor's cache.
constexpr std::size_t kFilterBitsPerSlot = 16;

bool Empty(std::uint64_t high) { return (high & kKeyMask) >> 32 == 0; }

}  // namespace

void NameTally::Mark(std::uint64_t hash) {
  const std::uint64_t bit = hash >> filterShift_;
  filter_[bit >> 6] |= std::uint64_t{1} << (bit & 63);
}

bool NameTally::Marked(std::uint64_t hash) const {
  const std::uint64_t bit = hash >> filterShift_;
  return (filter_[bit >> 6] >> (bit & 63) & 1) != 0;
}

void NameTally::BuildFilter() {
  const std::size_t bits = slots_.size() * kFilterBitsPerSlot;  // a power of two
  filter_.assign(bits / 64, 0);
  filterShift_ = 64 - static_cast<unsigned>(std::countr_zero(bits));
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
