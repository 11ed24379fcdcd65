// SPDX-License-Identifier: MIT
#include "converter/output_lines.h"

#include <algorithm>
#include <cstring>

#include "common/text/blanks.h"
#include "converter/source_line.h"

namespace tarno {
namespace {

// Gathers the pieces of one line within a Pascal string's 255 characters, as the
// DOS program built the line before writing it, and writes them at once.
class CappedText {
 public:
  void Put(std::string_view piece) {
    const std::size_t n = std::min(kLineTextWidth - size_, piece.size());
    piece.copy(text_ + size_, n);
    size_ += n;
  }
  std::string_view View() const { return {text_, size_}; }

 private:
  char text_[kLineTextWidth];
  std::size_t size_ = 0;
};

// A first segment completes the open entry line, or else goes on a line of its own.
void PutSegment(ConverterState& state, std::string_view segment) {
  DescriptionState& held = state.descriptionState;
  if (held.entryLineOpen) {
    state.outputListing.Write(" ");
    state.outputListing.WriteLine(segment);
    held.entryLineOpen = false;
  } else {
    WriteContinuationLine(state, segment);
  }
}

}  // namespace

SplitPieces SplitDescriptionPieces(std::string_view text) {
  const std::string_view t = TrimLeadingBlanks(text);
  if (t.size() <= kSegmentWidth) return {t, {}};
  if (t[kSegmentWidth] == ' ') {
    return {t.substr(0, kSegmentWidth), TrimLeadingBlanks(t.substr(kSegmentWidth + 1))};
  }
  // The last space within the first 45 characters; the word that runs past 45 moves
  // whole into the remainder. Without such a space the text is cut hard at 45.
  const std::size_t space = t.substr(0, kSegmentWidth).rfind(' ');
  if (space == std::string_view::npos) {
    return {t.substr(0, kSegmentWidth), TrimLeadingBlanks(t.substr(kSegmentWidth))};
  }
  return {t.substr(0, space), TrimLeadingBlanks(t.substr(space + 1))};
}

DescriptionSplit SplitDescription(std::string_view text) {
  const SplitPieces pieces = SplitDescriptionPieces(text);
  return {std::string(pieces.first), std::string(pieces.remainder), !pieces.remainder.empty()};
}

void ResetDescriptionState(DescriptionState& description) {
  description.pending = false;
  description.pendingText.Clear();
  description.entryLineOpen = false;
  description.splitDone = false;
}

void WriteContinuationLine(ConverterState& state, std::string_view segment) {
  TextFile& out = state.outputListing;
  if (state.options.commentContinuation) {
    out.Write(";");
    out.Write(state.continuationPrefix.View());
  } else {
    out.Write("!>");
  }
  out.WriteLine(segment);
}

void WriteEntryLine(ConverterState& state) {
  const ListingEntry& entry = state.entry;
  // Name, size, date and name again: each field copied as wide as it can be (its
  // storage holds that many), the next one written from where its text ends.
  constexpr std::size_t kWidest = kNameWidth + 2 + kSizeWidth + 1 + kDateWidth + 1 + kNameWidth;
  char fields[kWidest];
  char* at = fields;
  auto put = [&at](const BoundedText& text, std::size_t widest) {
    std::memcpy(at, text.Data(), widest);
    at += std::min(text.Length(), widest);
  };
  put(entry.name, kNameWidth);
  std::memcpy(at, "  ", 2);
  at += 2;
  put(entry.size, kSizeWidth);
  *at++ = ' ';
  put(entry.date, kDateWidth);
  *at++ = ' ';
  put(entry.name, kNameWidth);
  // As one Pascal string of 255 characters at most: a long path cuts the fields.
  const std::string_view path = state.cdRomPath.View().substr(0, kLineTextWidth);
  const std::string_view after = std::string_view(fields, static_cast<std::size_t>(at - fields))
                                     .substr(0, kLineTextWidth - path.size());
  state.outputListing.Write(path);
  state.outputListing.Write(after);
  state.descriptionState.entryLineOpen = true;
}

void WriteDescription(ConverterState& state, std::string_view text) {
  DescriptionState& held = state.descriptionState;
  std::string_view work = text;
  if (held.pending) {
    held.joined.assign(held.pendingText.View());
    held.joined.push_back(' ');
    held.joined.append(text);
    work = held.joined;
    held.pending = false;
  }
  if (work.size() <= kSegmentWidth) {
    // Held back until it is known whether more text follows.
    held.pendingText = work;
    held.pending = true;
    return;
  }
  // One split, as a line of the listing needs. Joined text can run past the 255
  // characters that the held text keeps; rather than drop the excess, further
  // segments go out until the rest fits.
  do {
    const SplitPieces pieces = SplitDescriptionPieces(work);
    PutSegment(state, pieces.first);
    // The entry line is closed now, so later text of this description goes on
    // continuation lines.
    held.splitDone = true;
    work = pieces.remainder;
  } while (work.size() > held.pendingText.Maximum());
  held.pendingText = work;
  held.pending = !work.empty();
}

void FlushPending(ConverterState& state) {
  DescriptionState& held = state.descriptionState;
  if (held.pending && !held.pendingText.Empty()) {
    const std::string_view text = held.pendingText.View();
    if (text.size() > kSegmentWidth) {
      // The first segment, then the whole rest on one line however long it is.
      const SplitPieces pieces = SplitDescriptionPieces(text);
      PutSegment(state, pieces.first);
      if (!pieces.remainder.empty()) WriteContinuationLine(state, pieces.remainder);
    } else if (held.splitDone || !held.entryLineOpen) {
      // Text held before any entry has no entry line to complete: it goes on a
      // continuation line, as a longer one does, never on a bare line of its own.
      WriteContinuationLine(state, text);
    } else {
      state.outputListing.Write(" ");
      state.outputListing.WriteLine(text);
      held.entryLineOpen = false;
    }
  }
  // An entry line never stays without its line end.
  if (held.entryLineOpen) state.outputListing.WriteLine("");  // "" has data; {} has none
  held.entryLineOpen = false;
  held.splitDone = false;
  held.pending = false;
  held.pendingText.Clear();
}

void WriteDirectoryLine(ConverterState& state, std::string_view path, std::string_view name,
                        std::string_view size, std::string_view date, bool description_follows) {
  const std::string field = PadName(name);
  // A size of more than 8 digits is kept whole, the line growing by what it needs.
  const std::string aligned = size.size() > kSizeWidth && size.find(',') == std::string_view::npos
                                  ? std::string(size)
                                  : AlignSize(size);
  CappedText line;
  line.Put(path);
  line.Put("\\");
  line.Put(field);
  line.Put(" ");
  line.Put(aligned);
  line.Put(" ");
  line.Put(date);
  line.Put(" ");
  line.Put(field);
  if (description_follows) {
    state.outputListing.Write(line.View());
    state.descriptionState.entryLineOpen = true;
  } else {
    state.outputListing.WriteLine(line.View());
  }
}

}  // namespace tarno
