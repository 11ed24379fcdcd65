// SPDX-License-Identifier: MIT
#include "server/request_line.h"

#include <algorithm>
#include <string>

#include "common/dos/dos_path.h"
#include "common/text/blanks.h"
#include "common/text/shown_text.h"

namespace tarno {

namespace {

constexpr std::size_t kFirstLine = 1;
constexpr std::size_t kThirdLine = kRequestLinesRead;

// As Turbo Pascal's Copy with Pos: text before the first blank is empty when there is
// no blank, and the text after it is then the whole text. A request line of two words
// thus has an empty source and its second word as destination.
std::string_view BeforeBlank(std::string_view text) {
  const std::size_t blank = text.find(' ');
  return blank == std::string_view::npos ? std::string_view{} : text.substr(0, blank);
}
std::string_view AfterBlank(std::string_view text) {
  const std::size_t blank = text.find(' ');
  return blank == std::string_view::npos ? text : text.substr(blank + 1);
}

}  // namespace

RequestLine SplitRequestLine(std::string_view line) {
  RequestLine parts;
  parts.copyCommand = BeforeBlank(line);
  const std::string_view rest = AfterBlank(line);
  parts.sourcePath = BeforeBlank(rest);
  parts.destinationPath = AfterBlank(rest);
  return parts;
}

std::string TempNameFor(std::string_view destination_path) {
  std::string name = NamePartOf(destination_path);
  // Blanks at a name's end are not part of it (a DOS ECHO leaves one before the line
  // end); kept, they would split the copy command's destination in two.
  name.erase(TrimTrailingBlanks(name).size());
  const std::size_t dot = name.find('.');
  if (dot != std::string::npos) name.erase(dot);
  return name + ".TMP";
}

std::string DriveTextOf(std::string_view source_path) {
  // Without a separator there is no drive part to wake.
  const auto first = std::find_if(source_path.begin(), source_path.end(), IsDosSeparator);
  return first == source_path.end() ? std::string{} : std::string(source_path.begin(), first);
}

void ClearRequestFields(RequestState& request) {
  request.CopyCommand.Clear();
  request.SourcePath.Clear();
  request.DestinationPath.Clear();
  request.DestinationDir.Clear();
  request.TempName.Clear();
  request.DestinationName.Clear();
  request.ThirdLine.Clear();
  request.DriveText.Clear();
  request.SourceSizeText.Clear();
  request.OpenAttempts = 0;
  request.failureReason.clear();
}

void ParseRequest(Server& server) {
  RequestState& request = server.request;
  std::string line;
  // Lines after the third are not used; the file is deleted unread past them.
  for (std::size_t counter = 1; counter <= kThirdLine && !request.requestFile.AtEnd(); ++counter) {
    request.requestFile.ReadLine(line);
    if (counter == kFirstLine) {
      const RequestLine parts = SplitRequestLine(line);
      request.CopyCommand = parts.copyCommand;
      request.SourcePath = parts.sourcePath;
      request.DestinationPath = parts.destinationPath;
      request.DestinationDir = DirectoryPartOf(parts.destinationPath);
      request.TempName = TempNameFor(parts.destinationPath);
    } else if (counter == kThirdLine) {
      request.ThirdLine = ShownText(line);
    }
  }
}

}  // namespace tarno
