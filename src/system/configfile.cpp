/*
 * Loads a text file into one NUL-terminated buffer and cuts it into sections in place, so lookups
 * give out pointers into that buffer instead of copies. The constructor loads and splits;
 * SetSection then picks the section that GetVar scans line by line, and the typed getters convert
 * what GetVar finds. Until a SetSection succeeds, lookups find nothing and the getters report
 * failure or their default. Pointers from GetVar are valid only as long as the object.
 */
#include "system/configfile.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "corelib/sysprint.h"
#include "system/alloc.h"
#include "system/dornalfilesystem.h"

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }
}  // namespace

const char* SkipToEOL(const char* text) {
  if (!text) return nullptr;
  while (*text && !IsLineEnd(*text)) ++text;
  // Testing '\r' before '\n' takes "\r\n" as one line end.
  if (*text == '\r') ++text;
  if (*text == '\n') ++text;
  return text;
}

void CopyStringData(char* destination, const char* value, size_t size) {
  if (!destination || size == 0) return;
  size_t n = 0;
  // Stopping at size - 1 leaves room for the NUL: with size 4, "abcdef" becomes "abc". A null
  // value copies as an empty string.
  while (value && value[n] && !IsLineEnd(value[n]) && n < size - 1) {
    destination[n] = value[n];
    ++n;
  }
  destination[n] = '\0';
}

CConfigFile::CConfigFile(const char* path) {
  int size = 0;
  void* file = DornalFileSystem::File_Load(path, &size, 0x100);
  if (file && size > 0) {
    // One byte more than the file, because the loaded data has no NUL and the string searches in
    // Split and GetVar need one to stop at.
    m_buffer = static_cast<char*>(ZNK_alloc("CConfigFile", size_t(size) + 1, ZNK_ALLOC_KEEPLOW));
    if (m_buffer) {
      std::memcpy(m_buffer, file, size_t(size));
      m_buffer[size] = '\0';
      m_size = size_t(size);
    }
  }
  DornalFileSystem::File_Unload(file);
  if (m_buffer) Split(path);
}

CConfigFile::~CConfigFile() { ZNK_free(m_buffer); }

// Sections end where the next one's bracket was: the brackets become the names' and bodies' NULs.
void CConfigFile::Split(const char* path) {
  char* const bufferEnd = m_buffer + m_size;
  // Text in front of the first bracket belongs to no section, so lookups can't reach it.
  char* p = std::strchr(m_buffer, '[');
  while (p) {
    char* name = p + 1;
    char* close = std::strchr(name, ']');
    if (!close) {
      SysPrintMsg("CConfigFile::CConfigFile() -- Section name %s doesn't terminate ( ] )", name);
      return;
    }
    // The sections stored so far stay usable; the refused one's bracket is already a NUL that ends
    // the last body.
    if (m_sectionCount == kMaxSections) {
      SysPrintMsg("CConfigFile(%s) has more than %d sections\n", path, kMaxSections);
      return;
    }
    *close = '\0';
    char* start = close + 1;
    p = std::strchr(start, '[');
    char* end = bufferEnd;
    if (p) {
      *p = '\0';
      end = p;
    }
    m_sections[m_sectionCount++] = {name, start, end};
  }
}

bool CConfigFile::SetSection(const char* name) {
  // Cleared first, so a failed search doesn't leave lookups running in the previous section.
  m_current = nullptr;
  for (int i = 0; i < m_sectionCount; ++i) {
    if (strcasecmp(m_sections[i].name, name) == 0) {
      m_current = &m_sections[i];
      return true;
    }
  }
  return false;
}

const char* CConfigFile::GetVar(const char* key) const {
  if (!m_current || !key || !*key) return nullptr;
  const size_t keyLength = std::strlen(key);
  // Each line of the body: its first word must be the whole key.
  for (const char* line = m_current->start; line < m_current->end && *line; line = SkipToEOL(line)) {
    const char* s = line;
    while (IsBlank(*s)) ++s;
    // Compares a prefix, with case; the test of the character after it then keeps "vol" from
    // matching "volume = 3".
    if (std::strncmp(s, key, keyLength) != 0) continue;
    const char* after = s + keyLength;
    if (*after != '=' && !IsBlank(*after)) continue;
    const char* eol = SkipToEOL(s);
    // strchr can run on into a later line, so an '=' at or past eol doesn't count.
    const char* equals = std::strchr(after, '=');
    if (!equals || equals >= eol) return nullptr;
    const char* value = equals + 1;
    while (IsBlank(*value)) ++value;
    return value;
  }
  return nullptr;
}

int CConfigFile::GetInt(const char* key, int defaultValue) const {
  const char* value = GetVar(key);
  // The default stands in for a missing key only; a value such as "abc" gives 0.
  return value ? std::atoi(value) : defaultValue;
}

bool CConfigFile::GetBool(const char* key, bool defaultValue) const {
  const char* value = GetVar(key);
  return value ? strncasecmp(value, "true", 4) == 0 : defaultValue;
}

bool CConfigFile::GetString(const char* key, char* destination, size_t size) const {
  if (AsString(key, destination, size)) return true;
  CopyStringData(destination, "", size);
  return false;
}

bool CConfigFile::AsString(const char* key, char* destination, size_t size) const {
  const char* value = GetVar(key);
  if (!value) return false;
  CopyStringData(destination, value, size);
  return true;
}
