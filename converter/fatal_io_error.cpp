#include "converter/fatal_io_error.h"

#include "common/dos_error.h"

namespace tarno {

const char* FatalIoMessage(int code) {
  switch (code) {
    case dos_error::kFileNotFound: return "File(s) NOT Found!  Halting Program...";
    case dos_error::kPathNotFound: return "DOS Path NOT Found!  Halting Program...";
    case dos_error::kAccessDenied: return "File Access Denied!  Halting Program...";
    case dos_error::kInvalidHandle: return "Invalid File Handle!  Halting Program...";
    // No open returns 100; the DOS program kept the text for a batch check.
    case dos_error::kDiskRead: return "No Output File Mask specified!  Halting Program...";
    default: return "";
  }
}

void FatalIoError(Converter& converter) {
  ConverterState& state = converter.state;
  Console& console = converter.console;
  console.TextColor(7);
  console.ClrScr();
  const char* message = FatalIoMessage(state.ioErrorCode);
  if (*message != '\0') console.WriteLine(message);
  RestoreCursor(console, state.displayKind);
  // Closing ignores files that are not open and every error of the close.
  state.headerTemplate.Close();
  state.outputListing.Close();
  state.sourceListing.Close();
  throw ConverterHalt{state.ioErrorCode};
}

void CheckOpen(Converter& converter, int code) {
  if (code == 0) return;
  converter.state.ioErrorCode = static_cast<std::int16_t>(code);
  FatalIoError(converter);
}

}  // namespace tarno
