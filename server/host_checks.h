// SPDX-License-Identifier: MIT
#pragma once
// The host's set-up around the server, as start-up and `tarnoreq --check` both look
// at it: the lock directory that keeps a second server off the request directory, and
// the state directory of the notes no node may forge. Each check gives the line that
// says what is wrong, empty when nothing is.

#include <string>

namespace tarno {

// Where the lock directory comes from, for the lines that name it.
std::string LockDirectoryNote();
// The lock directory (TARNO_LOCK_DIR, else /run/tarno) unfit to keep a second server
// out: what is wrong, and where it comes from.
std::string LockDirectoryCheck();

// A request directory with the sticky bit that is not this user's (mode 1777, as /tmp):
// the requests of other users cannot be deleted there. Said at the start and by the
// check; such requests are served once and passed over.
std::string RequestDirectoryWarning(const std::string& host_directory);
// fs.protected_hardlinks off (the file at `setting`): any local user may give a file of
// the server's a second name in a directory of theirs. Said at the start and by the
// check; such a request file or source is passed over or refused.
std::string HardLinksWarning(const std::string& setting = "/proc/sys/fs/protected_hardlinks");

// The directory of the server's own state (the notes of the temporaries): TARNO_STATE_DIR
// when set and not empty; else /var/lib/tarno (made by the package) where this user may
// write; else this user's own, $XDG_STATE_HOME/tarno or ~/.local/state/tarno, made (mode
// 0700) when `make_missing`.
std::string StateDirectory(bool make_missing);
// The state directory unfit for notes no node may forge: missing or no directory, of a
// user other than root and this one, writable by every user or by its group without the
// sticky bit, or not writable by this user.
std::string StateDirectoryCheck(bool make_missing = true);

}  // namespace tarno
