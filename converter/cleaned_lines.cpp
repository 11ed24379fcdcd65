// SPDX-License-Identifier: MIT
#include "converter/cleaned_lines.h"

#include <utility>

#include "common/text/listing_line.h"
#include "converter/source_line.h"

namespace tarno {
namespace {

// A block: enough lines that handing one over costs nothing beside their work, few
// enough that both blocks stay in the processor's cache.
constexpr std::size_t kBlockLines = 4096;
// Room for every line of a block at its longest, with the room past each that the
// cleaning writes over and the window the plain cut reads.
constexpr std::size_t kLineRoom = kLongestListingLine + kCleaningSlack;
constexpr std::size_t kBlockText = 512 * 1024;
static_assert(kBlockText >= kLineRoom);
static_assert(kCleaningSlack >= kPlainEntryWindow);

}  // namespace

void CleanedLines::Fill(Block& block) {
  if (!block.text) {
    block.text = std::make_unique<char[]>(kBlockText + kLineRoom);
    block.lines.reserve(kBlockLines);
  }
  block.lines.clear();
  block.last = false;
  std::size_t used = 0;
  try {
    while (block.lines.size() < kBlockLines && used + kLineRoom <= kBlockText) {
      // The end of the source is where no line is left to read: NextLine says so, as
      // AtEnd would have before it.
      bool got = false;
      const std::string_view line = source_.NextLine(got);
      if (!got) {
        block.last = true;
        return;
      }
      const std::size_t length = CleanReadLineInto(line, block.text.get() + used);
      block.lines.push_back(
          Line{static_cast<std::uint32_t>(used), static_cast<std::uint32_t>(length)});
      used += length;
    }
  } catch (...) {
    // Said when the pass comes to it, after the lines read before it.
    block.error = std::current_exception();
    block.last = true;
  }
}

bool CleanedLines::MoreFromTheStart() {
  if (!started_) {
    started_ = true;
    Fill(blocks_[0]);
  }
  for (;;) {
    Block& block = blocks_[current_];
    if (next_ < block.lines.size()) {
      // The block after this one is read behind while this one is taken: from its
      // second line on, so that the line taken before it, the other block's last, stays.
      if (next_ == 1 && !block.last && !readingAhead_) {
        Block& following = blocks_[current_ ^ 1];
        behind_.HandOver([this, &following] { Fill(following); });
        readingAhead_ = true;
      }
      return true;
    }
    if (block.error) std::rethrow_exception(std::exchange(block.error, nullptr));
    if (block.last) return false;
    if (readingAhead_) {
      behind_.Wait();
      readingAhead_ = false;
    } else {
      Fill(blocks_[current_ ^ 1]);
    }
    current_ ^= 1;
    next_ = 0;
  }
}

}  // namespace tarno
