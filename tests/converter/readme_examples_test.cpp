// SPDX-License-Identifier: MIT
// The README's examples of the converter run as printed: each shell block of its
// converter section, in an empty directory, against the bundled sample disc, ends with
// exit code 0 and nothing on standard error; what the README shows the disc walk
// writing for the sample disc is what it writes.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/converter_run.h"
#include "support/scratch_directory.h"
#include "support/shell.h"

namespace tarno {
namespace {

struct Block {
  std::string info;  // what follows the opening fence: "sh", or nothing
  std::string text;
};

// The fenced blocks of the README's section `heading`, in order.
std::vector<Block> SectionBlocks(const std::string& readme, const std::string& heading) {
  const std::size_t start = readme.find("\n" + heading + "\n");
  if (start == std::string::npos) return {};
  const std::size_t end = readme.find("\n## ", start + heading.size() + 1);
  const std::string section = readme.substr(start, end - start);
  std::vector<Block> blocks;
  for (std::size_t at = section.find("\n```"); at != std::string::npos;) {
    const std::size_t info_end = section.find('\n', at + 1);
    const std::size_t close = section.find("\n```", info_end);
    if (info_end == std::string::npos || close == std::string::npos) break;
    blocks.push_back({section.substr(at + 4, info_end - at - 4),
                      section.substr(info_end + 1, close - info_end)});
    at = section.find("\n```", section.find('\n', close + 1));
  }
  return blocks;
}

std::string WithoutCarriageReturns(std::string text) {
  std::erase(text, '\r');
  return text;
}

TEST(ReadmeExamples, TheConvertersExamplesRunAsPrinted) {
  ASSERT_TRUE(test::ProgramBuilt(test::kConverterProgram));
  const std::string readme = test::FileContents(std::string(TARNO_SOURCE_DIR) + "/README.md");
  const std::vector<Block> blocks = SectionBlocks(readme, "## Using the converter");
  // The top directory the examples name as $TARNO: the sample disc, and the programs
  // of this build.
  test::ScratchDirectory top;
  std::filesystem::create_directory_symlink(std::string(TARNO_SOURCE_DIR) + "/examples",
                                            top / "examples");
  std::filesystem::create_directories(top / "build");
  std::filesystem::create_directory_symlink(TARNO_BIN_DIR, top / "build/bin");

  std::size_t run = 0;
  bool walked = false;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i].info != "sh") continue;
    ++run;
    SCOPED_TRACE(blocks[i].text);
    test::ScratchDirectory work;
    work.Write("example.sh", blocks[i].text);
    const std::string command =
        "cd " + test::Quote(work.Path()) +
        " && env -i PATH=\"$PATH\" HOME=\"$HOME\" TERM=dumb TARNO=" + test::Quote(top.Path()) +
        " sh -e example.sh >out.txt 2>err.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << work.Read("out.txt") << work.Read("err.txt");
    EXPECT_EQ(work.Read("err.txt"), "");
    // The disc walk: the report and the listing section the README shows next.
    if (blocks[i].text.find(" /S\n") == std::string::npos) continue;
    walked = true;
    ASSERT_LT(i + 2, blocks.size());
    const std::string out = work.Read("out.txt");
    EXPECT_TRUE(out.starts_with(blocks[i + 1].text)) << out;
    const std::string configuration = WithoutCarriageReturns(work.Read("TARNODIR.CFG"));
    const std::size_t end = configuration.find("\nEND\n");
    ASSERT_NE(end, std::string::npos) << configuration;
    EXPECT_EQ(configuration.substr(end + 1), blocks[i + 2].text);
    EXPECT_EQ(WithoutCarriageReturns(work.Read("TARNODIR.FAR")),
              "DIR1.LST Utilities\nDIR2.LST Games for DOS\n");
  }
  EXPECT_GE(run, 5u) << "the README's converter section lost its examples";
  EXPECT_TRUE(walked) << "no example of the disc walk (/S) in the README";
}

}  // namespace
}  // namespace tarno
