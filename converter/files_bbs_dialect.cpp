// SPDX-License-Identifier: MIT
#include "converter/files_bbs_dialect.h"

#include <algorithm>

namespace tarno {
void AppendFilesBbsEntry(std::string_view name, const std::vector<std::string>& lines,
                         std::string& out) {
  out.append(name);
  if (name.size() < kFilesBbsNameWidth) out.append(kFilesBbsNameWidth - name.size(), ' ');
  out.append("  [0]");
  const std::size_t entry_length = std::max(name.size(), kFilesBbsNameWidth) + 7;
  std::size_t further = 0;
  if (lines.empty() || lines.front().empty()) {
    out.append("   ");
    further = lines.empty() ? 0 : 1;
  } else if (entry_length + lines.front().size() > kLongestFilesBbsLine) {
    out.append("   ");  // the text on a line of its own, so the line is read whole
  } else {
    out.append("  ");
    out.append(lines.front());
    further = 1;
  }
  out.append("\r\n");
  for (std::size_t i = further; i < lines.size(); ++i) {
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
