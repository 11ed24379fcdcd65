// SPDX-License-Identifier: MIT
#include "converter/fatal_io_error.h"

#include "common/console/colours.h"
#include "common/system/dos_error.h"

namespace tarno {

const char* FatalIoMessage(int code) {
  switch (code) {
    case dos_error::kFileNotFound: return "File(s) NOT Found!  Halting Program...";
    case dos_error::kPathNotFound: return "DOS Path NOT Found!  Halting Program...";
    case dos_error::kAccessDenied: return "File Access Denied!  Halting Program...";
    case dos_error::kInvalidHandle: return "Invalid File Handle!  Halting Program...";
    // The DOS program also kept "No Output File Mask specified!" for 100, which no DOS
    // open returned and no check raises. Here an open that meets an I/O error (a bad
    // disc) gives 100, and that text would then be wrong: 100 has no message.
    default: return "";
  }
}

void FatalIoError(Converter& converter) {
  ConverterState& state = converter.state;
  Console& console = converter.console;
  console.TextColor(kLightGrey);
  console.ClrScr();
  const char* message = FatalIoMessage(state.ioErrorCode);
  if (*message != '\0') console.WriteLine(message);
  RestoreCursor(console, state.displayKind);
  // Closing ignores files that are not open and every error of the close.
  state.headerTemplate.Close();
  state.outputListing.Close();
  state.sourceListing.Close();
  throw ProgramHalt{state.ioErrorCode, {}};
}

void CheckOpen(Converter& converter, int code) {
  if (code == 0) return;
  converter.state.ioErrorCode = static_cast<std::int16_t>(code);
  FatalIoError(converter);
}

}  // namespace tarno
