#pragma once
// The text format between the movies and the game: a command's argument text or a variable
// request, split into items by URLDecoder; the reply of a variable request (name=value,value&...
// with nothing escaped), built by URLEncoder in a buffer from the runtime's allocation slot.

#include <deque>
#include <string>

// Splits a text into items. The caller's text is never written: the items are cut from a copy
// of it, so a text inside a movie image or a shared string block stays as it was.
class URLDecoder {
 public:
  static constexpr int kMaxItems = 32;

  // No items yet; a null text decodes to none.
  explicit URLDecoder(const char* text);
  URLDecoder(const URLDecoder&) = delete;
  URLDecoder& operator=(const URLDecoder&) = delete;

  // Appends the items between runs of `separators` (no empty items) after those already held,
  // stopping at the 32nd item.
  void Decode(const char* separators);
  // The item as text, as atoi reads it, as the core library's text-to-float reads it. An index
  // outside the items gives false and the empty text, 0 or 0.0.
  bool GetItem(const char** out, int index) const;
  bool GetItem(int& out, int index) const;
  bool GetItem(float& out, int index) const;
  // The item as a number, or `fallback` when the text has no item at that index.
  template <class T>
  T ItemOr(int index, T fallback) const {
    T value = fallback;
    if (index < m_iNumItems) GetItem(value, index);
    return value;
  }
  // The text is null or empty.
  bool IsEmpty() const;
  // The separator the last Decode split at (its first character), 0 before any.
  char GetSeparator() const { return m_cSeparator; }

  // Handlers test it before they read optional items.
  int m_iNumItems = 0;

 private:
  char m_cSeparator = 0;
  const char* m_pText;
  // One cut copy of the text per Decode; the items point into them.
  std::deque<std::string> m_copies;
  const char* m_apItems[kMaxItems] = {};
};

// Builds the reply text. Every append checks that the separator, the text and the terminating
// zero fit the capacity; an append that does not fit adds nothing and says so on the runtime's
// debug print, and the text so far stays valid.
class URLEncoder {
 public:
  // The buffer (zero-filled) comes from the runtime's slot 0; without one every append overflows.
  explicit URLEncoder(int capacity);
  // Takes over the other's buffer, capacity and text; the other is left without a buffer.
  URLEncoder(URLEncoder&& other);
  URLEncoder(const URLEncoder&) = delete;
  URLEncoder& operator=(const URLEncoder&) = delete;
  URLEncoder& operator=(URLEncoder&&) = delete;
  // A buffer still held goes back through slot 1.
  ~URLEncoder();

  // The text, terminated, handed over (the caller frees it through slot 1); null without a buffer.
  char* GetURL();

  // The first variable's name and '='; a null name appends nothing.
  void SetCommand(const char* name);
  // A value of the current variable: ',' first unless the text is empty or ends with '='. A null
  // value appends "none".
  void AppendValue(const char* value);
  void AppendItem(const char* value);
  void AppendValue(int value);
  void AppendValue(float value, int decimals);
  void AppendValue(char value);
  // The next variable: '&' unless the text is empty, the name and '='. A null name appends nothing.
  void AppendName(const char* name);
  // '&' unless the text is empty, then name=value ("none" for a null value); nothing for a null name.
  void AppendNameValue(const char* name, const char* value);

  int GetLength() const { return m_iLength; }
  int GetCapacity() const { return m_iCapacity; }

 private:
  // Appends `separator` (0 for none) and `length` bytes of text when both fit with the
  // terminator; false (nothing appended) otherwise.
  bool Append(char separator, const char* text, int length);
  // Appends, or prints the overflow message naming `text`.
  void AppendOrReport(char separator, const char* text);
  char ValueSeparator() const;

  char* m_pBuffer = nullptr;
  int m_iCapacity = 0;
  int m_iLength = 0;
};
