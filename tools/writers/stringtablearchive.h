#pragma once
// Writes the localisation tool's string documents (XML) and the string-table archives that hold
// them ("strings.viv", "stringMP.viv": BIG archives of documents).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tools {

// The documents' root element: a name whose upper-cased CRC-32 is the id the game reads
// (0xF0C204F2).
inline constexpr const char* kStringTableRootElement = "StringTable_XCAAO3E";

struct LocalisedString {
  std::string name;     // the string id is the case-sensitive CRC-32 of it
  bool global = false;  // GlobalString (shared documents) or LocalString (a level's)
  // {language element ("English", "French" ...), text}; a text may hold backslash-n pairs.
  std::vector<std::pair<std::string, std::string>> texts;
};

struct StringDocument {
  std::string name;  // the entry name in the archive
  std::vector<LocalisedString> strings;
};

// A string name for a text that the program looks up by a number: `label`, an underscore and
// letters chosen so that the name's CRC-32 is `id` (the name is what a document carries; the
// program knows only the id). The same label and id always give the same name.
std::string StringNameWithId(const std::string& label, uint32_t id);

// The XML text of one document.
std::string WriteStringDocument(const std::vector<LocalisedString>& strings);
// A BIG archive of the documents, in the given order; empty when it can't be written.
std::vector<uint8_t> WriteStringTableArchive(const std::vector<StringDocument>& documents);

}  // namespace tools
