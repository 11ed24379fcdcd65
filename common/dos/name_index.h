// SPDX-License-Identifier: MIT
#pragma once
// One directory's names, hashed by their case-folded code page 437 form, so that a
// look-up ignoring case costs the same in a directory of ten files as in one of a
// hundred thousand, and so do the insert and the remove that keep the index true
// while files come and go; and the DOS patterns that search such names (wildcards,
// plain names).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarno {

class NameIndex {
 public:
  struct Name {
    std::string form;        // the code page 437 form
    std::string entry;       // the back-end's own name of the entry
    std::size_t slot = 0;    // the back-end's record of the entry
    std::uint64_t hash = 0;  // of the form with its ASCII letters upper-cased
    std::uint32_t next = 0;  // the next name of the same bucket, plus one (0: none)
  };

  void Clear();
  std::size_t Size() const { return names_.size(); }
  // Adds a name without asking whether its entry is there already (a directory read
  // gives each entry once).
  void Add(std::string form, std::string entry, std::size_t slot = 0);
  // Of names with the same entry only the first added stays.
  void DropRepeatedEntries();
  // Every name, in no particular order.
  const std::vector<Name>& Names() const { return names_; }
  // Adds a name, unless the entry is there already.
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

 private:
  // The names equal to `name` ignoring case, in byte order of the entry (then slot).
  void EqualNames(std::string_view name, std::vector<const Name*>& out) const;
  void Link(std::size_t at);
  void Rehash(std::size_t buckets);
  std::uint32_t& LinkTo(std::size_t at);

  std::vector<Name> names_;
  std::vector<std::uint32_t> buckets_;  // the first name of each bucket, plus one
};

// True when a name matches a DOS wildcard pattern (`?`, `*`, split at the last dot).
bool WildcardMatch(std::string_view pattern, std::string_view name);
// True when a DOS pattern holds no wildcard.
inline bool IsPlainName(std::string_view pattern) {
  return pattern.find_first_of("*?") == std::string_view::npos;
}

}  // namespace tarno
