/*
 * Splits a property text into keys with their values. The constructor counts delimiters to size
 * its blocks, copies the text and then cuts that copy in place with FindTokenEnd, so every key and
 * value is a pointer into m_text and lives only as long as the parser. GetProperty and Find read
 * the finished records; after a failed allocation there are none.
 */
#include "gfxlib/propertyparser.h"

#include <cstring>

#include "gfxlib/allochooks.h"

namespace QelGLInternal {

namespace {

constexpr const char* kTextLabel = "QelGL::PropertyParser text";
constexpr const char* kPropertyLabel = "QelGL::PropertyParser properties";
constexpr const char* kValueLabel = "QelGL::PropertyParser values";

bool IsDelimiter(char c) { return c == ',' || c == ';' || c == '='; }

}  // namespace

int MAXINT(int a, int b) { return a > b ? a : b; }

char* PropertyParser::SkipDelims(char* text) {
  while (IsDelimiter(*text)) ++text;
  return text;
}

char PropertyParser::FindTokenEnd(char*& text) {
  while (*text && !IsDelimiter(*text)) ++text;
  const char delimiter = *text;
  if (delimiter) *text++ = 0;
  return delimiter;
}

PropertyParser::PropertyParser(const char* text) {
  if (!text) return;
  m_textSize = unsigned(std::strlen(text) + 1);
  m_text = static_cast<char*>(QelGLMalloc(m_textSize, kTextLabel));
  if (!m_text) return;
  std::memcpy(m_text, text, m_textSize);

  // Room for every property and for the most values one property can have.
  int semicolons = 0, commas = 0, mostCommas = 0;
  // The text "a=1,2;b=3" has one semicolon and at most one comma in a property, so it gets two
  // records with room for two values each.
  for (const char* c = text; *c; ++c) {
    if (*c == ';') {
      ++semicolons;
      commas = 0;
    } else if (*c == ',') {
      mostCommas = MAXINT(mostCommas, ++commas);
    }
  }
  m_capacity = semicolons + 1;
  m_valueCapacity = mostCommas + 1;
  m_properties = static_cast<Property*>(QelGLMalloc(uint32_t(m_capacity * sizeof(Property)), kPropertyLabel));
  m_values =
      static_cast<const char**>(QelGLMalloc(uint32_t(m_capacity * m_valueCapacity * sizeof(const char*)), kValueLabel));
  if (!m_properties || !m_values) return;

  char* at = SkipDelims(m_text);
  Property* open = nullptr;
  while (*at) {
    char* token = at;
    const char delimiter = FindTokenEnd(at);
    if (delimiter == '=') {
      // With "a=b=c", "b" is dropped and "c" becomes the value of "a".
      if (open || m_count == m_capacity) continue;  // "=" inside a property: the token is dropped
      open = &m_properties[m_count];
      *open = {token, 0, m_values + m_count * m_valueCapacity};
      ++m_count;
      continue;
    }
    if (!open) continue;  // a value with no key
    // A ";" directly after "=" stores an empty value, while a text that ends at "=" leaves the
    // count at 0.
    if (open->valueCount < m_valueCapacity) open->values[open->valueCount++] = token;
    if (delimiter != ',') open = nullptr;
  }
}

PropertyParser::~PropertyParser() {
  // QelGLFree is given the allocated sizes again, so the capacities must not change after
  // construction.
  if (m_values) QelGLFree(m_values, uint32_t(m_capacity * m_valueCapacity * sizeof(const char*)));
  if (m_properties) QelGLFree(m_properties, uint32_t(m_capacity * sizeof(Property)));
  if (m_text) QelGLFree(m_text, m_textSize);
}

const PropertyParser::Property* PropertyParser::GetProperty(int index) const {
  return index >= 0 && index < m_count ? &m_properties[index] : nullptr;
}

const PropertyParser::Property* PropertyParser::Find(const char* key) const {
  for (int i = 0; key && i < m_count; ++i) {
    if (std::strcmp(m_properties[i].key, key) == 0) return &m_properties[i];
  }
  return nullptr;
}

}  // namespace QelGLInternal
