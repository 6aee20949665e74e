// Property texts of run-time allocated objects in model files: "key=value,value;key=value".
#pragma once

namespace QelGLInternal {

int MAXINT(int a, int b);

class PropertyParser {
 public:
  struct Property {
    const char* key;
    int valueCount;
    const char** values;
  };

  // Splits a copy of the text; the text itself is not changed. A null text has no properties.
  explicit PropertyParser(const char* text);
  ~PropertyParser();
  PropertyParser(const PropertyParser&) = delete;
  PropertyParser& operator=(const PropertyParser&) = delete;

  int GetCount() const { return m_count; }
  // Null outside 0 .. count - 1.
  const Property* GetProperty(int index) const;
  // The first property with this key, or null.
  const Property* Find(const char* key) const;

  // Past any run of ",", ";" and "=" at the start of the text.
  static char* SkipDelims(char* text);
  // Runs to the next NUL or delimiter, ends the token there and answers the delimiter (0 at the end).
  static char FindTokenEnd(char*& text);

 private:
  char* m_text = nullptr;
  unsigned m_textSize = 0;
  Property* m_properties = nullptr;
  const char** m_values = nullptr;
  int m_capacity = 0;       // property records
  int m_valueCapacity = 0;  // values per record
  int m_count = 0;
};

}  // namespace QelGLInternal
