// SPDX-License-Identifier: MIT
#pragma once
// An output file that replaces the file of its name only once it is whole. It is
// written under a hidden temporary name beside the final one (a dot name, which no
// directory search returns) and renamed over the old file at the end, so a full disc,
// a stop or a kill leaves the previous file as it was.
//
// A program that writes many outputs in one run keeps them in a ReplacementSet: the
// leftovers of killed runs are looked for once per directory, an output never takes
// the final name of another output of the run, and the outputs can be held until all
// are written, then synced in one pass and put in place together. A sync that fails
// fails the replacement: the old files stay.

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarno {

struct Replacement {
  std::string finalPath;      // host path the output takes at the end (a link's target)
  std::string temporaryPath;  // host path written meanwhile; empty when none is pending
  // The name is a character device (NUL, a terminal): written directly, as there is no
  // file to keep and a device is never replaced.
  bool direct = false;
  bool Pending() const { return !temporaryPath.empty(); }
};

// Resolves dos_path as a create would and makes an empty temporary beside it,
// exclusively (an existing name is never reused). Temporaries that killed runs of this
// user left in that directory are removed first. 0, or the DOS error number: 3 for a
// missing directory or unmapped drive, 5 when the name is a directory, block device,
// FIFO or socket or the directory cannot be written. A character device, or an existing
// file in a directory that takes no new file, gives 0 with `direct` set and no
// temporary: it is written in place.
int BeginReplacement(std::string_view dos_path, Replacement& replacement);
// Gives the closed temporary the final name, replacing the old file (whose permission
// bits it takes) after the data has reached the disc. 0, or the DOS error number (a
// failed sync is 101); the temporary is then still pending and the old file as it was.
int CommitReplacement(Replacement& replacement);
// The same, but the temporary takes the name only if nothing stands under it at that
// moment (one exclusive step): 5 when something does, and nothing is replaced.
int CommitReplacementWithoutReplacing(Replacement& replacement);
// Deletes a pending temporary; the old file stays as it was.
void DiscardReplacement(Replacement& replacement);

// The outputs of one run.
class ReplacementSet {
 public:
  ReplacementSet() = default;
  // Whatever is still held or begun is discarded: a run that did not end replaces nothing.
  ~ReplacementSet();
  ReplacementSet(const ReplacementSet&) = delete;
  ReplacementSet& operator=(const ReplacementSet&) = delete;

  // BeginReplacement, with the leftovers of each directory looked for once in the
  // life of the set. An output whose final file is the final file of one already held
  // gives 5 with `clash` set to that one's name.
  int Begin(std::string_view dos_path, Replacement& replacement, std::string* clash = nullptr);
  // Keeps a complete, closed temporary (taken from `replacement`) until CommitHeld;
  // `name` is how reports call it.
  void Hold(Replacement& replacement, std::string name);
  // What a CommitHeld did.
  struct Outcome {
    int error = 0;             // 0, or the DOS error number of the step that failed
    std::size_t replaced = 0;  // the held outputs, in order, that took their names
    std::string step;          // what failed: "syncing the outputs", "renaming ... to ..."
    Replacement failed;        // the output whose rename failed (its temporary gone since)
  };
  // Syncs every held temporary in one pass (one syncfs of each file system they are
  // on), then gives each its final name in the order held, then syncs each directory
  // once. A failed sync puts none in place; a failed rename stops there, the ones
  // before it replaced, the others discarded. Nothing is held afterwards.
  Outcome CommitHeld();
  // Deletes every held temporary; the old files stay.
  void DiscardHeld();
  std::size_t HeldCount() const { return held_.size(); }
  // The name given to Hold of the held output at `index`.
  const std::string& HeldName(std::size_t index) const { return held_[index].second; }

 private:
  // The file system of `directory`, opened once before anything of the run is written
  // there, so that its syncfs also reports a write-back error seen since.
  void NoteFileSystem(const std::string& directory);

  // The leftover temporaries of each directory read so far, by the name of the output
  // they were written for.
  std::map<std::string, std::multimap<std::string, std::string>> leftovers_;
  std::vector<std::pair<Replacement, std::string>> held_;
  // The final files held: directory identity and name, to the held name.
  std::map<std::pair<std::pair<dev_t, ino_t>, std::string>, std::string> finals_;
  std::map<dev_t, int> fileSystems_;  // a directory descriptor on each file system
};

}  // namespace tarno
