// SPDX-License-Identifier: MIT
#include "common/dos/name_index.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/dos/dos_directory.h"
#include "common/dos/dos_drives.h"
#include "common/dos/file_services.h"
#include "common/dos/host_back_end.h"
#include "common/dos/host_names.h"
#include "common/dos/text_file.h"
#include "common/text/code_page_437.h"
#include "support/child_process.h"
#include "support/scratch_directory.h"
#include "support/test_user.h"

namespace tarno {
namespace {

using test::DriveMapping;
using test::ScratchDirectory;

// Each row pairs a pattern with a name, and the loop reports both when they disagree. Pattern and
// name are split at their last dot and the two parts matched apart: "ARCHIVE.*" fails on
// "archive.tar.gz" because the part before that dot is "archive.tar", while "ARCHIVE.TAR.*"
// matches it.
TEST(WildcardMatchTest, FollowsDosRules) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      // The request files of the nodes: five "?" take up to five characters.
      {"LAN?????.REQ", "LAN00003.REQ", true},
      {"LAN?????.REQ", "lan1.req", true},
      {"LAN?????.REQ", "LAN.REQ", true},
      {"LAN?????.REQ", "LAN000003.REQ", false},
      {"LAN?????.REQ", "LAN00003.TMP", false},
      {"LAN?????.REQ", "LAN00003", false},
      {"LAN?????.TMP", "LAN00003.TMP", true},
      // "*.*" takes every name, with or without an extension.
      {"*.*", "TEST", true},
      {"*.*", "TEST.EXE", true},
      {"*.*", "archive.tar.gz", true},
      // "*" alone only names without an extension.
      {"*", "TEST", true},
      {"*", "TEST.EXE", false},
      {"A?.*", "AB.TXT", true},
      {"A?.*", "A.TXT", true},
      {"A?.*", "ABC.TXT", false},
      {"A?.*", "BA.TXT", false},
      // "?" at the end of a part may match nothing.
      {"???T.???", "TEST", true},
      {"???T.???", "TEST.C", true},
      {"???T.???", "BEST.EXEC", false},
      {"?EST", "TEST", true},
      {"?EST", "EST", false},  // "?" before other characters must take one
      // "*" ends its own part only.
      {"T*.E*", "TEST.EXE", true},
      {"T*X.EXE", "TEST.EXE", true},  // the characters after "*" are never looked at
      {"*.EXE", "TEST.COM", false},
      // Case and long names.
      {"test.exe", "TEST.EXE", true},
      {"*.BBS", "files.bbs", true},
      {"DESCRIPTION.*", "description.txt", true},
      {"????????.???", "LONGERNAME.TXT", false},
      // Split at the last dot.
      {"*.GZ", "archive.tar.gz", true},
      {"ARCHIVE.*", "archive.tar.gz", false},
      {"ARCHIVE.TAR.*", "archive.tar.gz", true},
      {"TEST.", "TEST", true},
      {"FILE.TXT", "FILE.TXT", true},
      {"FILE.TXT", "FILE.TX", false},
      {"\x82*.*", "\x82t\x82.txt", true},  // bytes above 127 compare as they are
      {"\x90*.*", "\x82t\x82.txt", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match)
        << "pattern \"" << c.pattern << "\" name \"" << c.name << "\"";
  }
}

// Copies out the entry strings in the order given, so that the tests compare contents and order
// and not the addresses of the index's names.
std::vector<std::string> Entries(const std::vector<const NameIndex::Name*>& names) {
  std::vector<std::string> out;
  out.reserve(names.size());
  for (const NameIndex::Name* name : names) out.push_back(name->entry);
  return out;
}

TEST(NameIndexTest, FindsExactFirstThenTheFirstIgnoringCase) {
  NameIndex index;
  for (const char* name :
       {"readme.txt", "README.TXT", "ReadMe.Txt", "other", "AB", "ab.", "A.B."}) {
    index.Add(name, name);
  }
  // Asserted before the pointer is used: a null result ends the test here and not in a crash on
  // the next line.
  ASSERT_NE(index.Find("ReadMe.Txt"), nullptr);
  EXPECT_EQ(index.Find("ReadMe.Txt")->entry, "ReadMe.Txt");
  EXPECT_EQ(index.Find("README.txt")->entry, "README.TXT");  // first in byte order
  EXPECT_EQ(index.Find("nothing"), nullptr);
  // No name is spelled "readme.TXT", so there is no exact match to lead and the three come in
  // plain byte order, capitals before small letters.
  EXPECT_EQ(Entries(index.Matches("readme.TXT")),
            (std::vector<std::string>{"README.TXT", "ReadMe.Txt", "readme.txt"}));

  index.Insert("Readme.txt", "Readme.txt");
  index.Insert("Readme.txt", "Readme.txt");  // once only
  index.Remove("README.TXT", "README.TXT");
  // The exact spelling leads although its small "r" sorts last. The others follow in byte order:
  // "ReadMe.Txt" before "Readme.txt", since "M" is below "m".
  EXPECT_EQ(Entries(index.Matches("readme.txt")),
            (std::vector<std::string>{"readme.txt", "ReadMe.Txt", "Readme.txt"}));
}

// WildcardMatch, tested on its own above, serves as the reference: it is asked about each name in
// turn, and PlainMatches must give the same set. None of the patterns holds a "*" or "?".
TEST(NameIndexTest, PlainPatternsMatchAsTheWildcardRulesDo) {
  const std::vector<std::string> names = {"AB",  "ab.",  "AB.C",    "a.b.",
                                          "A.B", "AB..", ".HIDDEN", "abc"};
  NameIndex index;
  for (const std::string& name : names) index.Add(name, name);
  for (const char* pattern : {"AB", "ab.", "AB.C", "A.B.", "A.B", "AB..", ".hidden", "ABC.", "."}) {
    std::vector<std::string> expected;
    for (const std::string& name : names) {
      if (WildcardMatch(pattern, name)) expected.push_back(name);
    }
    std::vector<std::string> got = Entries(index.PlainMatches(pattern));
    // Both lists are sorted because only the set of names is compared here, not the order in which
    // PlainMatches gives them.
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected) << "pattern " << pattern;
  }
}

// Inserts and removes in any order, growth and the move of the last name into a
// removed one's place included, leave every answer as a plain list would give it.
TEST(NameIndexTest, AnswersStayThoseOfAPlainListThroughInsertsAndRemoves) {
  // The form is what a question is compared with; the entry is the host's own name and tells two
  // names apart when their forms are the same.
  struct Named {
    std::string form, entry;
  };
  // Two host names that share one code page 437 form, and names equal ignoring case.
  const std::vector<Named> pool = {{"GAME.ZIP", "GAME.ZIP"},
                                   {"game.zip", "game.zip"},
                                   {"Game.Zip", "Game.Zip"},
                                   {"x_", "x\xff"},
                                   {"x_", "x\xfe"},
                                   {"X_", "X_"},
                                   {"AB", "AB"},
                                   {"ab.", "ab."},
                                   {"a.b.", "a.b."},
                                   {"README", "README"},
                                   {"readme", "readme"},
                                   {"other.txt", "other.txt"}};
  const std::vector<std::string> asked = {"GAME.ZIP", "game.zip", "GaMe.ZiP", "x_",     "X_",
                                          "ab",       "AB.",      "A.B.",     "readme", "none"};
  NameIndex index;
  std::vector<Named> model;
  // A fixed seed makes each run take the same steps, so a failure reported at some step comes back
  // at that step.
  unsigned state = 12345;
  auto next = [&state](unsigned range) {
    // The unsigned arithmetic wraps by definition. The result is taken from the upper bits, as the
    // low bits of such a generator repeat after a short period. The range must not be zero.
    state = state * 1103515245u + 12345u;
    return (state >> 16) % range;
  };
  // Takes the list by value, so sorting leaves the model itself as it was. Strings compare as
  // unsigned bytes, which puts "x\xfe" before "x\xff" and both after "X_".
  auto ordered = [](std::vector<Named> names) {
    std::sort(names.begin(), names.end(),
              [](const Named& a, const Named& b) { return a.entry < b.entry; });
    return names;
  };
  auto equal_ignoring_case = [](const std::string& a, const std::string& b) {
    // The sizes are compared first because std::equal reads as many characters of b as a has. It
    // also keeps "AB" and "ab." apart here, though the plain patterns treat a trailing dot
    // differently.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return UpperAscii(x) == UpperAscii(y);
           });
  };
  for (int step = 0; step < 3000; ++step) {
    // Fillers so the table grows and chains share buckets.
    if (step % 3 == 0) {
      // Gives F0 to F399. No question asks for such a name, so the model need not hold them, and
      // the step goes on without checking the answers.
      const std::string filler = "F" + std::to_string(next(400));
      if (next(2) == 0) {
        index.Insert(filler, filler);
      } else {
        index.Remove(filler, filler);
      }
      continue;
    }
    const Named& name = pool[next(static_cast<unsigned>(pool.size()))];
    // Looked up by entry, not by form: the two entries with the form "x_" must be inserted and
    // removed independently of each other.
    auto in_model = std::find_if(model.begin(), model.end(),
                                 [&](const Named& n) { return n.entry == name.entry; });
    if (next(2) == 0) {
      index.Insert(name.form, name.entry);
      if (in_model == model.end()) model.push_back(name);
    } else {
      // Called whether or not the name is present, so removing an absent name is tested too: it
      // must leave the answers unchanged. The insert above likewise meets names that are already
      // there.
      index.Remove(name.form, name.entry);
      if (in_model != model.end()) model.erase(in_model);
    }
    for (const std::string& question : asked) {
      // The expected answer is built in two groups. For "x_" with all three such names present,
      // the exact group is "x\xfe", "x\xff" and the other is "X_", which comes last although it
      // sorts first.
      std::vector<std::string> exact, others;
      for (const Named& n : ordered(model)) {
        if (!equal_ignoring_case(n.form, question)) continue;
        (n.form == question ? exact : others).push_back(n.entry);
      }
      std::vector<std::string> expected = exact;
      expected.insert(expected.end(), others.begin(), others.end());
      ASSERT_EQ(Entries(index.Matches(question)), expected) << question << " step " << step;
      const NameIndex::Name* found = index.Find(question);
      // Find must agree with the front of Matches. The "-" stands for no answer on both sides, so
      // neither a null pointer nor an empty list is read.
      ASSERT_EQ(found == nullptr ? std::string("-") : found->entry,
                expected.empty() ? std::string("-") : expected.front())
          << question << " step " << step;
    }
  }
}

// Makes an empty file by plain system calls, past the back end under test, as another program
// would. An existing file is not emptied, and a failed open shows only in the look-up that
// follows.
void Touch(const std::string& path) {
  const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
  if (fd >= 0) close(fd);
}

// A file another program creates, deletes or renames is seen by the very next look-up,
// however soon after the last one, with and without watches on the directory.
class FreshIndexTest : public ::testing::TestWithParam<bool> {};

TEST_P(FreshIndexTest, ChangesOfOtherProgramsAreSeenAtOnce) {
  ScratchDirectory dir;
  for (int i = 0; i < 50; ++i) Touch(dir / ("F" + std::to_string(i) + ".DAT"));
  HostBackEnd host(GetParam());
  std::string found;
  for (int i = 0; i < 200; ++i) {
    const std::string name = "new" + std::to_string(i) + ".txt";
    const std::string asked = "NEW" + std::to_string(i) + ".TXT";
    // Besides checking that the name is absent, this look-up makes the back end answer for the
    // directory before the change, so an answer kept from it would show as wrong after the file is
    // made.
    ASSERT_EQ(host.FindEntry(dir.Path(), asked, found), 2) << i;
    Touch(dir / name);
    ASSERT_EQ(host.FindEntry(dir.Path(), asked, found), 0) << i;
    EXPECT_EQ(found, name);
    // A rename changes two answers at once: the old name must give 2, file not found, and the new
    // one 0.
    ASSERT_EQ(std::rename((dir / name).c_str(), (dir / ("old" + std::to_string(i))).c_str()), 0);
    ASSERT_EQ(host.FindEntry(dir.Path(), asked, found), 2) << i;
    ASSERT_EQ(host.FindEntry(dir.Path(), "OLD" + std::to_string(i), found), 0) << i;
    ASSERT_EQ(unlink((dir / ("old" + std::to_string(i))).c_str()), 0);
    ASSERT_EQ(host.FindEntry(dir.Path(), "OLD" + std::to_string(i), found), 2) << i;
  }
}

TEST_P(FreshIndexTest, AChildProcessCreatingFilesIsSeenToo) {
  ScratchDirectory dir;
  HostBackEnd host(GetParam());
  std::string found;
  // Asked before the child runs, so that the back end already knows the directory when another
  // process changes it.
  ASSERT_EQ(host.FindEntry(dir.Path(), "CHILD.TXT", found), 2);
  ASSERT_EQ(test::RunInChild([&] {
              Touch(dir / "child.txt");
              return 0;
            }),
            0);
  EXPECT_EQ(host.FindEntry(dir.Path(), "CHILD.TXT", found), 0);
  EXPECT_EQ(found, "child.txt");
}

// Bool() gives false and true, so each test of the suite runs once with either value passed to
// HostBackEnd.
INSTANTIATE_TEST_SUITE_P(WatchedAndNot, FreshIndexTest, ::testing::Bool());

TEST(NodeDirectoryIndexTest, AWatchedDirectoryIsReadOnceForManyLookUpsAndCreates) {
  // The server's node directory: many files, and a new one created for each request.
  ScratchDirectory dir;
  for (int i = 0; i < 2000; ++i) Touch(dir / ("file" + std::to_string(i) + ".zip"));
  DosDrives drives;
  // Makes this table the active one, so the creates and searches below go through it and its own
  // host back end does the counting. It is declared after the table and therefore ends before it.
  DosDrivesScope scope(drives);
  DriveMapping c('C', dir.Path());
  for (int i = 0; i < 100; ++i) {
    const std::string name = "C:\\GAME" + std::to_string(i) + ".ZIP";
    TextFile file;
    ASSERT_EQ(file.Create(name), 0);
    file.Close();
    DirectorySearch search;
    ASSERT_EQ(search.FindFirst(name, 32), 0);
    EXPECT_EQ(search.Current().hostName, "GAME" + std::to_string(i) + ".ZIP");
    ASSERT_EQ(search.FindFirst("C:\\FILE" + std::to_string(i) + ".ZIP", 32), 0);
    EXPECT_EQ(search.Current().hostName, "file" + std::to_string(i) + ".zip");
  }
  // A hundred creates and two hundred searches may cost two directory reads at most. Reading again
  // after each create would take about a hundred.
  EXPECT_LE(drives.Host()->DirectoryReads(), 2u);
}

TEST(DirectorySnapshotTest, AnswersAsFindFirstDoes) {
  ScratchDirectory dir;
  for (const char* name :
       {"Game.zip", "GAME.ZIP", "readme", "AB.", ".hidden", "Sub/x", "tool.EXE", "path:"}) {
    dir.Write(name, "bytes");
  }
  DriveMapping e('E', dir.Path());
  // Mask 0x20 is the archive attribute; 0x16 adds up hidden (0x02), system (0x04) and directory
  // (0x10), which brings ".hidden" and "Sub" into the comparison.
  for (std::uint8_t mask : {std::uint8_t{0x20}, std::uint8_t{0x16}}) {
    DirectorySnapshot snapshot;
    ASSERT_EQ(snapshot.Read("E:\\", mask), 0);
    for (const char* name :
         {"GAME.ZIP", "game.zip", "README", "README.", "ab", "AB.", ".HIDDEN", "SUB", "TOOL.EXE",
          "TOOL", "NONE", "*.ZIP", "SUB\\X", "GAME.ZIP  ", "PATH:"}) {
      SCOPED_TRACE(std::string(name) + " mask " + std::to_string(mask));
      DirectorySearch search;
      const int found = search.FindFirst(std::string("E:\\") + name, mask);
      const DirectoryEntry* entry = snapshot.Find(name);
      // A snapshot answers for single names only. FindFirst may well find something for "*.ZIP" or
      // "SUB\\X", so these leave the loop before the two results are compared.
      if (std::string_view(name).find_first_of("*\\") != std::string_view::npos) {
        EXPECT_EQ(entry, nullptr);
        continue;
      }
      ASSERT_EQ(entry != nullptr, found == 0);
      if (entry == nullptr) continue;
      EXPECT_EQ(entry->hostName, search.Current().hostName);
      EXPECT_EQ(entry->size, search.Current().size);
      EXPECT_EQ(entry->dosTime, search.Current().dosTime);
    }
  }
  DirectorySnapshot missing;
  EXPECT_EQ(missing.Read("E:\\NOWHERE\\", 0x20), 3);
  // After a failed read, here 3 for a path not found, the snapshot has no entries and a look-up
  // gives null.
  EXPECT_EQ(missing.Find("GAME.ZIP"), nullptr);
}

// Whether a file can be read is known from the directory read, without opening it:
// a file this user may not read keeps its size and date, and says so.
TEST(DirectorySnapshotTest, TellsWhichFilesCanBeRead) {
  ScratchDirectory dir;
  dir.Write("OPEN.ZIP", "open bytes");
  dir.Write("SHUT.ZIP", "shut");
  ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
  ASSERT_EQ(chmod((dir / "OPEN.ZIP").c_str(), 0644), 0);
  ASSERT_EQ(chmod((dir / "SHUT.ZIP").c_str(), 0), 0);
  DriveMapping e('E', dir.Path());
  const int result = test::RunInChild(
      [] {
        DirectorySnapshot snapshot;
        if (snapshot.Read("E:\\", 0x20) != 0) return 1;
        const SurveyedEntry* open = snapshot.Find("open.zip");
        const SurveyedEntry* shut = snapshot.Find("SHUT.ZIP");
        if (open == nullptr || shut == nullptr) return 2;
        if (!open->readable || open->size != 10) return 3;
        if (shut->readable || shut->size != 4) return 4;
        return 0;
      },
      true);
  if (result == test::kChildCannotDrop) GTEST_SKIP() << "needs root, to drop to an ordinary user";
  EXPECT_EQ(result, 0);
}

namespace {

// An access list that refuses `uid` what the mode's group and other bits show (r--), as
// setfacl -m u:UID:--- writes it: the kernel's stored form, little-endian words.
bool RefuseReadingTo(const std::filesystem::path& file, uid_t uid) {
  std::string acl;
  auto word = [&acl](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) acl.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
  };
  word(2, 4);  // the version
  constexpr std::uint32_t kAnyone = 0xFFFFFFFF;
  const struct {
    std::uint32_t tag, perm, id;
  } entries[] = {{0x01, 6, kAnyone},   // the owner
                 {0x02, 0, uid},       // the named user: nothing
                 {0x04, 4, kAnyone},   // the owning group
                 {0x10, 4, kAnyone},   // the mask
                 {0x20, 4, kAnyone}};  // others
  for (const auto& entry : entries) {
    word(entry.tag, 2);
    word(entry.perm, 2);
    word(entry.id, 4);
  }
  return setxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
}

}  // namespace

// The survey knows without the kernel's check only that a file its owner may read is
// readable by its owner; a file that the owner's bits or an access list refuse this
// user stays unreadable, whatever the other bits show.
TEST(DirectorySnapshotTest, AFileTheUserMayNotReadIsUnreadableWhateverElseItsBitsShow) {
  test::TestUser user("rd");
  if (!user.Made()) GTEST_SKIP() << test::TestUser::Needs();
  ScratchDirectory dir;
  ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
  struct Case {
    const char* name;
    bool owned;  // by the user, else by root
    mode_t mode;
    bool readable;
  };
  const Case cases[] = {
      {"MINE.ZIP", true, 0400, true},      // the owner's read bit
      {"MINEOUT.ZIP", true, 0044, false},  // only the group and others may read
      {"MINENONE.ZIP", true, 0000, false},
      {"OTHERS.ZIP", false, 0604, true},   // others may read; the user is no owner
      {"LISTED.ZIP", false, 0644, false},  // others may read, the access list refuses
  };
  bool listed = false;
  for (const Case& c : cases) {
    dir.Write(c.name, "bytes");
    const std::filesystem::path file = dir / c.name;
    ASSERT_EQ(chown(file.c_str(), c.owned ? user.Uid() : 0, 0), 0);
    ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
    // The list sets the mode's group bits to its mask, r--: the mode stays 0644.
    if (std::string_view(c.name) == "LISTED.ZIP") listed = RefuseReadingTo(file, user.Uid());
  }
  DriveMapping e('E', dir.Path());
  const uid_t uid = user.Uid();
  const int result = test::RunInChild([&] {
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(uid) != 0) return 100;
    DirectorySnapshot snapshot;
    if (snapshot.Read("E:\\", 0x20) != 0) return 101;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      if (std::string_view(cases[i].name) == "LISTED.ZIP" && !listed) continue;
      const SurveyedEntry* entry = snapshot.Find(cases[i].name);
      if (entry == nullptr) return 102;
      if (entry->readable != cases[i].readable) return static_cast<int>(1 + i);
    }
    return 0;
  });
  ASSERT_NE(result, 100) << "could not become " << user.Name();
  EXPECT_EQ(result, 0) << "wrong for "
                       << (result >= 1 && result <= 5 ? cases[result - 1].name : "?");
  if (!listed) GTEST_SKIP() << "no access lists on /tmp: the case of the listed user was not run";
}

TEST(DosDrivesTest, AFreshTableInstalledForAScopeIsTheOneUsed) {
  ScratchDirectory dir;
  dir.Write("A.TXT", "x");
  DriveMapping d('D', dir.Path());
  DosDrives first;
  {
    DosDrivesScope scope(first);
    EXPECT_EQ(&ActiveDosDrives(), &first);
    DosDrives second;
    {
      DosDrivesScope inner(second);
      EXPECT_EQ(&ActiveDosDrives(), &second);
      std::uint64_t size = 0;
      // The drive was mapped before either table was made, and the inner table still resolves it,
      // ignoring case.
      EXPECT_EQ(GetFileSize("d:\\a.txt", size), 0);
      EXPECT_EQ(size, 1u);
    }
    EXPECT_EQ(&ActiveDosDrives(), &first);
  }
  EXPECT_NE(&ActiveDosDrives(), &first);

  // Two program objects whose lives overlap: the first may end before the second.
  auto a = std::make_unique<DosDrives>();
  // Held by pointer so that the scopes can be ended out of order, which nested blocks would not
  // allow.
  auto a_scope = std::make_unique<DosDrivesScope>(*a);
  DosDrives b;
  auto b_scope = std::make_unique<DosDrivesScope>(b);
  // Ending the older scope first must not disturb the newer one: b stays active.
  a_scope.reset();
  EXPECT_EQ(&ActiveDosDrives(), &b);
  b_scope.reset();
  // The table a was active when b's scope began, but its own scope has ended since, so ending b's
  // scope must not bring it back.
  EXPECT_NE(&ActiveDosDrives(), a.get());
  EXPECT_NE(&ActiveDosDrives(), &b);
}

}  // namespace
}  // namespace tarno
