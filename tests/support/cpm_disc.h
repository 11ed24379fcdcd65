// SPDX-License-Identifier: MIT
#pragma once
// A model of the 1994 CP/M CD-ROM built from its master index in the shared listings:
// every file the index names, in the directory of its section, with the size (a sparse
// file) and the date the index gives; the index itself at the root as 00-INDEX.TXT, and
// the directories' own FILES.BBS and FILES.PCB of the shared listings in their places.
// Upper-case names, as the disc has them. A test and the tool tests/tools/cpm_disc_tree.cpp
// build it the same way.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/file_dates.h"

namespace tarno::test {

struct ModelFile {
  std::uint64_t size = 0;
  std::string date;    // "MM-DD-YY", as a look-up on the disc gives it
  bool named = false;  // the master index names it
  int year = 0, month = 0, day = 0;
};

struct ModelDirectory {
  std::string heading;                     // the title line of its section
  std::map<std::string, ModelFile> files;  // by name
};

struct CpmDisc {
  // By the directory's path below the root, upper-cased, without separators at its
  // ends ("BEEHIVE\BASIC").
  std::map<std::string, ModelDirectory> directories;
  std::uint64_t indexEntries = 0;
};

// The shared listings the model is made of.
inline constexpr const char* kCpmMasterIndex = "wc-cpm-1994_00-INDEX.TXT";
struct PlacedListing {
  const char* shared;
  const char* directory;
  const char* name;
};
inline constexpr PlacedListing kCpmPlacedListings[] = {
    {"wc-cpm-1994_jsage-znode3-uploads_FILES.PCB", "JSAGE\\ZNODE3\\UPLOADS", "FILES.PCB"},
    {"wc-cpm-1994_jsage-znode3-uploads_FILES.BBS", "JSAGE\\ZNODE3\\UPLOADS", "FILES.BBS"},
    {"wc-cpm-1994_enterprs-c64-gfx_FILES.BBS", "ENTERPRS\\C64\\GFX", "FILES.BBS"},
};

namespace cpm_detail {

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

inline std::string HostPath(const std::string& root, std::string_view below) {
  std::string path = root;
  if (!below.empty()) {
    path += "/";
    for (char c : below) path.push_back(c == '\\' ? '/' : c);
  }
  return path;
}

inline std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while ((at = line.find_first_not_of(' ', at)) != std::string_view::npos) {
    std::size_t end = line.find(' ', at);
    if (end == std::string_view::npos) end = line.size();
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

inline bool AllDigits(std::string_view word) {
  if (word.empty()) return false;
  for (char c : word)
    if (c < '0' || c > '9') return false;
  return true;
}

// "MM-DD-YY" or, twice in the index, "MM-DD-1YY" for a year past 1999.
inline bool ParseDate(std::string_view word, int& year, int& month, int& day) {
  if (word.size() < 8 || word[2] != '-' || word[5] != '-') return false;
  const std::string_view m = word.substr(0, 2), d = word.substr(3, 2), y = word.substr(6);
  if (!AllDigits(m) || !AllDigits(d) || !AllDigits(y) || y.size() > 3) return false;
  month = std::stoi(std::string(m));
  day = std::stoi(std::string(d));
  year = 1900 + std::stoi(std::string(y));
  return true;
}

inline std::string DateText(int year, int month, int day) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d-%02d-%02d", month, day, year % 100);
  return text;
}

inline bool MakeFile(const std::string& path, std::uint64_t size, int year, int month, int day) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  const bool sized = ftruncate(fd, static_cast<off_t>(size)) == 0;
  close(fd);
  return sized && SetLocalDate(path, year, month, day);
}

}  // namespace cpm_detail

// The lines of a shared listing as DOS reads it: up to its first Ctrl-Z, split at CR LF.
inline std::vector<std::string> DosLines(const std::string& path) {
  std::string text = cpm_detail::ReadAll(path);
  text = text.substr(0, text.find('\x1A'));
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Reads the master index of the disc into `disc`: each section's heading (the text
// line above its "path:" line) and each file it names, with its size and date; `made`
// runs for each such file (false stops the reading, which then gives false).
inline bool ReadCpmMasterIndex(
    const std::string& index_path, CpmDisc& disc,
    const std::function<bool(const std::string& below, const std::string& name,
                             const ModelFile& file)>& made) {
  using namespace cpm_detail;
  ModelDirectory* section = nullptr;
  std::string section_below;
  std::string last_text;
  for (const std::string& line : DosLines(index_path)) {
    if (line.size() >= 5 && Upper(line.substr(0, 5)) == "PATH:") {
      std::string below = Upper(line.substr(5));
      below.erase(0, below.find_first_not_of(" \\"));
      below.erase(below.find_last_not_of(" \\") + 1);
      section = &disc.directories[below];
      section_below = below;
      section->heading = last_text;
      continue;
    }
    const std::vector<std::string_view> words = Words(line);
    int year = 0, month = 0, day = 0;
    if (section != nullptr && !line.empty() && line.front() != ' ' && words.size() >= 3 &&
        AllDigits(words[1]) && ParseDate(words[2], year, month, day)) {
      ++disc.indexEntries;
      const std::string name(words[0]);
      ModelFile& file = section->files[name];
      file = ModelFile{
          std::stoull(std::string(words[1])), DateText(year, month, day), true, year, month, day};
      if (!made(section_below, name, file)) return false;
      continue;
    }
    if (!line.empty() && line.front() != ' ' &&
        line.find_first_not_of("-= ") != std::string::npos && Upper(line).rfind("NAME ", 0) != 0)
      last_text = line;
  }
  return true;
}

// Builds the tree below `root` (an existing directory) from the listings in
// `listings`; false when the master index is not there or a file cannot be made.
inline bool BuildCpmDisc(const std::string& listings, const std::string& root, CpmDisc& disc) {
  using namespace cpm_detail;
  const std::string index_path = listings + "/" + kCpmMasterIndex;
  if (!std::filesystem::exists(index_path)) return false;

  // Every file the index names, in the directory of its section, with its size and date.
  const bool made = ReadCpmMasterIndex(
      index_path, disc,
      [&](const std::string& below, const std::string& name, const ModelFile& file) {
        std::string path = HostPath(root, below);
        std::filesystem::create_directories(path);
        path += '/';
        path += name;
        return MakeFile(path, file.size, file.year, file.month, file.day);
      });
  if (!made) return false;
  // A section's directory is there even when the index names no file in it.
  for (const auto& section : disc.directories)
    std::filesystem::create_directories(HostPath(root, section.first));

  // The index at the root, and the directories' own listings over the index's files of
  // the same name: the disc holds these bytes.
  const std::string index_copy = root + "/00-INDEX.TXT";
  std::filesystem::copy_file(index_path, index_copy,
                             std::filesystem::copy_options::overwrite_existing);
  if (!SetLocalDate(index_copy, 1994, 9, 1)) return false;
  disc.directories[""].files["00-INDEX.TXT"] =
      ModelFile{std::filesystem::file_size(index_copy), DateText(1994, 9, 1), false, 1994, 9, 1};
  for (const PlacedListing& placed : kCpmPlacedListings) {
    const std::string from = listings + "/" + placed.shared;
    if (!std::filesystem::exists(from)) continue;
    const std::string to = HostPath(root, placed.directory) + "/" + placed.name;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    ModelFile& file = disc.directories[placed.directory].files[placed.name];
    // A file the index names keeps its date (the copy gave it a new one).
    if (file.date.empty()) file = ModelFile{0, DateText(1994, 9, 1), false, 1994, 9, 1};
    file.size = std::filesystem::file_size(to);
    if (!SetLocalDate(to, file.year, file.month, file.day)) return false;
  }
  return true;
}

// Cuts every file of the model longer than `most_bytes` to that length, in the tree at
// `root` and in the model (an image of the disc is then made quickly); its listings
// stay whole.
inline bool CapFileSizes(const std::string& root, std::uint64_t most_bytes, CpmDisc& disc) {
  for (auto& [below, directory] : disc.directories) {
    for (auto& [name, file] : directory.files) {
      if (file.size <= most_bytes || !file.named) continue;
      std::string path = cpm_detail::HostPath(root, below);
      path += '/';
      path += name;
      if (truncate(path.c_str(), static_cast<off_t>(most_bytes)) != 0 ||
          !SetLocalDate(path, file.year, file.month, file.day))
        return false;
      file.size = most_bytes;
    }
  }
  return true;
}

// The whole disc, as the shared data's model of it holds it (wc-cpm-disc below the
// shared data): every file of its file list, with its size (a sparse file) and the date
// the master index gives it (1 September 1994 where it names none), and every listing
// of the disc in its place with its own bytes: the master index at the root, and in
// nearly every directory a 00-INDEX.TXT, a FILES.BBS and a few FILES.PCB. The files
// the mirror added (its "indexers" directory) and the one it could not read are left
// out. `disc` gets every file; a file's `named` says that the master index names it.
inline constexpr const char* kWholeCpmDiscData = "wc-cpm-disc";
// Files of more than `most_bytes` are made that long (an image of the disc is then made
// quickly); the model holds the sizes made.
inline bool BuildWholeCpmDisc(const std::string& data, const std::string& root, CpmDisc& disc,
                              std::uint64_t most_bytes = UINT64_MAX) {
  using namespace cpm_detail;
  const std::string files = data + "/files.tsv";
  const std::string listings = data + "/listings";
  if (!std::filesystem::exists(files) || !std::filesystem::exists(listings + "/00-INDEX.TXT"))
    return false;
  // The dates and headings of the master index; the sizes come from the file list.
  ReadCpmMasterIndex(listings + "/00-INDEX.TXT", disc,
                     [](const std::string&, const std::string&, const ModelFile&) { return true; });
  // The files made, by their path below the root ("BEEHIVE\\BASIC\\3-DIM.MWB").
  auto key = [](const std::string& below, const std::string& name) {
    std::string path = below;
    path += '\\';
    path += name;
    return path;
  };
  std::set<std::string> made;
  std::ifstream list(files);
  for (std::string line; std::getline(list, line);) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    std::string path = line.substr(0, tab);
    if (path.rfind("indexers/", 0) == 0) continue;  // the mirror's own
    // One file of the list has no size ("BAD": the mirror could not read it).
    if (!AllDigits(line.substr(tab + 1))) continue;
    const std::size_t slash = path.rfind('/');
    std::string below = slash == std::string::npos ? "" : path.substr(0, slash);
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    for (char& c : below)
      if (c == '/') c = '\\';
    made.insert(key(below, name));
    ModelFile& file = disc.directories[below].files[name];
    if (file.date.empty()) file = ModelFile{0, DateText(1994, 9, 1), false, 1994, 9, 1};
    file.size = std::min<std::uint64_t>(std::stoull(line.substr(tab + 1)), most_bytes);
    std::string host = HostPath(root, below);
    std::filesystem::create_directories(host);
    host += '/';
    host += name;
    std::string listing = listings;
    listing += '/';
    listing += path;
    if (std::filesystem::exists(listing)) {
      std::filesystem::copy_file(listing, host, std::filesystem::copy_options::overwrite_existing);
      file.size = std::filesystem::file_size(host);
      if (!SetLocalDate(host, file.year, file.month, file.day)) return false;
    } else if (!MakeFile(host, file.size, file.year, file.month, file.day)) {
      return false;
    }
  }
  // What the index names and the disc does not hold is not in the model.
  for (auto& entry : disc.directories) {
    const std::string& below = entry.first;  // (a lambda takes no structured binding in clang 15)
    std::erase_if(entry.second.files,
                  [&](const auto& file) { return made.count(key(below, file.first)) == 0; });
  }
  return true;
}

}  // namespace tarno::test
