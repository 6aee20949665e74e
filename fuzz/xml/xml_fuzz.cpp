// Arbitrary text through the game parser, cut in two pieces at a point taken from the first byte;
// string-table documents reach the string tables for the language in the second byte.
#include <cstddef>
#include <cstdint>

#include "game_logic/gamesettings.h"
#include "loading/xml/gameparser.h"
#include "platform/os/persistent.h"
#include "system/registry.h"
#include "system/stringtable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = OSHostMapPersistent(nullptr) && System::Registry::Manager::InitClass();
  if (!ready || size < 2) return 0;
  g_GameSettings.SetWord(SETTINGS_LANGUAGE, uint32_t(int8_t(data[1])));
  const char* text = reinterpret_cast<const char*>(data + 2);
  const int length = int(size - 2);
  const int cut = length ? data[0] % (length + 1) : 0;
  Xml::GameParser parser;
  if (parser.ParseBuffer(text, cut, Xml::PARSE_MORE)) parser.ParseBuffer(text + cut, length - cut, Xml::PARSE_FINAL);
  System::StringTable::Shutdown();
  return 0;
}
