// SPDX-License-Identifier: MIT
#pragma once
// Every byte of a buffer to a descriptor: write(2) may take less than it is given, and
// a signal may interrupt it before it takes anything.

#include <string_view>

namespace tarno {

// 0 once every byte is written; otherwise the errno of the write that failed (ENOSPC
// for a write that takes nothing). Callers whose output may be lost (a journal, a
// terminal that is gone) leave the result alone.
int WriteAll(int fd, std::string_view bytes);

}  // namespace tarno
