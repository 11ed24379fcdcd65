// SPDX-License-Identifier: MIT
#include "server/config_warnings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "server/server_config.h"

namespace tarno {
namespace {

// Each line as written, and the warning it gives (empty: none).
TEST(ConfigWarningsTest, TheLinesThatAreReadOtherwiseThanMeant) {
  struct Case {
    const char* line;
    // Compared as a whole, so a change of wording in a warning must be made here too.
    const char* problem;
  };
  // Times past the day never run: 24:00 is already 1440 minutes. Minutes over 59 carry, so 12:60
  // is 720 + 60 = 780 minutes, or 13:00. A one-digit hour such as 2:30 shifts the digits out of
  // place and reads as 00:00, while a wrong separator, as in 04.30, does no harm to the value. A
  // negative number gives a warning for KEEP but none for TIM2.
  const std::vector<Case> cases = {
      {"REQS C:\\REQ", ""},
      {"", ""},
      {"     ", ""},
      {"QUIT", ""},
      {"quit now", ""},
      {"HOST ON", ""},
      {"path c:\\util", ""},
      {"REQ /x", "unknown keyword REQ; the line is ignored"},
      {"  tim5 10", "unknown keyword TIM5; the line is ignored"},
      {"GARBAGE", "unknown keyword GARBAGE; the line is ignored"},
      {"SCAN", "SCAN has no value; the line is ignored"},
      {"CMD1   ", "CMD1 has no value; the line is ignored"},
      {"SCAN 0", ""},
      {"SCAN $1F", ""},
      {"SCAN five", "the number FIVE cannot be read; SCAN waits 2 seconds"},
      {"TIM1 99999999999",
       "the number 99999999999 cannot be read; it counts as 0 minutes (every pass)"},
      {"TIM2 -5", ""},
      {"TIM3 04:30", ""},
      {"TIM4 23:59", ""},
      {"TIM3 00:00", ""},
      {"TIM3 25:99", "25:99 is not a time of day HH:MM (00:00 to 23:59); the event never runs"},
      {"TIM3 24:00", "24:00 is not a time of day HH:MM (00:00 to 23:59); the event never runs"},
      {"TIM4 12:60", "12:60 is not a time of day HH:MM (00:00 to 23:59); read as 13:00"},
      {"TIM3 2:30", "2:30 is not a time of day HH:MM (00:00 to 23:59); read as 00:00"},
      {"TIM3 04.30", "04.30 is not a time of day HH:MM (00:00 to 23:59); read as 04:30"},
      {"TIM4 4:30PM", "4:30PM is not a time of day HH:MM (00:00 to 23:59); read as 00:00"},
      {"KEEP 120", ""},
      {"KEEP 0", ""},
      {"KEEP two minutes",
       "the number TWO MINUTES cannot be read as seconds; KEEP is 0 (a start drops every "
       "waiting request)"},
      {"KEEP -5",
       "the number -5 cannot be read as seconds; KEEP is 0 (a start drops every waiting request)"},
  };
  for (const Case& c : cases) {
    // Keywords match in either case, and the warning quotes them in capitals: tim5 comes back as
    // TIM5.
    const std::optional<std::string> problem = ConfigLineProblem(PrepareConfigLine(c.line));
    // A line without a problem gives no value, which value_or turns into the empty text of the
    // table.
    EXPECT_EQ(problem.value_or(""), c.problem) << '"' << c.line << '"';
  }
}

TEST(ConfigWarningsTest, TheWarningNamesFileLineAndText) {
  EXPECT_EQ(ConfigWarningText({7, "REQ /x", "unknown keyword REQ; the line is ignored"}),
            "TARNOREQ.CFG line 7: REQ /x: unknown keyword REQ; the line is ignored");
  // Byte 0x82 is an e with an acute accent in code page 437, and C3 A9 is the same letter in
  // UTF-8. A hex escape takes in any hex digits after it, so take care when adding letters behind
  // one.
  EXPECT_EQ(ConfigWarningText({1, "CMD1 CAF\x82", "x"}), "TARNOREQ.CFG line 1: CMD1 CAF\xC3\xA9: x")
      << "code page 437 shown as UTF-8";
}

}  // namespace
}  // namespace tarno
