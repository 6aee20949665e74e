// The string-table archive loader over arbitrary bytes: the shared "strings.viv" archive is read
// as a BIG archive whose entries are string documents, each parsed with the game's XML reader
// into the tables of the language the first input byte picks.

#include <cstddef>
#include <cstdint>

#include "fuzz_disc.h"
#include "fuzz_seeds.h"
#include "gamerecords/gamesettings.h"
#include "platform/os/persistent.h"
#include "system/registry.h"
#include "system/stringtable.h"
#include "writers/stringtablearchive.h"

// Seeds: an archive of two documents (global and local strings, two languages, an escaped line
// break) and an archive of one empty document, in the first and second language.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  const std::vector<uint8_t> two = tools::WriteStringTableArchive(
      {{"menu.xml", {{"HELLO", true, {{"English", "Hello"}, {"French", "Bonjour"}}}}},
       {"level.xml", {{"BYE", false, {{"English", "Bye\\nnow"}, {"French", "Salut"}}}}}});
  const std::vector<uint8_t> empty = tools::WriteStringTableArchive({{"empty.xml", {}}});
  // One text in one language: the smallest archive that holds a string.
  fuzzseeds::Write(
      folder, "one_text",
      fuzzseeds::Prefixed({0}, tools::WriteStringTableArchive({{"a.xml", {{"A", false, {{"English", "a"}}}}}})));
  for (uint8_t language : {uint8_t(0), uint8_t(1)}) {
    fuzzseeds::Write(folder, "two_documents" + std::to_string(language), fuzzseeds::Prefixed({language}, two));
    fuzzseeds::Write(folder, "empty_document" + std::to_string(language), fuzzseeds::Prefixed({language}, empty));
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = OSHostMapPersistent(nullptr) && System::Registry::Manager::InitClass();
  fuzzseeds::RequireSetUp(ready, "string_table");
  if (size < 1 || size > (1 << 20)) return 0;
  if (!fuzzdisc::Put("data/shared/strings.viv", data + 1, size - 1)) return 0;
  g_GameSettings.SetLanguage(ELanguages(data[0] % 8));
  if (LoadLexoraStringTable(System::StringTable::LEXORA_SHARED_STRINGS)) fuzzseeds::PassedFirstCheck();
  System::StringTable::Shutdown();
  System::StringTable::RemoveAll(System::StringTable::LEXORA_GLOBAL_TABLE);
  return 0;
}
