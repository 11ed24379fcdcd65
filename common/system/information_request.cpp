// SPDX-License-Identifier: MIT
#include "common/system/information_request.h"

#include "common/text/code_page_437.h"

namespace tarno {

InformationRequest InformationRequestOf(std::string_view parameter) {
  // One comparison then serves both letter cases: "--Help" becomes "--HELP". The whole word must
  // match, so "/HELP" or "/?X" is no request.
  const std::string word = UpperCased(parameter);
  if (word == "--HELP" || word == "/?" || word == "-?" || word == "/H" || word == "-H") {
    return InformationRequest::kUsage;
  }
  if (word == "--VERSION") return InformationRequest::kVersion;
  return InformationRequest::kNone;
}

std::optional<int> AnswerInformationRequest(const std::vector<std::string>& parameters,
                                            std::size_t counted, std::string_view usage,
                                            std::string_view version_line, std::ostream& out) {
  // Both bounds are needed: `counted` may be larger than the list, and parameters from `counted`
  // on are never looked at.
  for (std::size_t i = 0; i < parameters.size() && i < counted; ++i) {
    switch (InformationRequestOf(parameters[i])) {
      // The usage text must bring its own line end, while the version line gets one here.
      // Returning at once means "/? --version" prints the usage alone.
      case InformationRequest::kUsage: out << usage; return 0;
      case InformationRequest::kVersion: out << version_line << '\n'; return 0;
      case InformationRequest::kNone: break;
    }
  }
  return std::nullopt;
}

}  // namespace tarno
