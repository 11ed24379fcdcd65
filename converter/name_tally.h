// SPDX-License-Identifier: MIT
#pragma once
// The names of a listing's entries, for the count of names written more than once. An
// entry name is at most 12 bytes (8.3), so each is kept packed in a fixed slot of an
// open-addressing table: no allocation per entry on the per-line path.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tarno {

class NameTally {
 public:
  enum class Seen { kFirst, kAgain, kRepeatedBefore, kNotKept };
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
  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};

}  // namespace tarno
