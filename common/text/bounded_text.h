// SPDX-License-Identifier: MIT
#pragma once
// A length-counted single-byte text with a declared maximum, as the DOS programs'
// Pascal strings were: assigning or appending more keeps the first characters.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tarno {

class BoundedText {
 public:
  static constexpr std::size_t kLargest = 255;

  BoundedText() : BoundedText(kLargest) {}
  explicit BoundedText(std::size_t maximum);
  BoundedText(std::size_t maximum, std::string_view text);

  BoundedText& operator=(std::string_view text) {
    Assign(text);
    return *this;
  }
  // A copy into the text's own storage: no allocation ever. As memmove, since the text
  // may be given a part of itself.
  void Assign(std::string_view text) {
    length_ = static_cast<std::uint8_t>(text.size() < maximum_ ? text.size() : maximum_);
    if (length_ != 0) std::memmove(text_, text.data(), length_);
  }
  void Append(std::string_view text) {
    const std::size_t room = static_cast<std::size_t>(maximum_ - length_);
    const std::size_t n = text.size() < room ? text.size() : room;
    if (n != 0) std::memmove(text_ + length_, text.data(), n);
    length_ = static_cast<std::uint8_t>(length_ + n);
  }
  void Append(char c) {
    if (length_ < maximum_) text_[length_++] = c;
  }
  void Clear() { length_ = 0; }
  // For stores of fixed sizes on a per-line path: the caller writes the characters into
  // the storage (kLargest of them at most), then sets the length (cut to the maximum).
  char* Storage() { return text_; }
  void SetLength(std::size_t length) {
    length_ = static_cast<std::uint8_t>(length < maximum_ ? length : maximum_);
  }

  std::string_view View() const { return {text_, length_}; }
  // The storage, which always holds kLargest characters (those past Length() are left
  // from earlier texts, or zero): a copy of a short text may take a fixed number whole.
  const char* Data() const { return text_; }
  std::string Str() const { return std::string(View()); }
  operator std::string_view() const { return View(); }  // NOLINT: reads like a string
  std::size_t Length() const { return length_; }
  std::size_t Maximum() const { return maximum_; }
  bool Empty() const { return length_ == 0; }
  // 0-based character access; the caller keeps i below Length().
  char operator[](std::size_t i) const { return text_[i]; }

  friend bool operator==(const BoundedText& a, std::string_view b) { return a.View() == b; }

 private:
  // The length byte and the characters, as a Pascal string keeps them.
  std::uint8_t length_ = 0;
  std::uint8_t maximum_;
  char text_[kLargest] = {};
};

// A fixed-width field: the first `width` characters of text, filled with spaces to width.
std::string FixedField(std::string_view text, std::size_t width);
// Spaces before the text up to width; a longer text is returned whole.
std::string RightAligned(std::string_view text, std::size_t width);

}  // namespace tarno
