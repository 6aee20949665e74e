#pragma once
// A text file of [section] headers and "key = value" lines (such as "data/game.cfg"), kept whole
// in one buffer; lookups search the current section's text directly. No comments, quotes or
// escapes: an opening square bracket anywhere starts a new section.

#include <cstddef>

class CConfigFile {
 public:
  static constexpr int kMaxSections = 100;

  // A missing or empty file gives an object without sections.
  explicit CConfigFile(const char* path);
  ~CConfigFile();
  CConfigFile(const CConfigFile&) = delete;
  CConfigFile& operator=(const CConfigFile&) = delete;

  // The first section of that name (case ignored) becomes current; false, and no current
  // section, when there is none.
  bool SetSection(const char* name);
  // The value of the key in the current section, inside the buffer (it runs to the end of its
  // line); null when not found. The key must start a line (after white space) and be followed by
  // white space or '=', then the '=' on the same line.
  const char* GetVar(const char* key) const;
  int GetInt(const char* key, int defaultValue) const;
  // True when the value begins with "true" (case ignored).
  bool GetBool(const char* key, bool defaultValue) const;
  // The value copied (see CopyStringData); not found: an empty destination and false.
  bool GetString(const char* key, char* destination, size_t size) const;
  // As GetString, but the destination stays untouched when the key is not found.
  bool AsString(const char* key, char* destination, size_t size) const;

 private:
  struct Section {
    const char* name;
    const char* start;
    const char* end;
  };
  void Split(const char* path);

  Section m_sections[kMaxSections] = {};
  int m_sectionCount = 0;
  const Section* m_current = nullptr;
  char* m_buffer = nullptr;
  size_t m_size = 0;
};

// Copies the value up to its first NUL, "\n" or "\r", at most size - 1 characters, and ends the
// copy with NUL; nothing for a null destination or size 0.
void CopyStringData(char* destination, const char* value, size_t size);
// The position after the end of the current line ("\n", "\r\n" or "\r") or at the text's NUL;
// null for null.
const char* SkipToEOL(const char* text);
