// SPDX-License-Identifier: MIT
#pragma once
// One conversion pass of a listing file on a converter of its own, for the tests over
// the real listings of the shared data.

#include <string>

#include "common/testing/fake_clock.h"
#include "common/testing/scripted_keys.h"
#include "converter/conversion_pass.h"
#include "converter/converter_program.h"
#include "converter/listing_header.h"

namespace tarno::test {

// The real listings; a test that needs them skips when they are absent.
inline const std::string kSharedListings = std::string(TARNO_SHARED_DATA) + "/listings";

// A converter of its own from the start values; a test sets the CD-ROM path and the
// options in `state` and converts.
struct ListingPass {
  ListingPass() : console(backend, keys, clock), converter(console) { SetStartValues(state); }
  ListingPass(const ListingPass&) = delete;
  ListingPass& operator=(const ListingPass&) = delete;

  // Converts `source` into `output`, the heading first when `header`. True when the
  // source opened and the output was created and closed; without them nothing is
  // converted.
  bool Convert(const std::string& source, const std::string& output, bool header = false) {
    if (state.sourceListing.OpenRead(source) != 0) return false;
    if (state.outputListing.Create(output) != 0) {
      state.sourceListing.Close();
      return false;
    }
    if (header) WriteListingHeader(converter);
    ConvertListing(converter);
    state.sourceListing.Close();
    return state.outputListing.Close() == 0;
  }

  ConsoleBackend backend;
  ScriptedKeyboard keys;
  FakeClock clock;
  Console console;
  Converter converter;
  ConverterState& state = converter.state;
};

}  // namespace tarno::test
