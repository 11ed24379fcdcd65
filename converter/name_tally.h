// SPDX-License-Identifier: MIT
#pragma once
// The names of a listing's entries, for the count of names written more than once. An
// entry name is at most 12 bytes (8.3), so each is kept packed in a fixed slot of an
// open-addressing table: no allocation per entry on the per-line path. Once the table
// holds the most names it keeps, a bit filter of the kept names, small enough to stay
// in the processor's cache, tells most new names apart without a probe of the table.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "common/system/work_behind.h"

namespace tarno {

class NameTally {
 public:
  enum class Seen { kFirst, kAgain, kRepeatedBefore, kNotKept };
  // A name packed into its slot's words: 12 bytes and the length.
  struct Key {
    std::uint64_t low = 0;
    std::uint64_t high = 0;  // the last 4 bytes and the length
  };
  static Key KeyOf(std::string_view name);
  // Notes one occurrence of the name. kFirst: new and kept; kAgain: its second
  // occurrence; kRepeatedBefore: a third or later; kNotKept: new but the table holds
  // `most` names already.
  Seen Note(const Key& key, std::size_t most);
  Seen Note(std::string_view name, std::size_t most) { return Note(KeyOf(name), most); }

  // What a run of names came to.
  struct Counts {
    std::uint64_t again = 0;  // names seen a second time
    bool notKept = false;     // a new name came after `most` were kept
  };
  // Notes the names in order, each as Note does, into `counts`. The memory the notes
  // read is asked for a few dozen names ahead, so that the processor fetches it all at
  // once rather than waiting for one name's slot after another's: the table is
  // megabytes, each name hashed to a place of its own.
  void NoteAll(const Key* keys, std::size_t count, std::size_t most, Counts& counts);
  std::size_t Size() const { return size_; }
  void Clear();

 private:
  struct Slot {
    std::uint64_t low = 0;
    std::uint64_t high = 0;  // the last 4 bytes, the length and the state
  };
  Seen Note(const Key& key, std::uint64_t hash, std::size_t most);
  void Prefetch(std::uint64_t hash) const;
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

// The names of one listing's written entries, for its count of repeated names. The
// conversion only packs each name; the names are noted a batch at a time, and once a
// listing has more than one batch, on a thread of their own while the conversion goes
// on. The order of the names, and so every count, is that of Add.
class WrittenNames {
 public:
  explicit WrittenNames(std::size_t most) : most_(most) {}
  WrittenNames(const WrittenNames&) = delete;
  WrittenNames& operator=(const WrittenNames&) = delete;
  void Add(std::string_view name) {
    batches_[filling_][batched_] = NameTally::KeyOf(name);
    if (++batched_ == kBatch) HandOver();
  }
  // Notes every name added since the last Take or Clear and returns what they came to.
  NameTally::Counts Take();
  // A new listing: no names.
  void Clear();

 private:
  static constexpr std::size_t kBatch = 16384;
  void HandOver();
  std::size_t most_;
  // The thread's while a batch is handed over, in cache lines of their own: it writes
  // them for every name while the caller writes batched_.
  struct alignas(64) Noted {
    NameTally tally;
    NameTally::Counts counts;
  };
  Noted noted_;
  std::unique_ptr<NameTally::Key[]> batches_[2] = {std::make_unique<NameTally::Key[]>(kBatch),
                                                   std::make_unique<NameTally::Key[]>(kBatch)};
  int filling_ = 0;
  std::size_t batched_ = 0;
  WorkBehind behind_;
};

}  // namespace tarno
