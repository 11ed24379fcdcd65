// SPDX-License-Identifier: MIT
#include "common/dos/name_index.h"

#include <algorithm>

#include "common/text/code_page_437.h"

namespace tarno {
namespace {

bool Before(const NameIndex::Name& a, const NameIndex::Name& b) {
  if (a.key != b.key) return a.key < b.key;
  return a.entry != b.entry ? a.entry < b.entry : a.slot < b.slot;
}

// One part (name or extension) against its pattern part: "?" takes one character,
// or nothing once the part has run out; "*" takes the rest of the part.
bool PartMatch(std::string_view pattern, std::string_view part) {
  std::size_t j = 0;
  for (char p : pattern) {
    if (p == '*') return true;
    if (p == '?') {
      if (j < part.size()) ++j;
      continue;
    }
    if (j >= part.size() || UpperAscii(p) != UpperAscii(part[j])) return false;
    ++j;
  }
  return j == part.size();
}

void SplitAtLastDot(std::string_view text, std::string_view& name, std::string_view& extension) {
  std::size_t dot = text.rfind('.');
  if (dot == std::string_view::npos) {
    name = text;
    extension = {};
  } else {
    name = text.substr(0, dot);
    extension = text.substr(dot + 1);
  }
}

}  // namespace

std::string NameIndex::Key(std::string_view form) {
  std::string key(form);
  for (char& c : key) c = UpperAscii(c);
  return key;
}

void NameIndex::Add(std::string form, std::string entry, std::size_t slot) {
  std::string key = Key(form);
  names_.push_back(Name{std::move(key), std::move(form), std::move(entry), slot});
}

void NameIndex::Sort() { std::sort(names_.begin(), names_.end(), Before); }

void NameIndex::DropRepeatedEntries() {
  names_.erase(std::unique(names_.begin(), names_.end(),
                           [](const Name& a, const Name& b) { return a.entry == b.entry; }),
               names_.end());
}

void NameIndex::Insert(std::string form, std::string entry, std::size_t slot) {
  Name name{Key(form), std::move(form), std::move(entry), slot};
  auto at = std::lower_bound(names_.begin(), names_.end(), name, [](const Name& a, const Name& b) {
    return a.key != b.key ? a.key < b.key : a.entry < b.entry;
  });
  if (at != names_.end() && at->key == name.key && at->entry == name.entry) return;
  names_.insert(at, std::move(name));
}

void NameIndex::Remove(std::string_view form, std::string_view entry) {
  const Range range = EqualKeys(Key(form));
  for (auto it = range.first; it != range.second; ++it) {
    if (it->entry == entry) {
      names_.erase(names_.begin() + (it - names_.cbegin()));
      return;
    }
  }
}

NameIndex::Range NameIndex::EqualKeys(const std::string& key) const {
  auto first = std::lower_bound(names_.begin(), names_.end(), key,
                                [](const Name& n, const std::string& k) { return n.key < k; });
  auto last = first;
  while (last != names_.end() && last->key == key) ++last;
  return {first, last};
}

const NameIndex::Name* NameIndex::Find(std::string_view name) const {
  const Range range = EqualKeys(Key(name));
  if (range.first == range.second) return nullptr;
  for (auto it = range.first; it != range.second; ++it) {
    if (it->form == name) return &*it;
  }
  return &*range.first;
}

std::vector<const NameIndex::Name*> NameIndex::Matches(std::string_view name) const {
  std::vector<const Name*> out;
  const Range range = EqualKeys(Key(name));
  for (auto it = range.first; it != range.second; ++it) {
    if (it->form == name) out.push_back(&*it);
  }
  for (auto it = range.first; it != range.second; ++it) {
    if (it->form != name) out.push_back(&*it);
  }
  return out;
}

std::vector<const NameIndex::Name*> NameIndex::PlainMatches(std::string_view pattern) const {
  // Split at the last dot, "NAME" and "NAME." are both the name NAME with an empty
  // extension; a name that holds another dot has only its own spelling.
  std::string key = Key(pattern);
  std::string other;
  const std::size_t dot = key.find('.');
  if (dot == std::string::npos) {
    other = key + ".";
  } else if (dot + 1 == key.size() && dot > 0) {
    other = key.substr(0, dot);
  }
  std::vector<const Name*> out;
  for (const std::string* k : {&key, &other}) {
    if (k->empty()) continue;
    const Range range = EqualKeys(*k);
    for (auto it = range.first; it != range.second; ++it) out.push_back(&*it);
  }
  return out;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  std::string_view pattern_name, pattern_extension, name_name, name_extension;
  SplitAtLastDot(pattern, pattern_name, pattern_extension);
  SplitAtLastDot(name, name_name, name_extension);
  return PartMatch(pattern_name, name_name) && PartMatch(pattern_extension, name_extension);
}

}  // namespace tarno
