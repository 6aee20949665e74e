#include "loading/xml/stringtablehandler_local.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "corelib/crc32.h"
#include "system/basehooks.h"
#include "system/stringtable.h"

namespace Xml::StringTableHandler {

namespace {
constexpr unsigned kLocalString = 0x866350D9;
constexpr unsigned kGlobalString = 0xC5B16D66;
constexpr unsigned kNameAttribute = 0x68B693B2;
constexpr unsigned kValueAttribute = 0xEA239A84;
// Room for one text with its line breaks turned into newlines.
constexpr size_t kTextBuffer = 1024;

// The language element read for each language index of the settings; index 11 has none.
constexpr unsigned kLanguageElements[] = {
    0x13C6FC1A,  // 0 English
    0x13C6FC1A,  // 1 English
    0x0B5D0B2E,  // 2 Spanish
    0x68FC97D5,  // 3 Italian
    0x52CC8727,  // 4 German
    0x5F8D09D8,  // 5 French
    0x5F64A50C,  // 6 Dutch
    0x8C657D32,  // 7 Swedish
    0xAD89C654,  // 8 Danish
    0x61AD0E45,  // 9 Korean
    0x4B99118A,  // 10
    0,           // 11
    0xCCA4DD22,  // 12 Japanese
};

// The string being read; carried over between documents until the next string element.
int32_t s_currentStringId = 0;
unsigned s_currentStringElement = 0;

unsigned CurrentLanguageElement() {
  int language = BaseLanguage();
  if (language == -1) language = 0;
  if (language < 0 || language >= int(std::size(kLanguageElements))) return 0;
  return kLanguageElements[language];
}

void AddText(const char** attributes) {
  const char* value = "";
  Parser::AttQueryString(attributes, kValueAttribute, value);
  char buffer[kTextBuffer];
  if (std::strstr(value, "\\n")) {
    CopyWithNewLines(buffer, value, sizeof buffer);
    value = buffer;
  }
  const uint32_t table = s_currentStringElement == kLocalString ? System::StringTable::LEXORA_LEVEL_TABLE
                                                                : System::StringTable::LEXORA_GLOBAL_TABLE;
  System::StringTable::AddCopy(s_currentStringId, value, System::StringTable::Table(table));
}
}  // namespace

void CopyWithNewLines(char* destination, const char* source, size_t size) {
  if (!destination || size == 0) return;
  std::snprintf(destination, size, "%s", source);
  size_t length = std::strlen(destination);
  for (char* pair = std::strstr(destination, "\\n"); pair; pair = std::strstr(pair, "\\n")) {
    *pair = '\n';
    // Moves the rest, its NUL included, one place left.
    std::memmove(pair + 1, pair + 2, length - size_t(pair + 2 - destination) + 1);
    --length;
    ++pair;
  }
}

int ElementStart(const GameParser&, unsigned nameCrc, const char*, const char** attributes) {
  if (nameCrc == kLocalString || nameCrc == kGlobalString) {
    const char* name = "";
    Parser::AttQueryString(attributes, kNameAttribute, name);
    s_currentStringId = int32_t(Qel::CRC32::CalcString(name));
    s_currentStringElement = nameCrc;
  } else if (nameCrc != 0 && nameCrc == CurrentLanguageElement()) {
    AddText(attributes);
  }
  return 1;
}

int ElementEnd(const GameParser&, unsigned, const char*) { return 1; }

}  // namespace Xml::StringTableHandler
