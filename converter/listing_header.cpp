// SPDX-License-Identifier: MIT
#include "converter/listing_header.h"

#include <string>
#include <string_view>

#include "converter/file_report.h"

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

std::string HeaderBoxLine(int line, std::string_view area, std::string_view line1,
                          std::string_view line2) {
  switch (line) {
    case 1: return Run(' ', 49) + kSingleTopLeft + Run(kSingleHorizontal, 23) + kSingleTopRight;
    case 2:
      return kDoubleTopLeft + Run(kDoubleHorizontal, 48) + kDoubleToSingleRightTee + " " +
             FixedField(area, 21) + " " + kSingleVertical;
    case 3:
      return kDoubleVertical + Run(' ', 48) + kSingleBottomLeft + Run(kSingleHorizontal, 11) +
             kDoubleDownTee + Run(kSingleHorizontal, 11) + kSingleBottomRight;
    case 4: return kDoubleVertical + ("  " + FixedField(line1, 56) + "  ") + kDoubleVertical;
    case 5: return kDoubleVertical + ("  " + FixedField(line2, 56) + "  ") + kDoubleVertical;
    case 6: return kDoubleVertical + Run(' ', 60) + kDoubleVertical;
    case 7: return kDoubleBottomLeft + Run(kDoubleHorizontal, 60) + kDoubleBottomRight;
    default: return {};
  }
}

void HoldHeaderTemplate(ConverterState& state) {
  if (!state.headerTemplate.IsOpen()) state.headerTemplate.OpenRead(kHeaderTemplateName);
}

void ReadHeaderTemplate(Converter& converter, const std::function<void(std::string_view)>& each) {
  ConverterState& state = converter.state;
  // A fresh open from the first line: a template deleted since start-up is reported
  // as DOS reported it, not read from a file that is already gone.
  OpenInputFile(converter, state.headerTemplate, kHeaderTemplateName);
  // A template with fewer lines repeats its last line; one with no line at all
  // gives empty lines rather than whatever text was read last.
  state.sourceLine.Clear();
  for (int i = 0; i < kHeaderLines; ++i) {
    if (!state.headerTemplate.AtEnd()) state.headerTemplate.ReadLine(state.sourceLine);
    each(state.sourceLine.View());
  }
  state.headerTemplate.Close();
}

void CopyHeaderTemplate(Converter& converter, bool screen) {
  TextFile& out = converter.state.outputListing;
  ReadHeaderTemplate(converter, [&](std::string_view line) {
    out.WriteLine(line);
    if (screen) converter.console.WriteLine(line);
  });
  out.Flush();
}

void WriteHeaderBox(ConverterState& state) {
  for (int line = 1; line <= kHeaderLines; ++line) {
    state.outputListing.WriteLine(";" + HeaderBoxLine(line, state.areaDescription,
                                                      state.descriptionLine1,
                                                      state.descriptionLine2));
  }
}

void WriteListingHeader(Converter& converter) {
  if (converter.state.headerTemplatePresent) {
    CopyHeaderTemplate(converter);
  } else {
    WriteHeaderBox(converter.state);
  }
}

}  // namespace tarno
