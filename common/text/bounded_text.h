// SPDX-License-Identifier: MIT
#pragma once
// A length-counted single-byte text with a declared maximum, as the DOS programs'
// Pascal strings were: assigning or appending more keeps the first characters.

#include <cstddef>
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
  // Into the storage reserved for the maximum when the text was made.
  void Assign(std::string_view text) {
    text_.assign(text.data(), text.size() < maximum_ ? text.size() : maximum_);
  }
  void Append(std::string_view text);
  void Append(char c);
  void Clear() { text_.clear(); }

  std::string_view View() const { return text_; }
  const std::string& Str() const { return text_; }
  operator std::string_view() const { return text_; }  // NOLINT: reads like a string
  std::size_t Length() const { return text_.size(); }
  std::size_t Maximum() const { return maximum_; }
  bool Empty() const { return text_.empty(); }
  // 0-based character access; the caller keeps i below Length().
  char operator[](std::size_t i) const { return text_[i]; }

  friend bool operator==(const BoundedText& a, std::string_view b) { return a.text_ == b; }

 private:
  std::string text_;
  std::size_t maximum_;
};

// A fixed-width field: the first `width` characters of text, filled with spaces to width.
std::string FixedField(std::string_view text, std::size_t width);
// Spaces before the text up to width; a longer text is returned whole.
std::string RightAligned(std::string_view text, std::size_t width);

}  // namespace tarno
