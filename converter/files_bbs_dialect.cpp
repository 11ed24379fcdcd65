// SPDX-License-Identifier: MIT
#include "converter/files_bbs_dialect.h"

namespace tarno {
// Builds the export text by appending to the caller's string, which is never cleared here, so
// entries and area lines follow one another in call order.
void AppendFilesBbsEntry(std::string_view name, const std::vector<std::string>& lines,
                         std::string& out) {
  out.append(name);
  // The size check keeps the unsigned subtraction from wrapping: DOOM.ZIP has 8 characters and
  // gets 4 blanks.
  if (name.size() < kFilesBbsNameWidth) out.append(kFilesBbsNameWidth - name.size(), ' ');
  out.append("  [0]");
  if (lines.empty() || lines.front().empty()) {
    out.append("   ");
  } else {
    out.append("  ");
    out.append(lines.front());
  }
  out.append("\r\n");
  for (std::size_t i = 1; i < lines.size(); ++i) {
    out.append(kFilesBbsBarIndent, ' ');
    out.append("| ");
    out.append(lines[i]);
    out.append("\r\n");
  }
}

void AppendFileboneLine(std::string_view field, std::string_view title, std::string& out) {
  out.append("Area ");
  out.append(field);
  out.append(" 0 ! ");
  out.append(title);
  out.append("\r\n");
}

}  // namespace tarno
