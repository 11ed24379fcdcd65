// SPDX-License-Identifier: MIT
#pragma once
// What the user this program runs as may do with a host file or directory, decided
// as the system decides an open, by the effective user and group ids, without opening,
// creating or changing anything: for a check of a set-up made before a start.

#include <string>

namespace tarno {

// Rights to ask for, combined with |: read (a file, or list a directory), write (a
// file, or make and delete names in a directory), enter (a directory).
enum AccessRight : int { kMayEnter = 1, kMayWrite = 2, kMayRead = 4 };

// True when this program's user may do all of `rights` on host_path.
bool UserMay(const std::string& host_path, int rights);
// The name of the user this program runs as (its effective id), or "uid N".
std::string EffectiveUserName();
// True when this program runs as root, for which most rights are no question.
bool RunsAsRoot();

}  // namespace tarno
