/*
 * Reads each known text source that exists, converts its lines from UTF-8 into a table indexed by
 * text number, and wraps that table as the single language of a locale file. A missing source is
 * skipped, while a malformed line ends the build; files made from earlier sources then remain in
 * `out`.
 */
#include "mkdisc/savetexts.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "writers/localefile.h"

namespace mkdisc {

namespace {

// Text numbers above this are refused: a typo would make a huge table.
constexpr unsigned long kMaxTextNumber = 1000;

constexpr const char* kSources[] = {"SaveGame", "sg_misc"};

// UTF-8 (up to three bytes a character) to 16-bit characters; false on a broken sequence.
bool Utf8To16(const std::string& text, std::u16string& out) {
  out.clear();
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : -1;
    // A four-byte lead or a stray continuation byte gives -1. The length test keeps the loop below
    // from reading past the end when a sequence is cut short.
    if (extra < 0 || i + size_t(extra) >= text.size()) return false;
    char32_t code = extra == 0 ? c : extra == 1 ? (c & 0x1F) : (c & 0x0F);
    for (int k = 1; k <= extra; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + size_t(k)]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    out += char16_t(code);
    i += size_t(extra) + 1;
  }
  return true;
}

bool ReadSource(const std::filesystem::path& file, std::vector<std::u16string>& texts) {
  std::ifstream in(file);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    const size_t space = line.find(' ');
    char* end = nullptr;
    const unsigned long id = std::strtoul(line.c_str(), &end, 10);
    std::u16string text;
    // The number must run right up to the first space, so a tab after it or a blank before it is
    // refused.
    if (space == std::string::npos || end != line.c_str() + space || id > kMaxTextNumber ||
        !Utf8To16(line.substr(space + 1), text)) {
      std::fprintf(stderr, "mkdisc: %s:%d: expected a text number and its text\n", file.c_str(), number);
      return false;
    }
    // Numbers may come in any order: a first line numbered 5 makes six entries, 0 to 4 staying
    // empty. A repeated number replaces the earlier text.
    if (texts.size() <= id) texts.resize(id + 1);
    texts[id] = text;
  }
  return true;
}

}  // namespace

bool BuildSaveTexts(const std::filesystem::path& folder, std::vector<SaveTextFile>& out) {
  for (const char* name : kSources) {
    const std::filesystem::path source = folder / (std::string(name) + ".txt");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(source, ec)) continue;
    tools::LocaleFileDesc desc;
    desc.languages.emplace_back();
    if (!ReadSource(source, desc.languages.back())) return false;
    out.push_back(
        {std::filesystem::path("data") / "SaveGame" / (std::string(name) + ".loc"), tools::WriteLocaleFile(desc)});
  }
  return true;
}

}  // namespace mkdisc
