#pragma once
// The XML reader: one expat parser whose element events go to an Xml::Handler. Element and
// attribute names are compared as Qel::CRC32::CalcIString of their text (case-insensitive for
// a to z), so handlers and queries name them by that CRC.

#include <cstddef>
#include <cstdint>

struct XML_ParserStruct;

namespace Xml {

// 1: this piece is the last (or only) piece of the document; any other value: more follow.
enum ParseMode : int {
  PARSE_MORE = 0,
  PARSE_FINAL = 1,
};

class Parser;

// Receives element events. Attributes come as expat gives them: name, value, name, value ...,
// ended by a null name; their texts are valid only during the call.
class Handler {
 public:
  virtual ~Handler() = default;
  virtual int ElementStart(const Parser& parser, unsigned nameCrc, const char* name, const char** attributes) = 0;
  virtual int ElementEnd(const Parser& parser, unsigned nameCrc, const char* name) = 0;
};

class Parser {
 public:
  Parser();
  virtual ~Parser();
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  // Returns the previous handler.
  Handler* SetHandler(Handler* handler);
  Handler* GetHandler() const { return m_handler; }

  // True when the piece parsed. A malformed document prints expat's error text and line, resets
  // the parser and returns false (callbacks made before the error stand). After the final piece
  // the parser is reset, ready for the next document.
  bool Parse(const char* buffer, int length, int mode);
  // Expat's error text and line of the last failed Parse ("" when none failed).
  const char* LastError() const { return m_lastError; }

  // Expat's memory suite over the labelled allocation API.
  static void* Malloc(size_t size);
  static void* Realloc(void* block, size_t size);
  static void Free(void* block);

  // Attribute queries: the first attribute whose name has that CRC. False (out untouched) when
  // absent.
  static bool AttQueryInt32(const char** attributes, unsigned nameCrc, int& out);
  static bool AttQueryUint32(const char** attributes, unsigned nameCrc, unsigned& out);
  static bool AttQueryFloat32(const char** attributes, unsigned nameCrc, float& out);
  // The absolute value of the number.
  static bool AttQueryFabs32(const char** attributes, unsigned nameCrc, float& out);
  // True stored when atoi of the value is not 0 ("yes" is false).
  static bool AttQueryBool(const char** attributes, unsigned nameCrc, bool& out);
  // The value text itself, valid only during the element callback.
  static bool AttQueryString(const char** attributes, unsigned nameCrc, const char*& out);
  // As above with the name compared as text, ignoring case.
  static bool AttQueryString(const char** attributes, const char* name, const char*& out);
  // CalcIString of the value.
  static bool AttQueryCrc32CaseIns(const char** attributes, unsigned nameCrc, unsigned& out);
  static bool AttQueryCrc32CaseIns(const char** attributes, const char* name, unsigned& out);
  // CalcString of the value.
  static bool AttQueryCrc32CaseSen(const char** attributes, unsigned nameCrc, unsigned& out);

 private:
  void InitParser();
  void ResetParser();
  static void OnElementStart(void* userData, const char* name, const char** attributes);
  static void OnElementEnd(void* userData, const char* name);

  Handler* m_handler = nullptr;
  XML_ParserStruct* m_parser = nullptr;
  char m_lastError[128] = "";
};

}  // namespace Xml
