// SPDX-License-Identifier: MIT
#pragma once
// A host drive held to its own tree: what the drive's paths reach through links stays
// under the root the drive maps to (that root's own links resolved once, so a root that
// is itself a link serves). A link inside the tree that leads out of it is not
// followed: a search leaves it out, an open, a stat or a host file of it is refused
// (5). Each such path is noted once, for the program's report. Links that stay inside
// are followed as ever.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/dos/drive_back_end.h"

namespace tarno {

class HostBackEnd;

// Where the links out that a drive did not follow are noted, for all drives of a table.
struct LinksNotFollowed {
  std::vector<std::string> paths;  // DOS paths ("D:\OUT"), in the order met, each once
  std::set<std::string> seen;
};

class ConfinedHostBackEnd final : public DriveBackEnd {
 public:
  // Drive `letter` mapped to host directory `root`; `host` does the work.
  ConfinedHostBackEnd(std::shared_ptr<HostBackEnd> host, char letter, std::string root,
                      LinksNotFollowed& not_followed);

  std::string Join(const std::string& directory, std::string_view name) const override;
  int FindEntry(const std::string& directory, std::string_view name,
                std::string& entry_name) override;
  bool IsDirectory(const std::string& path) override;
  int Stat(const std::string& path, EntryInfo& info) override;
  int Search(const std::string& directory, std::string_view pattern, std::uint8_t attribute_mask,
             std::vector<DirectoryEntry>& entries) override;
  int OpenRead(const std::string& path, std::unique_ptr<FileReader>& reader) override;
  int Survey(const std::string& directory, std::uint8_t attribute_mask,
             std::vector<SurveyedEntry>& entries) override;
  int HostFile(const std::string& path, std::string& host_path) const override;
  bool ReadOnly() const override { return false; }

  // The host directory the drive maps to, as the variable names it.
  const std::string& Root() const { return root_; }

 private:
  // True when host path `path` (an existing entry) lies in the drive's tree; else it is
  // noted.
  bool Within(const std::string& path) const;
  void Note(const std::string& host_path) const;
  void NoteAll(const std::vector<std::string>& host_paths) const;

  std::shared_ptr<HostBackEnd> host_;
  char letter_;
  std::string root_;
  std::string realRoot_;
  LinksNotFollowed& notFollowed_;
};

}  // namespace tarno
