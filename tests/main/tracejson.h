/*
 * Parses JSON text by recursive descent into a tree of values. The reader's methods share one
 * position in the text, and each moves it past what it accepts. A failed read can leave the tree
 * half filled, so callers check the result first. Lookups on the finished tree may be chained
 * without checking each step.
 */
#pragma once
// A small reader of the state trace's JSON lines, for the tests that play the whole program and
// check what its objects held: objects, arrays, strings, numbers, booleans and null.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace tracejson {

struct Value {
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
  bool boolean = false;
  double number = NAN;
  std::string text;
  std::vector<Value> items;
  std::vector<std::pair<std::string, Value>> members;

  // A linear search in written order, so the first of two equal keys wins.
  const Value* Find(const char* key) const {
    for (const auto& [k, v] : members) {
      if (k == key) return &v;
    }
    return nullptr;
  }
  // The member `key`, or null when there is none.
  const Value& operator[](const char* key) const {
    // One shared empty value stands for each missing member, so p["a"]["b"] works without "a" and
    // its number is NAN, which fails numeric comparisons.
    static const Value kNothing;
    const Value* v = Find(key);
    return v ? *v : kNothing;
  }
  double Num() const { return number; }
  std::string Str() const { return kind == kString ? text : std::string(); }
};

// Reads one whole line; false when it is not one JSON value.
class Reader {
 public:
  // Keeps a reference, so the text must outlive the reader.
  explicit Reader(const std::string& text) : m_text(text) {}
  // Nothing but white space may follow the value: "1 2" fails. The position is not reset, so a
  // reader serves one read.
  bool Read(Value& out) { return ReadValue(out) && (Skip(), m_at == m_text.size()); }

 private:
  void Skip() {
    while (m_at < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_at]))) ++m_at;
  }
  bool Eat(char c) {
    Skip();
    if (m_at < m_text.size() && m_text[m_at] == c) {
      ++m_at;
      return true;
    }
    return false;
  }
  bool Word(const char* word) {
    const size_t n = std::strlen(word);
    if (m_text.compare(m_at, n, word) != 0) return false;
    m_at += n;
    return true;
  }
  bool String(std::string& out) {
    if (!Eat('"')) return false;
    while (m_at < m_text.size() && m_text[m_at] != '"') {
      // Steps over the backslash and keeps the next character as it stands, so an escaped quote
      // does not end the string.
      if (m_text[m_at] == '\\') ++m_at;
      if (m_at < m_text.size()) out += m_text[m_at++];
    }
    return Eat('"');
  }
  bool ReadValue(Value& out) {
    Skip();
    if (m_at >= m_text.size()) return false;
    const char c = m_text[m_at];
    if (c == '{') {
      out.kind = Value::kObject;
      ++m_at;
      if (Eat('}')) return true;
      do {
        std::string key;
        Value value;
        if (!String(key) || !Eat(':') || !ReadValue(value)) return false;
        out.members.emplace_back(std::move(key), std::move(value));
      } while (Eat(','));
      return Eat('}');
    }
    if (c == '[') {
      out.kind = Value::kArray;
      ++m_at;
      if (Eat(']')) return true;
      do {
        out.items.emplace_back();
        if (!ReadValue(out.items.back())) return false;
      } while (Eat(','));
      return Eat(']');
    }
    if (c == '"') {
      out.kind = Value::kString;
      return String(out.text);
    }
    if (Word("null")) return true;
    if (Word("true") || Word("false")) {
      out.kind = Value::kBool;
      // The word is already consumed; looking back, "true" ends in "ue" and "false" in "se".
      out.boolean = m_text[m_at - 1] == 'e' && m_text[m_at - 2] == 'u';
      return true;
    }
    char* end = nullptr;
    out.kind = Value::kNumber;
    out.number = std::strtod(m_text.c_str() + m_at, &end);
    // No progress means no number was there.
    if (end == m_text.c_str() + m_at) return false;
    m_at = size_t(end - m_text.c_str());
    return true;
  }
  const std::string& m_text;
  size_t m_at = 0;
};

}  // namespace tracejson
