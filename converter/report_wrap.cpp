// SPDX-License-Identifier: MIT
#include "converter/report_wrap.h"

namespace tarno {

std::string FitReportLine(std::string_view text, std::size_t columns) {
  constexpr std::string_view kIndent = "  ";
  std::string out;
  std::size_t line_start = 0;  // where the line being filled starts in `out`
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = text.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(start, end - start);
    at = end;
    while (!word.empty()) {
      const std::size_t used = out.size() - line_start;
      const bool first_on_line = used == 0 || (line_start > 0 && used == kIndent.size());
      const std::size_t need = word.size() + (first_on_line ? 0 : 1);
      if (used + need <= columns) {
        if (!first_on_line) out += ' ';
        out += word;
        break;
      }
      if (!first_on_line) {
        out += '\n';
        line_start = out.size();
        out += kIndent;
        continue;
      }
      // Longer than a whole line: as much as fits, the rest on the next.
      const std::size_t room = columns - used;
      out += word.substr(0, room);
      word.remove_prefix(room);
      out += '\n';
      line_start = out.size();
      out += kIndent;
    }
  }
  return out;
}

}  // namespace tarno
