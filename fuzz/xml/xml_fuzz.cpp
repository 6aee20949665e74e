// Arbitrary text through the game parser, cut in two pieces at a point taken from the first byte;
// string-table documents reach the string tables for the language in the second byte.
#include <cstddef>
#include <cstdint>

#include "fuzz_seeds.h"
#include "game_logic/startup.h"
#include "gamerecords/gamesettings.h"
#include "loading/xml/gameparser.h"
#include "platform/os/persistent.h"
#include "system/registry.h"
#include "system/stringtable.h"
#include "writers/stringtablearchive.h"

// Seeds: the game document's elements and a string-table document our writer made, each cut
// in the middle, in the first and second language.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  const std::string game =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Game NumLevels=\"2\" StartLevel=\"1_1\">\n"
      "<Level NAME=\"1_99\"><LevelType VALUE=\"SHELL\"/><DisplayName VALUE=\"Front end\"/></Level>\n"
      "<Level NAME=\"1_1\"><LevelType VALUE=\"SINGLEPLAYER\"/><MapSize VALUE=\"SMALL\"/>"
      "<CampaignIndex VALUE=\"1\"/><MissionIndex VALUE=\"1\"/><NumObjectives VALUE=\"2\"/>"
      "<MissionName ALIAS=\"MISSION_1_1_NAME\"/><NextLevel VALUE=\"1_99\"/><Objective0 VALUE=\"1\"/></Level>\n"
      "</Game>\n";
  const std::string strings = tools::WriteStringDocument(
      {{"HELLO", true, {{"English", "Hello"}, {"French", "Bonjour"}}}, {"BYE", false, {{"English", "Bye\\nnow"}}}});
  for (uint8_t language : {uint8_t(0), uint8_t(1)}) {
    for (const auto& [name, text] : {std::pair{"game", game}, std::pair{"strings", strings}}) {
      std::vector<uint8_t> seed = {uint8_t(text.size() / 2), language};
      seed.insert(seed.end(), text.begin(), text.end());
      fuzzseeds::Write(folder, std::string(name) + std::to_string(language), seed);
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready =
      OSHostMapPersistent(nullptr) && System::Registry::Manager::InitClass() && (InstallXmlGameCallbacks(), true);
  fuzzseeds::RequireSetUp(ready, "xml");
  if (size < 2) return 0;
  g_GameSettings.SetWord(SETTINGS_LANGUAGE, uint32_t(int8_t(data[1])));
  const char* text = reinterpret_cast<const char*>(data + 2);
  const int length = int(size - 2);
  const int cut = length ? data[0] % (length + 1) : 0;
  Xml::GameParser parser;
  if (parser.ParseBuffer(text, cut, Xml::PARSE_MORE) && parser.ParseBuffer(text + cut, length - cut, Xml::PARSE_FINAL))
    fuzzseeds::PassedFirstCheck();
  System::StringTable::Shutdown();
  return 0;
}
