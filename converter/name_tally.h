// SPDX-License-Identifier: MIT
#pragma once
// The names of a listing's entries, for the count of names written more than once. An
// entry name is at most 12 bytes (8.3), so each is kept packed in a fixed slot of an
// open-addressing table: no allocation per entry on the per-line path. Once the table
// holds the most names it keeps, a bit filter of the kept names, small enough to stay
// in the processor's cache, tells most new names apart without a probe of the table.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tarno {

class NameTally {
 public:
  enum class Seen { kFirst, kAgain, kRepeatedBefore, kNotKept };
  // A name packed into its slot's words: 12 bytes and the length.
  struct Key {
    std::uint64_t low = 0;
    std::uint64_t high = 0;  // the last 4 bytes and the length
  };
  // Notes one occurrence of the name. kFirst: new and kept; kAgain: its second
  // occurrence; kRepeatedBefore: a third or later; kNotKept: new but the table holds
  // `most` names already.
  Seen Note(std::string_view name, std::size_t most);
  std::size_t Size() const { return size_; }
  void Clear();

 private:
  struct Slot {
    std::uint64_t low = 0;
    std::uint64_t high = 0;  // the last 4 bytes, the length and the state
  };
  void Grow();
  // Full from now on: the filter of the names kept, built once.
  void BuildFilter();
  void Mark(std::uint64_t hash);
  bool Marked(std::uint64_t hash) const;
  std::vector<Slot> slots_;
  std::vector<std::uint64_t> filter_;  // once full: a bit for each kept name's hash
  unsigned filterShift_ = 0;           // the filter's bit of a hash: its top bits
  std::size_t size_ = 0;
};

}  // namespace tarno
