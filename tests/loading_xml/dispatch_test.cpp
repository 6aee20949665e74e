// Game-data documents reach the handlers of their top-level elements; nested elements stay with
// the entry that takes them or find their own.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "corelib/sysprint_host.h"
#include "loading/resourcemanager/filetypexml.h"
#include "loading/xml/gameparser.h"
#include "loading/xml/stringtablehandler_local.h"
#include "loading/xml/xmlgamecallbacks.h"

namespace {
std::vector<std::string> g_log;
}  // namespace

namespace {
// Recording handlers for two owners' entries, installed as the game installs its table. The HUD
// entry keeps nested elements whose names begin with "Item" and lets the others go.
int RecordHudStart(const Xml::GameParser&, unsigned, const char* name, const char**) {
  g_log.push_back(std::string("hud<") + name);
  return std::string(name).rfind("Item", 0) == 0 ? 1 : 0;
}
int RecordHudEnd(const Xml::GameParser&, unsigned, const char* name) {
  g_log.push_back(std::string("hud>") + name);
  return 0;
}
int RecordVehicleStart(const Xml::GameParser&, unsigned, const char* name, const char**) {
  g_log.push_back(std::string("veh<") + name);
  return 1;
}
int RecordVehicleEnd(const Xml::GameParser&, unsigned, const char* name) {
  g_log.push_back(std::string("veh>") + name);
  return 0;
}

const Xml::GameCallback kTable[] = {
    {0x37B529F2, &RecordHudStart, &RecordHudEnd},
    {0xF0C204F2, &Xml::StringTableHandler::ElementStart, &Xml::StringTableHandler::ElementEnd},
    {0x24C51A9C, &RecordVehicleStart, &RecordVehicleEnd},
    {0, nullptr, nullptr},
};

// Every test here parses with the recording table, and leaves the parser as it found it.
class XmlDispatch : public ::testing::Test {
 protected:
  void SetUp() override { Xml::SetGameCallbacks(kTable); }
  void TearDown() override { Xml::SetGameCallbacks(nullptr); }
};
}  // namespace

namespace {

const std::string kDocument =
    "<?xml version=\"1.0\"?>\n"
    "<Root>\n"
    "  <HUD><Item/><Vehicle><Wheel/></Vehicle><Deep><Item/></Deep><ItemTwo/></HUD>\n"
    "  <vehicle/>\n"
    "  <Unknown><Hud/></Unknown>\n"
    "  <H\xC3\x9C"
    "D/>\n"
    "</Root>\n";

const std::vector<std::string> kExpected = {
    "hud<HUD",  "hud<Item",    "hud>Item",    "hud<Vehicle", "veh<Vehicle", "veh<Wheel",   "veh>Wheel", "veh>Vehicle",
    "hud<Deep", "hud<ItemTwo", "hud>ItemTwo", "hud>HUD",     "veh<vehicle", "veh>vehicle", "hud<Hud",   "hud>Hud",
};

TEST_F(XmlDispatch, TopLevelElementsReachTheirEntries) {
  g_log.clear();
  Xml::BufferReader(kDocument.data(), int(kDocument.size()), Xml::PARSE_FINAL);
  EXPECT_EQ(g_log, kExpected);
}

TEST_F(XmlDispatch, ADocumentInTwoPiecesGivesTheSameCalls) {
  for (size_t cut : {size_t(1), size_t(30), kDocument.find("<Wheel") + 3, kDocument.size() - 2}) {
    SCOPED_TRACE(cut);
    g_log.clear();
    Xml::GameParser parser;
    EXPECT_TRUE(parser.ParseBuffer(kDocument.data(), int(cut), Xml::PARSE_MORE));
    EXPECT_TRUE(parser.ParseBuffer(kDocument.data() + cut, int(kDocument.size() - cut), Xml::PARSE_FINAL));
    EXPECT_EQ(g_log, kExpected);
  }
}

TEST_F(XmlDispatch, TableLookupFindsTheFirstEntryOrNone) {
  EXPECT_EQ(Xml::DataHandler::FindCallback(0x37B529F2)->start, &RecordHudStart);
  EXPECT_EQ(Xml::DataHandler::FindCallback(0xF0C204F2)->start, &Xml::StringTableHandler::ElementStart);
  EXPECT_EQ(Xml::DataHandler::FindCallback(0x12345678), nullptr);
  EXPECT_EQ(Xml::DataHandler::FindCallback(0), nullptr);
}

// Twelve levels of <ItemN> inside <HUD>: the HUD entry sees the first ten levels only, and the
// element after the deep chain is dispatched normally again.
TEST_F(XmlDispatch, NestingBeyondTenLevelsIsIgnored) {
  std::string xml = "<HUD>";
  for (int i = 2; i <= 12; ++i) xml += "<Item" + std::to_string(i) + ">";
  for (int i = 12; i >= 2; --i) xml += "</Item" + std::to_string(i) + ">";
  xml += "<ItemAfter/></HUD>";
  g_log.clear();
  Xml::GameParser parser;
  ASSERT_TRUE(parser.ParseBuffer(xml.data(), int(xml.size()), Xml::PARSE_FINAL));
  std::vector<std::string> expected = {"hud<HUD"};
  for (int i = 2; i <= 10; ++i) expected.push_back("hud<Item" + std::to_string(i));
  for (int i = 10; i >= 2; --i) expected.push_back("hud>Item" + std::to_string(i));
  expected.insert(expected.end(), {"hud<ItemAfter", "hud>ItemAfter", "hud>HUD"});
  EXPECT_EQ(g_log, expected);
}

// A malformed document's recovery, seen through the recording entries.
using XmlParse = XmlDispatch;

TEST_F(XmlParse, AMalformedDocumentReportsItsLineAndTheParserRecovers) {
  const std::string bad = "<HUD>\n<Item>\n</HUD>\n";
  g_log.clear();
  Xml::GameParser parser;
  SysPrintMsgSetVerbose(true);
  testing::internal::CaptureStderr();
  const bool parsed = parser.ParseBuffer(bad.data(), int(bad.size()), Xml::PARSE_FINAL);
  const std::string printed = testing::internal::GetCapturedStderr();
  SysPrintMsgSetVerbose(false);
  EXPECT_FALSE(parsed);
  EXPECT_NE(printed.find("mismatched tag at line 3"), std::string::npos) << printed;
  // The calls made before the error stand.
  EXPECT_EQ(g_log, (std::vector<std::string>{"hud<HUD", "hud<Item"}));

  g_log.clear();
  const std::string good = "<Vehicle/>";
  EXPECT_TRUE(parser.ParseBuffer(good.data(), int(good.size()), Xml::PARSE_FINAL));
  // The next document starts outside the elements the bad one left open.
  EXPECT_EQ(g_log, (std::vector<std::string>{"veh<Vehicle", "veh>Vehicle"}));
}

}  // namespace

namespace {

// An XML document carried in a resource stream is parsed by the game parser when its resource
// ends.
TEST_F(XmlDispatch, StreamedDocumentsReachTheGameParser) {
  using Loading::ResourceManager::FileTypeXML;
  FileTypeXML::InitClass();
  FileTypeXML* type = FileTypeXML::GetSingleton();
  ASSERT_NE(type, nullptr);
  const std::string xml = "<HUD><Item/></HUD>";
  const Velmora::ResourceManager::Id id("FileTypeXML");
  char* buffer = static_cast<char*>(type->Allocate(id, 1, int(xml.size())));
  ASSERT_NE(buffer, nullptr);
  std::memcpy(buffer, xml.data(), xml.size());
  g_log.clear();
  type->EndResource(id, 1);
  EXPECT_EQ(g_log, (std::vector<std::string>{"hud<HUD", "hud<Item", "hud>Item", "hud>HUD"}));
}

}  // namespace
