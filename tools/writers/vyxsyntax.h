#pragma once
// Lexical pieces shared by the action assembler, the movie text and the dump: one line split
// into tokens, quoted texts, numbers, and the printing forms that read back to the same value.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// Splits a line into tokens: whitespace separates, and so do commas when `commasSeparate`;
// "(", ")", "{" and "}" are tokens of their own; ';' starts a comment. A quoted part keeps its
// quotes and escapes in the token (see VyxUnquote). False with a message for an open quote.
bool VyxTokenize(std::string_view line, bool commasSeparate, std::vector<std::string>& tokens, std::string* error);

// A quoted token's text: escapes \\ \" \n \t \r and \xNN (not \x00, texts are NUL-terminated).
// nullopt when the token is not one whole quoted text.
std::optional<std::string> VyxUnquote(std::string_view token);
std::string VyxQuote(std::string_view text);

// Decimal or 0x hexadecimal, with an optional sign.
bool VyxParseInt(std::string_view token, int64_t& out);
// True when the token is written as a float: it has a '.' or an exponent, or is f:0xBITS.
bool VyxLooksFloat(std::string_view token);
// A decimal float, or f:0xBITS for the exact IEEE 754 single bits.
bool VyxParseFloat(std::string_view token, float& out);
// Reads back to the same bits through VyxParseFloat, and always as a float (VyxLooksFloat).
std::string VyxFormatFloat(float value);
std::string VyxHex(uint32_t value);

}  // namespace tools
