/*
 * Splits a line into tokens and converts single tokens to and from texts, integers and floats. The
 * tokenizer only finds where a quoted part ends and leaves its escapes in place; VyxUnquote
 * decodes them later. Float parsing borrows the integer parser for the exact-bits form, which the
 * float printer falls back on for values without a decimal form.
 */
#include "writers/vyxsyntax.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tools {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsSingle(char c) { return c == '(' || c == ')' || c == '{' || c == '}'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool VyxTokenize(std::string_view line, bool commasSeparate, std::vector<std::string>& tokens, std::string* error) {
  tokens.clear();
  std::string current;
  bool inQuote = false;
  // Empty tokens are dropped, so "a,,b" gives two tokens. The clear is needed because a moved-from
  // string has unspecified contents.
  auto endToken = [&] {
    if (!current.empty()) tokens.push_back(std::move(current));
    current.clear();
  };
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (inQuote) {
      current += c;
      // The character after a backslash is copied unseen, so an escaped quote does not end the
      // quoted part.
      if (c == '\\' && i + 1 < line.size()) {
        current += line[++i];
      } else if (c == '"') {
        inQuote = false;
      }
      continue;
    }
    // Reached only outside quotes, so a semicolon inside a quoted text stays text.
    if (c == ';') break;
    if (c == '"') {
      inQuote = true;
      current += c;
    } else if (IsSpace(c) || (commasSeparate && c == ',')) {
      endToken();
    } else if (IsSingle(c)) {
      endToken();
      tokens.push_back(std::string(1, c));
    } else {
      current += c;
    }
  }
  if (inQuote) {
    if (error) *error = "unterminated quoted text";
    return false;
  }
  endToken();
  return true;
}

std::optional<std::string> VyxUnquote(std::string_view token) {
  if (token.size() < 2 || token.front() != '"' || token.back() != '"') return std::nullopt;
  std::string out;
  for (size_t i = 1; i + 1 < token.size(); ++i) {
    char c = token[i];
    // A bare quote before the last character means several quoted parts were joined, as in "a""b".
    if (c == '"') return std::nullopt;
    if (c != '\\') {
      out += c;
      continue;
    }
    // The escaped character must lie before the closing quote; a token of quote, backslash, quote
    // fails here.
    if (++i + 1 > token.size() - 1) return std::nullopt;
    switch (token[i]) {
      case '\\':
        out += '\\';
        break;
      case '"':
        out += '"';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case 'x': {
        if (i + 2 >= token.size() - 1) return std::nullopt;
        int hi = HexDigit(token[i + 1]), lo = HexDigit(token[i + 2]);
        if (hi < 0 || lo < 0 || (hi | lo) == 0) return std::nullopt;
        out += char(hi * 16 + lo);
        i += 2;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return out;
}

std::string VyxQuote(std::string_view text) {
  std::string out = "\"";
  // Unsigned, since a negative char would be widened to int and print as more than two hex digits.
  for (unsigned char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c < 0x20 || c >= 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        } else {
          out += char(c);
        }
    }
  }
  return out + "\"";
}

bool VyxParseInt(std::string_view token, int64_t& out) {
  size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
  int base = 10;
  // Needs a digit after the prefix; a bare "0x" stays decimal and fails at the x.
  if (token.size() - i > 2 && token[i] == '0' && (token[i + 1] == 'x' || token[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= token.size() || token.size() - i > 16) return false;
  int64_t v = 0;
  for (; i < token.size(); ++i) {
    int d = HexDigit(token[i]);
    // HexDigit serves both bases, so this also refuses "1a" as a decimal number.
    if (d < 0 || d >= base) return false;
    v = v * base + d;
  }
  out = negative ? -v : v;
  return true;
}

bool VyxLooksFloat(std::string_view token) {
  if (token.starts_with("f:")) return true;
  // Tested before the exponent search, because 0x1e holds an e and is still an integer.
  if (token.find("0x") != std::string_view::npos || token.find("0X") != std::string_view::npos) return false;
  return token.find_first_of(".eE") != std::string_view::npos;
}

bool VyxParseFloat(std::string_view token, float& out) {
  if (token.starts_with("f:")) {
    int64_t bits;
    if (!VyxParseInt(token.substr(2), bits) || bits < 0 || bits > 0xffffffffll) return false;
    out = std::bit_cast<float>(uint32_t(bits));
    return true;
  }
  if (token.empty() || token.size() > 64) return false;
  std::string text(token);
  char* end = nullptr;
  float v = std::strtof(text.c_str(), &end);
  // The whole token must be consumed, so "1.5x" fails; the finite test refuses "inf", "nan" and
  // overflow such as 1e39.
  if (end != text.c_str() + text.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

std::string VyxFormatFloat(float value) {
  char buf[48];
  if (!std::isfinite(value)) {
    std::snprintf(buf, sizeof buf, "f:0x%08x", std::bit_cast<uint32_t>(value));
    return buf;
  }
  // Nine significant digits are enough to restore any finite single exactly.
  std::snprintf(buf, sizeof buf, "%.9g", double(value));
  std::string out = buf;
  // A whole value such as 1 prints as "1", which would read as an integer, so it becomes "1.0".
  if (out.find_first_of(".eE") == std::string::npos) out += ".0";
  return out;
}

std::string VyxHex(uint32_t value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%x", value);
  return buf;
}

}  // namespace tools
