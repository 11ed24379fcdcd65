// SPDX-License-Identifier: MIT
#pragma once
// One directory's names, sorted by their case-folded code page 437 form, so that a
// look-up ignoring case is a binary search instead of a read of the whole directory;
// and the DOS patterns that search such names (wildcards, plain names).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarno {

class NameIndex {
 public:
  struct Name {
    std::string key;       // the code page 437 form, ASCII letters upper-cased
    std::string form;      // the code page 437 form
    std::string entry;     // the back-end's own name of the entry
    std::size_t slot = 0;  // the back-end's record of the entry
  };

  void Clear() { names_.clear(); }
  std::size_t Size() const { return names_.size(); }
  // Adds a name without keeping the order; Sort() once after the last one.
  void Add(std::string form, std::string entry, std::size_t slot = 0);
  void Sort();
  // After Sort(): of names with the same entry only the first added stays.
  void DropRepeatedEntries();
  const std::vector<Name>& Names() const { return names_; }
  // Adds a name in order, unless the entry is there already.
  void Insert(std::string form, std::string entry, std::size_t slot = 0);
  void Remove(std::string_view form, std::string_view entry);

  // The entry the name denotes: an exact match of the form first, else the first
  // entry in byte order that equals it ignoring ASCII case; null when none does.
  const Name* Find(std::string_view name) const;
  // Every entry equal to the name ignoring case: exact matches, then the others, each
  // group in byte order of the entry.
  std::vector<const Name*> Matches(std::string_view name) const;
  // The entries a DOS pattern without wildcards matches: equal ignoring case, where a
  // single trailing dot counts for nothing (the extension is then empty either way).
  std::vector<const Name*> PlainMatches(std::string_view pattern) const;

  static std::string Key(std::string_view form);

 private:
  using Range = std::pair<std::vector<Name>::const_iterator, std::vector<Name>::const_iterator>;
  Range EqualKeys(const std::string& key) const;
  std::vector<Name> names_;
};

// True when a name matches a DOS wildcard pattern (`?`, `*`, split at the last dot).
bool WildcardMatch(std::string_view pattern, std::string_view name);
// True when a DOS pattern holds no wildcard.
inline bool IsPlainName(std::string_view pattern) {
  return pattern.find_first_of("*?") == std::string_view::npos;
}

}  // namespace tarno
