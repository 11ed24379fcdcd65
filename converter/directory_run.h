// SPDX-License-Identifier: MIT
#pragma once
// The DOS directory run: every ordinary file of a real directory becomes one line of
// the output listing, with the size and date the directory itself gives.

#include <cstdint>
#include <string>
#include <string_view>

#include "converter/converter_state.h"

namespace tarno {

// A name the DOS program could have listed: 1 to 8 characters, optionally a dot and 1
// to 3 more, no blank, one dot at most.
bool IsDosFileName(std::string_view name);
// One run: the two prompts, the header, the listing of the directory, "More DIR Files?".
void ListDirectory(Converter& converter);
// Writes one line for every ordinary file of cdRomPath (pattern sourceListingName),
// showing each on row 19. Files of 0 bytes and files that cannot be opened are left out;
// a name that is not a DOS name is left out with a line for standard error. With /Z an
// archive's description follows its line, and the run's report line goes out.
void ListDirectoryEntries(Converter& converter);

}  // namespace tarno
