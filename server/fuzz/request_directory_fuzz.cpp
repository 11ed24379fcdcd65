// SPDX-License-Identifier: MIT
// Fuzz target: a request directory as the nodes leave it. The input is a list of
// entries, each a kind byte, a name and, for a file, its bytes; the names may hold any
// byte (a backslash, a control character), and a link LAN beside them leads to another
// directory holding a file of each name's last part. One scan of the server over the
// directory, drives C: (the nodes') and E: (the CD-ROM) mapped, the log on. Properties:
// no crash; nothing outside the request directory and the nodes' drive is written,
// deleted or made (the other directory and the CD-ROM stay as they were); what is no
// ordinary file, and every name holding a separator, stays where it is; each ordinary
// request file is gone; no temporary and no note is left; every line of the log is
// free of control characters. (The CD-ROM's drive E: is a host directory here, which a
// request may write to: only its one file is checked.)
//
// An entry: kind (low 3 bits: 0 file, 1 directory, 2 FIFO, 3 link to a file of the
// other directory, 4 dangling link, else file; bit 7: the name is "LAN" + it + ".REQ"),
// the name's length and bytes, then for a file the length (two bytes, little-endian)
// and bytes of its text. Seeds: make_request_directory_seeds.py.

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/console/console.h"
#include "common/console/keyboard.h"
#include "common/dos/dos_directory.h"
#include "common/dos/host_names.h"
#include "common/system/clock.h"
#include "common/system/multitasker.h"
#include "common/testing/fake_clock.h"
#include "common/testing/fuzz_support.h"
#include "common/testing/recording_command_runner.h"
#include "common/testing/scripted_keys.h"
#include "server/activity_log.h"
#include "server/request_handling.h"
#include "server/server_state.h"
#include "server/written_files.h"

namespace {

using namespace tarno;
namespace fuzz = tarno::fuzz;
namespace fs = std::filesystem;

constexpr std::size_t kMostEntries = 24;

struct Entry {
  int kind = 0;
  std::string name;
  std::string bytes;
};

std::vector<Entry> ReadEntries(const std::uint8_t* data, std::size_t size) {
  std::vector<Entry> entries;
  std::size_t at = 0;
  auto byte = [&]() -> int { return at < size ? data[at++] : -1; };
  while (at < size && entries.size() < kMostEntries) {
    Entry entry;
    const int kind = byte();
    const int length = byte();
    if (length < 0) break;
    for (int i = 0; i < (length % 48) && at < size; ++i)
      entry.name.push_back(static_cast<char>(data[at++]));
    if ((kind & 0x80) != 0) entry.name = "LAN" + entry.name.substr(0, 5) + ".REQ";
    entry.kind = kind & 7;
    if (entry.kind == 0 || entry.kind > 4) {
      entry.kind = 0;
      const int low = byte(), high = byte();
      const std::size_t count =
          low < 0 ? 0 : static_cast<std::size_t>(low + 256 * (high < 0 ? 0 : high));
      for (std::size_t i = 0; i < count && at < size; ++i)
        entry.bytes.push_back(static_cast<char>(data[at++]));
    }
    // A host name holds no "/" and no NUL, and is neither "." nor "..".
    for (char& c : entry.name)
      if (c == '/' || c == '\0') c = '_';
    if (entry.name.empty() || entry.name == "." || entry.name == ".." || entry.name == "LAN")
      continue;
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Every entry below `dir` with its kind and, for a file, its bytes; links by target.
std::map<std::string, std::string> Tree(const std::string& dir) {
  std::map<std::string, std::string> tree;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(dir, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const std::string name = it->path().lexically_relative(dir).string();
    const auto status = it->symlink_status();
    if (fs::is_symlink(status)) {
      tree[name] = "-> " + fs::read_symlink(it->path(), error).string();
    } else if (fs::is_regular_file(status)) {
      tree[name] = fuzz::ReadBytes(it->path().string());
    } else {
      tree[name] = fs::is_directory(status) ? "<dir>" : "<other>";
    }
  }
  return tree;
}

bool Present(const std::string& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& work = fuzz::WorkDirectory();
  std::error_code ignored;
  for (const char* part : {"REQ", "NODE", "OTHER", "CD", "LOGS"})
    fs::remove_all(work + "/" + part, ignored);
  for (const char* part : {"REQ", "NODE", "OTHER", "CD/FILES", "LOGS"})
    fs::create_directories(work + "/" + part);
  fuzz::WriteBytes(work + "/CD/FILES/GAME.ZIP", "the game\r\n");
  fs::create_directory_symlink(work + "/OTHER", work + "/REQ/LAN");
  const std::vector<Entry> entries = ReadEntries(data, size);
  const std::string requests = work + "/REQ/";
  for (const Entry& entry : entries) {
    const std::string path = requests + entry.name;
    if (Present(path)) continue;
    // What the name would reach if it were read as a DOS path: the other directory's
    // file of its last part.
    const std::size_t separator = entry.name.rfind('\\');
    if (separator != std::string::npos && separator + 1 < entry.name.size()) {
      const std::string beyond = work + "/OTHER/" + entry.name.substr(separator + 1);
      if (!Present(beyond)) fuzz::WriteBytes(beyond, "the other directory's\r\n");
    }
    switch (entry.kind) {
      case 1: fs::create_directory(path, ignored); break;
      case 2: mkfifo(path.c_str(), 0600); break;
      case 3:
        fuzz::WriteBytes(work + "/OTHER/LINKED", "COPY E:\\FILES\\GAME.ZIP C:\\LINKED.ZIP\r\n");
        fs::create_symlink(work + "/OTHER/LINKED", path, ignored);
        break;
      case 4: fs::create_symlink(work + "/NOWHERE", path, ignored); break;
      default: fuzz::WriteBytes(path, entry.bytes); break;
    }
  }
  const auto other_before = Tree(work + "/OTHER");
  // Each request entry: whether it must stay (no ordinary file, or a name holding a
  // separator) or go (an ordinary file under a request's name); others may do either.
  enum class Fate { kStays, kGoes, kEither };
  std::map<std::string, Fate> fates;
  for (const auto& [name, bytes] : Tree(requests)) {
    if (name.find('/') != std::string::npos || name == "LAN") continue;
    struct stat st;
    const bool file = lstat((requests + name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
    const bool separator = name.find('\\') != std::string::npos;
    const bool request = WildcardMatch("LAN?????.REQ", HostNameToCp437(name));
    fates[name] = !file || separator ? Fate::kStays : request ? Fate::kGoes : Fate::kEither;
  }

  setenv("TARNO_DRIVE_C", (work + "/NODE").c_str(), 1);
  setenv("TARNO_DRIVE_E", (work + "/CD").c_str(), 1);
  unsetenv("COMSPEC");
  ConsoleBackend backend;
  ScriptedKeyboard keys;
  FakeClock clock;
  Console console(backend, keys, clock);
  RecordingCommandRunner commands;  // the copies are recorded, not made
  NoMultitasker multitasker;
  {
    Server server(console, commands, multitasker);
    server.config.RequestDir = requests;
    OpenLogFile(server, work + "/LOGS/ACT.LOG");
    CloseLog(server);
    // Those not written whole are read once they have stayed as they are for a while.
    ScanRequests(server);
    clock.Advance(kSettleMilliseconds);
    ScanRequests(server);
  }

  TARNO_FUZZ_CHECK(Tree(work + "/OTHER") == other_before);
  // The CD-ROM is a drive too, and may be written; its one file stays as it was.
  TARNO_FUZZ_CHECK(fuzz::ReadBytes(work + "/CD/FILES/GAME.ZIP") == "the game\r\n");
  for (const auto& [name, fate] : fates) {
    if (fate == Fate::kStays) TARNO_FUZZ_CHECK(Present(requests + name));
    if (fate == Fate::kGoes) TARNO_FUZZ_CHECK(!Present(requests + name));
  }
  for (const auto& [name, bytes] : Tree(requests)) {
    (void)bytes;
    TARNO_FUZZ_CHECK(name != "TARNOREQ.JNL");
  }
  for (const auto& [name, bytes] : Tree(work + "/NODE")) {
    (void)bytes;
    TARNO_FUZZ_CHECK(name.size() < 4 || name.compare(name.size() - 4, 4, ".TMP") != 0);
  }
  const std::string log = fuzz::ReadBytes(work + "/LOGS/ACT.LOG");
  for (std::size_t i = 0; i < log.size(); ++i) {
    const auto c = static_cast<unsigned char>(log[i]);
    if (c == '\r') {
      TARNO_FUZZ_CHECK(i + 1 < log.size() && log[i + 1] == '\n');
      ++i;
      continue;
    }
    TARNO_FUZZ_CHECK(c >= 32);
  }
  // No file made anywhere but the nodes' drive, the request directory and the log's.
  for (const auto& [name, bytes] : Tree(work)) {
    (void)bytes;
    const std::string top = name.substr(0, name.find('/'));
    TARNO_FUZZ_CHECK(top == "REQ" || top == "NODE" || top == "OTHER" || top == "CD" ||
                     top == "LOGS");
  }
  return 0;
}
