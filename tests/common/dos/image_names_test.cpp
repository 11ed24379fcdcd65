// SPDX-License-Identifier: MIT
// The other names of an image's records, from their bytes: Rock Ridge NM entries,
// Joliet identifiers, and the ISO 9660 name the usual tools make of a name.

#include "common/dos/image_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarno {
namespace {

std::string Ucs2(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    out.push_back(static_cast<char>(c >> 8));
    out.push_back(static_cast<char>(c & 0xFF));
  }
  return out;
}

TEST(ImageNames, JolietIdentifiersAsCodePage437Names) {
  struct Case {
    std::u16string identifier;
    std::string name;
  };
  const Case cases[] = {
      {u"3-dim.mwb;1", "3-dim.mwb"},
      {u"README.;1", "README"},           // the version and a trailing dot gone
      {u"caf\u00e9.txt", "caf\x82.txt"},  // é is 130 in code page 437
      {u"\U0001F600.txt", "_.txt"},       // a pair of surrogates: one character it lacks
      {u"a/b", ""},                       // a separator: no name a look-up gives
      {u"..", ""},
      {std::u16string(1, u'\0'), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(JolietName(Ucs2(c.identifier)), c.name);
  }
}

TEST(ImageNames, UsualIsoNames) {
  struct Case {
    const char* name;
    bool directory;
    const char* iso;
  };
  const Case cases[] = {
      {"3-dim.mwb", false, "3_DIM.MWB"},
      {"aztec-c", true, "AZTEC_C"},
      {"v.13", true, "V_13"},
      {"longdirectoryname", true, "LONGDIRE"},
      {"notes.text", false, "NOTES.TEX"},
      {"README", false, "README"},
  };
  for (const Case& c : cases) EXPECT_EQ(UsualIsoName(c.name, c.directory), c.iso) << c.name;
}

// An area of SUSP entries, each (signature, flags or nothing, bytes).
std::vector<unsigned char> Area(std::initializer_list<std::string> entries) {
  std::vector<unsigned char> area;
  for (const std::string& entry : entries) area.insert(area.end(), entry.begin(), entry.end());
  return area;
}
std::string Nm(unsigned char flags, const std::string& piece) {
  return std::string("NM") + static_cast<char>(5 + piece.size()) + '\1' + static_cast<char>(flags) +
         piece;
}

TEST(ImageNames, RockRidgeNamesInPiecesAndWhatEndsThem) {
  {
    RockRidgeName name;
    const std::vector<unsigned char> area =
        Area({std::string("PX\x0C\x01", 4) + std::string(8, '\0'), Nm(1, "3-d"), Nm(0, "im.mwb")});
    name.Read(area);
    EXPECT_EQ(name.Name(), "3-dim.mwb");
    EXPECT_EQ(name.Next().length, 0u);
  }
  {
    // A piece that goes on in a continuation area: the CE entry names it.
    std::string ce = std::string("CE\x1C\x01", 4) + std::string(24, '\0');
    ce[4] = 20;   // sector 20
    ce[12] = 16;  // from byte 16
    ce[20] = 9;   // 9 bytes
    RockRidgeName name;
    const std::vector<unsigned char> first = Area({Nm(1, "long-"), ce});
    name.Read(first);
    EXPECT_EQ(name.Next().lsn, 20u);
    EXPECT_EQ(name.Next().offset, 16u);
    EXPECT_EQ(name.Next().length, 9u);
    const std::vector<unsigned char> rest = Area({Nm(0, "name")});
    name.Read(rest);
    EXPECT_EQ(name.Name(), "long-name");
  }
  {
    RockRidgeName current;  // "." has no name of its own
    const std::vector<unsigned char> area = Area({Nm(2, "")});
    current.Read(area);
    EXPECT_EQ(current.Name(), "");
  }
  {
    // An entry longer than the area ends it: the name before it stands alone.
    RockRidgeName damaged;
    std::vector<unsigned char> area = Area({Nm(0, "ok.txt"), std::string("NM\xF0\x01\x00", 5)});
    damaged.Read(area);
    EXPECT_EQ(damaged.Name(), "ok.txt");
  }
}

}  // namespace
}  // namespace tarno
