// SPDX-License-Identifier: MIT
#include "server/desqview.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/testing/fake_multitasker.h"
#include "server/server_loop.h"
#include "support/server_fixture.h"

namespace tarno {
namespace {

// Checks how the server finds DESQview, shows its version and brackets its work with critical
// regions. A fake multitasker records the calls made to it, and the tests compare the whole list,
// so a missing, extra or misplaced call fails. DvDetect comes first, because its result decides
// whether the later services reach the multitasker at all. The last test drives the same calls
// through RunServer.
TEST(DesqviewVersionText, LowBytePlusHighByteInHundredths) {
  struct Case {
    unsigned version;
    const char* text;
  };
  // The low byte counts hundredths: 0x3C is 60, so 0x023C gives 2.60. In 0x02FF it is 255, and 2 +
  // 2.55 gives 4.55.
  const Case cases[] = {
      {0x023C, "2.60"},  {0x0200, "2.00"}, {0x021A, "2.26"}, {0x0000, "0.00"},
      {0x0A05, "10.05"}, {0x0263, "2.99"}, {0x02FF, "4.55"},  // a low byte over 99 carries
  };
  for (const Case& c : cases) EXPECT_EQ(DesqviewVersionText(c.version), c.text) << c.version;
}

class DesqviewTest : public test::ServerFixture {};

// The three services are called only when the installation check answered.
TEST_F(DesqviewTest, ServicesAreCalledOnlyWhenTheCheckAnswers) {
  struct Case {
    bool present;
    std::uint16_t version;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {true, 0x023C, {"detect", "begin", "end", "pause"}},
      {false, 0, {"detect"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.present ? "present" : "absent");
    // The fake is given 0x023C in both cases, so the 0 expected when absent shows that the version
    // counts only with an answer.
    FakeMultitasker dv(c.present, 0x023C);
    Server& server = MakeServer(&dv);
    DvDetect(server);
    EXPECT_EQ(server.desqview.DesqviewPresent, c.present);
    EXPECT_EQ(server.desqview.DesqviewVersion, c.version);
    // Called without asking for presence first: the Dv functions themselves hold the calls back.
    DvBeginCritical(server);
    DvEndCritical(server);
    DvPause(server);
    EXPECT_EQ(dv.Calls(), c.calls);
    EXPECT_FALSE(dv.Nested());
  }
}

// One pass that delivers a request and runs an event, under a present and an absent
// DESQview: the start-up line, and the regions in pairs around each command.
TEST_F(DesqviewTest, RegionsPairAroundEachDeliveryAndEachEvent) {
  namespace fs = std::filesystem;
  struct Case {
    bool present;
    std::uint16_t version;
    const char* line;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {true,
       0x0200,
       "DESQview detected!  2.00",
       {"detect", "detect", "begin", "end", "begin", "end", "pause"}},
      {false, 0x0200, "DESQview not detected!", {"detect", "detect"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Both cases use the same directory; create_directories accepts one that is already there.
    fs::create_directories(dir.Path() / "REQ");
    fs::create_directories(dir.Path() / "CD");
    test::WriteFile(dir.Path() / "CD" / "GAME.ZIP", "bytes");
    test::WriteFile(dir.Path() / "TARNOREQ.CFG",
                    "REQS REQ\r\nSCAN 2\r\nTIM1 0\r\nCMD1 EVENT\r\nHOST ON\r\n");
    // The request is written while the server runs, since a start clears waiting requests. ESC
    // comes in the same step, so the pass that serves the request is also the last.
    keys.At(10, 0, 0, [this] {
      test::WriteFile(dir.Path() / "REQ" / "LAN00001.REQ",
                      "COPY CD\\GAME.ZIP GAME.ZIP\r\n\r\n\r\n");
      keys.Press(kKeyEscape);
    });
    FakeMultitasker dv(c.present, c.version);
    // A backend of its own collects the notes, while the keys and clock stay the fixture's, so the
    // step planned above still takes place.
    test::RecordingBackend notes;
    Console noted(notes, keys, clock);
    Server server(noted, commands, dv);
    // The command recorder is shared by both cases; without this the second would still list the
    // commands of the first.
    commands.Clear();
    EXPECT_EQ(RunServer(server), 0);
    ASSERT_FALSE(notes.notes.empty());
    EXPECT_EQ(notes.notes[0], c.line);
    EXPECT_EQ(dv.Calls(), c.calls);
    EXPECT_FALSE(dv.Nested());
    EXPECT_EQ(noted.BiosOutput(), c.present);
    // The same in both cases: without DESQview the work is done just as well, only without the
    // regions. The copy goes to GAME.TMP, so a node does not find a half-written GAME.ZIP.
    EXPECT_EQ(commands.Asked(), (std::vector<AskedCommand>{
                                    AskedCommand::Copy("CD\\GAME.ZIP", "GAME.TMP", true, false),
                                    AskedCommand::Processor("/C EVENT")}));
  }
}

}  // namespace
}  // namespace tarno
