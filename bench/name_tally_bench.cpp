// SPDX-License-Identifier: MIT
// The count of repeated names alone, in one process: the names of a listing of
// 1,400,000 entries noted as the batch notes them (at most 250,000 kept), numbered in
// order (F0000000.ZIP, F0000001.ZIP, ...) against the same names scrambled, alternating
// rounds, the best of each. Target: numbered within 1.15 times scrambled.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "converter/listing_report.h"
#include "converter/name_tally.h"

namespace {

constexpr long kEntries = 1400000;

std::vector<std::string> Names(bool scrambled) {
  std::vector<std::string> names;
  names.reserve(kEntries);
  for (long i = 0; i < kEntries; ++i) {
    const long number = scrambled ? (i * 7368787 + 1234567) % 10000000 : i;
    char name[16];
    std::snprintf(name, sizeof name, "F%07ld.ZIP", number);
    names.emplace_back(name);
  }
  return names;
}

// The seconds of one listing's notes, and how many came back as repeated.
double NoteAll(const std::vector<std::string>& names, long& repeated) {
  tarno::NameTally tally;
  repeated = 0;
  return tarno::bench::Seconds([&] {
    for (const std::string& name : names) {
      if (tally.Note(name, tarno::kMostNamesTracked) == tarno::NameTally::Seen::kAgain) ++repeated;
    }
  });
}

}  // namespace

int main() {
  const std::vector<std::string> numbered = Names(false);
  const std::vector<std::string> scrambled = Names(true);
  double in_order = 1e30, mixed = 1e30;
  long repeated = 0;
  for (int round = 0; round < 7; ++round) {
    in_order = std::min(in_order, NoteAll(numbered, repeated));
    mixed = std::min(mixed, NoteAll(scrambled, repeated));
  }
  const double ratio = in_order / mixed;
  std::printf("name tally, %ld names (%zu kept at most), best of 7\n", kEntries,
              tarno::kMostNamesTracked);
  std::printf("  numbered in order       %8.1f ms\n", in_order * 1000);
  std::printf("  scrambled               %8.1f ms\n", mixed * 1000);
  tarno::bench::Verdict("numbered / scrambled", ratio, "at most", 1.15);
  return 0;
}
