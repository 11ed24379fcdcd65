// SPDX-License-Identifier: MIT
#include "common/dos/name_index.h"

#include <algorithm>

#include "common/text/code_page_437.h"
#include "common/text/mix_bits.h"

namespace tarno {
namespace {

constexpr std::size_t kFirstBuckets = 16;

// The hash of the name with its ASCII letters upper-cased: names that DOS takes for
// the same name share it.
std::uint64_t FoldedHash(std::string_view name) {
  std::uint64_t h = 0xCBF29CE484222325ull ^ name.size();
  for (char c : name) h = (h ^ static_cast<unsigned char>(UpperAscii(c))) * 0x100000001B3ull;
  return MixBits(h);
}

// Byte order of the entry, then the record: the order the answers come in.
bool Before(const NameIndex::Name* a, const NameIndex::Name* b) {
  return a->entry != b->entry ? a->entry < b->entry : a->slot < b->slot;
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

void NameIndex::Clear() {
  names_.clear();
  std::fill(buckets_.begin(), buckets_.end(), 0);
}

void NameIndex::Link(std::size_t at) {
  Name& name = names_[at];
  std::uint32_t& head = buckets_[name.hash & (buckets_.size() - 1)];
  name.next = head;
  head = static_cast<std::uint32_t>(at + 1);
}

void NameIndex::Rehash(std::size_t buckets) {
  buckets_.assign(buckets, 0);
  for (std::size_t at = 0; at < names_.size(); ++at) Link(at);
}

std::uint32_t& NameIndex::LinkTo(std::size_t at) {
  std::uint32_t* link = &buckets_[names_[at].hash & (buckets_.size() - 1)];
  while (*link != at + 1) link = &names_[*link - 1].next;
  return *link;
}

void NameIndex::Add(std::string form, std::string entry, std::size_t slot) {
  const std::uint64_t hash = FoldedHash(form);
  names_.push_back(Name{std::move(form), std::move(entry), slot, hash, 0});
  // At most one name a bucket on average, so a chain is a step or two long; growing
  // fourfold relinks each name of a long directory read about once and a third.
  if (names_.size() > buckets_.size()) {
    Rehash(std::max(kFirstBuckets, buckets_.size() * 4));
  } else {
    Link(names_.size() - 1);
  }
}

void NameIndex::DropRepeatedEntries() {
  std::vector<Name> kept;
  kept.reserve(names_.size());
  for (std::size_t at = 0; at < names_.size(); ++at) {
    const Name& name = names_[at];
    bool repeated = false;
    for (std::uint32_t other = buckets_[name.hash & (buckets_.size() - 1)]; other != 0;
         other = names_[other - 1].next) {
      if (other - 1 < at && names_[other - 1].entry == name.entry) {
        repeated = true;
        break;
      }
    }
    if (!repeated) kept.push_back(name);
  }
  names_.swap(kept);
  Rehash(buckets_.size());
}

void NameIndex::Insert(std::string form, std::string entry, std::size_t slot) {
  if (!buckets_.empty()) {
    const std::uint64_t hash = FoldedHash(form);
    for (std::uint32_t at = buckets_[hash & (buckets_.size() - 1)]; at != 0;
         at = names_[at - 1].next) {
      const Name& name = names_[at - 1];
      if (name.hash == hash && name.entry == entry && EqualsIgnoringAsciiCase(name.form, form))
        return;
    }
  }
  Add(std::move(form), std::move(entry), slot);
}

void NameIndex::Remove(std::string_view form, std::string_view entry) {
  if (buckets_.empty()) return;
  const std::uint64_t hash = FoldedHash(form);
  for (std::uint32_t at = buckets_[hash & (buckets_.size() - 1)]; at != 0;
       at = names_[at - 1].next) {
    const Name& name = names_[at - 1];
    if (name.hash != hash || name.entry != entry || !EqualsIgnoringAsciiCase(name.form, form))
      continue;
    // Unlinked, then the last name moves into its place: no other name moves.
    const std::size_t hole = at - 1;
    LinkTo(hole) = name.next;
    const std::size_t last = names_.size() - 1;
    if (hole != last) {
      LinkTo(last) = static_cast<std::uint32_t>(hole + 1);
      names_[hole] = std::move(names_[last]);
    }
    names_.pop_back();
    return;
  }
}

void NameIndex::EqualNames(std::string_view name, std::vector<const Name*>& out) const {
  if (buckets_.empty()) return;
  const std::size_t first = out.size();
  const std::uint64_t hash = FoldedHash(name);
  for (std::uint32_t at = buckets_[hash & (buckets_.size() - 1)]; at != 0;
       at = names_[at - 1].next) {
    const Name& candidate = names_[at - 1];
    if (candidate.hash == hash && EqualsIgnoringAsciiCase(candidate.form, name))
      out.push_back(&candidate);
  }
  std::sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(), Before);
}

const NameIndex::Name* NameIndex::Find(std::string_view name) const {
  if (buckets_.empty()) return nullptr;
  const std::uint64_t hash = FoldedHash(name);
  const Name* exact = nullptr;
  const Name* first = nullptr;
  for (std::uint32_t at = buckets_[hash & (buckets_.size() - 1)]; at != 0;
       at = names_[at - 1].next) {
    const Name* candidate = &names_[at - 1];
    if (candidate->hash != hash || !EqualsIgnoringAsciiCase(candidate->form, name)) continue;
    if (first == nullptr || Before(candidate, first)) first = candidate;
    if (candidate->form == name && (exact == nullptr || Before(candidate, exact)))
      exact = candidate;
  }
  return exact != nullptr ? exact : first;
}

std::vector<const NameIndex::Name*> NameIndex::Matches(std::string_view name) const {
  std::vector<const Name*> out;
  EqualNames(name, out);
  std::stable_partition(out.begin(), out.end(),
                        [name](const Name* candidate) { return candidate->form == name; });
  return out;
}

std::vector<const NameIndex::Name*> NameIndex::PlainMatches(std::string_view pattern) const {
  // "NAME" and "NAME." are both the name NAME with an empty extension; a name that
  // holds another dot has only its own spelling.
  std::string other;
  const std::size_t dot = pattern.find('.');
  if (dot == std::string_view::npos) {
    other = std::string(pattern) + ".";
  } else if (dot + 1 == pattern.size() && dot > 0) {
    other = pattern.substr(0, dot);
  }
  std::vector<const Name*> out;
  if (!pattern.empty()) EqualNames(pattern, out);
  if (!other.empty()) EqualNames(other, out);
  return out;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  std::string_view pattern_name, pattern_extension, name_name, name_extension;
  SplitAtLastDot(pattern, pattern_name, pattern_extension);
  SplitAtLastDot(name, name_name, name_extension);
  return PartMatch(pattern_name, name_name) && PartMatch(pattern_extension, name_extension);
}

}  // namespace tarno
