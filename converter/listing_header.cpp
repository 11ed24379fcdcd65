#include "converter/listing_header.h"

#include <string>

#include "converter/fatal_io_error.h"

namespace tarno {
namespace {

constexpr int kHeaderLines = 8;

// Code page 437 line characters of the drawn box.
constexpr char kSingleTopLeft = '\xDA';
constexpr char kSingleTopRight = '\xBF';
constexpr char kSingleBottomLeft = '\xC0';
constexpr char kSingleBottomRight = '\xD9';
constexpr char kSingleHorizontal = '\xC4';
constexpr char kSingleVertical = '\xB3';
constexpr char kDoubleTopLeft = '\xC9';
constexpr char kDoubleBottomLeft = '\xC8';
constexpr char kDoubleBottomRight = '\xBC';
constexpr char kDoubleHorizontal = '\xCD';
constexpr char kDoubleVertical = '\xBA';
constexpr char kDoubleToSingleRightTee = '\xB5';
constexpr char kDoubleDownTee = '\xD2';

std::string Run(char c, std::size_t count) { return std::string(count, c); }

}  // namespace

void HoldHeaderTemplate(ConverterState& state) {
  if (!state.headerTemplate.IsOpen()) state.headerTemplate.OpenRead(kHeaderTemplateName);
}

void CopyHeaderTemplate(Converter& converter, bool screen) {
  ConverterState& state = converter.state;
  // A fresh open from the first line: a template deleted since start-up is reported
  // as DOS reported it, not read from a file that is already gone.
  state.headerTemplate.Close();
  const int code = state.headerTemplate.OpenRead(kHeaderTemplateName);
  if (code != 0) {
    state.ioErrorCode = static_cast<std::int16_t>(code);
    FatalIoError(converter);
  }
  // A template with fewer lines repeats its last line; one with no line at all
  // gives empty lines rather than whatever text was read last.
  state.sourceLine.Clear();
  for (int i = 0; i < kHeaderLines; ++i) {
    if (!state.headerTemplate.AtEnd()) state.headerTemplate.ReadLine(state.sourceLine);
    state.outputListing.WriteLine(state.sourceLine.View());
    if (screen) converter.console.WriteLine(state.sourceLine.View());
  }
  state.outputListing.Flush();
  state.headerTemplate.Close();
}

void WriteHeaderBox(ConverterState& state) {
  TextFile& out = state.outputListing;
  const std::string area = FixedField(state.areaDescription, 21);
  const std::string line1 = FixedField(state.descriptionLine1, 56);
  const std::string line2 = FixedField(state.descriptionLine2, 56);

  out.WriteLine(";" + Run(' ', 49) + kSingleTopLeft + Run(kSingleHorizontal, 23) +
                kSingleTopRight);
  out.WriteLine(";" + std::string(1, kDoubleTopLeft) + Run(kDoubleHorizontal, 48) +
                kDoubleToSingleRightTee + " " + area + " " + kSingleVertical);
  out.WriteLine(";" + std::string(1, kDoubleVertical) + Run(' ', 48) + kSingleBottomLeft +
                Run(kSingleHorizontal, 11) + kDoubleDownTee + Run(kSingleHorizontal, 11) +
                kSingleBottomRight);
  out.WriteLine(";" + std::string(1, kDoubleVertical) + "  " + line1 + "  " + kDoubleVertical);
  out.WriteLine(";" + std::string(1, kDoubleVertical) + "  " + line2 + "  " + kDoubleVertical);
  out.WriteLine(";" + std::string(1, kDoubleVertical) + Run(' ', 60) + kDoubleVertical);
  out.WriteLine(";" + std::string(1, kDoubleBottomLeft) + Run(kDoubleHorizontal, 60) +
                kDoubleBottomRight);
  out.WriteLine(";");
}

void WriteListingHeader(Converter& converter) {
  if (converter.state.headerTemplatePresent) {
    CopyHeaderTemplate(converter);
  } else {
    WriteHeaderBox(converter.state);
  }
}

}  // namespace tarno
