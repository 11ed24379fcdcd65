// SPDX-License-Identifier: MIT
#include "server/config_line.h"

#include "common/text/blanks.h"
#include "common/text/code_page_437.h"
#include "common/text/integer_syntax.h"

namespace tarno {

namespace {
constexpr std::size_t kLongestLine = 255;
}  // namespace

ConfigLine PrepareConfigLine(std::string_view line) {
  ConfigLine prepared;
  std::string text(line.substr(0, kLongestLine));
  if (text.empty()) return prepared;
  UpperCaseInPlace(text);
  // Looked for before the leading trim, so one leading space is enough to have the end trimmed
  // too.
  const bool had_blank = text.find(' ') != std::string::npos;
  text.erase(0, text.size() - TrimLeadingBlanks(text).size());
  if (had_blank) text.erase(TrimTrailingBlanks(text).size());
  // Only the first space splits: "CMD1 COPY A B" gives CMD1 and "COPY A B", and a second space
  // after the keyword stays in the value.
  const std::size_t blank = text.find(' ');
  if (blank != std::string::npos) {
    prepared.keyword = text.substr(0, blank);
    prepared.value = text.substr(blank + 1);
  }
  prepared.text = std::move(text);
  return prepared;
}

std::int32_t ConfigNumber(std::string_view value) {
  return ParseInteger(value, IntegerRange::k32Bit).value_or(0);
}

std::string ConfigDirectory(std::string_view value) {
  std::string dir(value);
  // An empty value skips this and becomes "\".
  if (!dir.empty() && dir.back() == '\\') dir.pop_back();
  dir += '\\';
  return dir;
}

std::int32_t ConfigDailySeconds(std::string_view value) {
  const std::string_view hours = value.substr(0, 2);
  // substr throws when it starts past the end, so a value of three characters or fewer counts as 0
  // minutes; "22:30" gives 1800 + 79200 = 81000.
  const std::string_view minutes = value.size() > 3 ? value.substr(3, 2) : std::string_view{};
  return ConfigNumber(minutes) * 60 + ConfigNumber(hours) * 3600;
}

}  // namespace tarno
