// SPDX-License-Identifier: MIT
#pragma once
// The lines of a source listing as the conversion pass takes them, each cleaned. They
// are read and cleaned a block at a time; once a listing is longer than one block, the
// next block is read and cleaned on a thread of its own while the pass works through
// the one before, so the reading and the cleaning cost the pass no time. A short
// listing is read in line, with no thread.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string_view>
#include <vector>

#include "common/dos/text_file.h"
#include "common/system/work_behind.h"

namespace tarno {

class CleanedLines {
 public:
  // Reads `source` from where it is; nothing else reads it until this is gone.
  explicit CleanedLines(TextFile& source) : source_(source) {}
  CleanedLines(const CleanedLines&) = delete;
  CleanedLines& operator=(const CleanedLines&) = delete;

  // Whether a line is left, read if need be. A read that failed is thrown here, once
  // every line before it has been taken.
  bool More() {
    // Most calls: a line of the block in hand, its reading ahead already under way.
    const Block& block = blocks_[current_];
    if (next_ > 1 && next_ < block.lines.size()) return true;
    return MoreFromTheStart();
  }
  // The next line, cleaned (CleanReadLine); More() must have said there is one. Its
  // text stays until More() is called after the next Take, and kPlainEntryWindow bytes
  // from its start may be read whatever its length.
  std::string_view Take() {
    const Line line = blocks_[current_].lines[next_++];
    return {blocks_[current_].text.get() + line.offset, line.length};
  }

 private:
  struct Line {
    std::uint32_t offset;
    std::uint32_t length;
  };
  // A cache line of its own: the thread filling one block writes into it for every
  // line while the pass reads the other's.
  struct alignas(64) Block {
    std::unique_ptr<char[]> text;
    std::vector<Line> lines;
    bool last = false;  // the source has nothing after this block
    std::exception_ptr error;
  };
  void Fill(Block& block);
  bool MoreFromTheStart();
  TextFile& source_;
  Block blocks_[2];
  int current_ = 0;
  std::size_t next_ = 0;
  bool started_ = false;  // the first block has been read
  bool readingAhead_ = false;
  // Last, so that it is gone, the reading ahead waited for, before the blocks are.
  WorkBehind behind_;
};

}  // namespace tarno
