#include "server/desqview.h"

#include <gtest/gtest.h>

#include "server_test_fixture.h"

namespace tarno {
namespace {

TEST(DesqviewVersionText, LowBytePlusHighByteInHundredths) {
  struct Case {
    unsigned version;
    const char* text;
  };
  const Case cases[] = {
      {0x023C, "2.60"}, {0x0200, "2.00"}, {0x021A, "2.26"}, {0x0000, "0.00"},
      {0x0A05, "10.05"}, {0x0263, "2.99"}, {0x02FF, "4.55"},  // a low byte over 99 carries
  };
  for (const Case& c : cases) EXPECT_EQ(DesqviewVersionText(c.version), c.text) << c.version;
}

class DesqviewTest : public testing::ServerFixture {};

TEST_F(DesqviewTest, PresentMultitaskerIsDetectedAndCalled) {
  FakeMultitasker dv(true, 0x023C);
  Server& server = MakeServer(&dv);
  DvDetect(server);
  EXPECT_TRUE(server.desqview.DesqviewPresent);
  EXPECT_EQ(server.desqview.DesqviewVersion, 0x023C);
  DvBeginCritical(server);
  DvEndCritical(server);
  DvPause(server);
  EXPECT_EQ(dv.Calls(), (std::vector<std::string>{"detect", "begin", "end", "pause"}));
  EXPECT_FALSE(dv.Nested());
}

TEST_F(DesqviewTest, AbsentMultitaskerIsNeverCalledAfterTheCheck) {
  FakeMultitasker dv(false, 0x023C);
  Server& server = MakeServer(&dv);
  DvDetect(server);
  EXPECT_FALSE(server.desqview.DesqviewPresent);
  EXPECT_EQ(server.desqview.DesqviewVersion, 0);
  DvBeginCritical(server);
  DvEndCritical(server);
  DvPause(server);
  EXPECT_EQ(dv.Calls(), (std::vector<std::string>{"detect"}));
}

}  // namespace
}  // namespace tarno
