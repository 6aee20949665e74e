/*
 * Feeds XML text to expat and passes its element events to the installed handler, with the CRC of
 * the element name added. Parse drives everything: expat calls OnElementStart and OnElementEnd
 * from inside it, and the user data leads them back to the Parser. A document may come in several
 * pieces, the expat state carrying over until the final piece or an error resets it. The attribute
 * queries keep no state and search the array that the handler was given.
 */
#include "loading/xml/xmlparser_local.h"

#include <expat.h>
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "corelib/crc32.h"
#include "corelib/qel_convert.h"
#include "corelib/sysprint.h"
#include "system/alloc.h"

namespace Xml {

namespace {
// Standard flags plus "keep large blocks low": the parser's buffers are short-lived and would
// otherwise split the high end of the heap.
constexpr uint32_t kParserAllocFlags = ZNK_ALLOC_STD | ZNK_ALLOC_KEEPLOW;
constexpr const char* kParserLabel = "Xml::Parser";

const char* FindValue(const char** attributes, unsigned nameCrc) {
  if (!attributes) return nullptr;
  // Names sit at even indexes, each followed by its value: with two attributes, i goes 0, 2, then
  // stops at the null name at 4. The first match wins.
  for (int i = 0; attributes[i]; i += 2)
    if (Qel::CRC32::CalcIString(attributes[i]) == nameCrc) return attributes[i + 1];
  return nullptr;
}

const char* FindValue(const char** attributes, const char* name) {
  if (!attributes || !name) return nullptr;
  for (int i = 0; attributes[i]; i += 2)
    if (strcasecmp(attributes[i], name) == 0) return attributes[i + 1];
  return nullptr;
}
}  // namespace

Parser::Parser() {
  InitParser();
  // Creation can fail and leave m_parser null; Parse then tries again.
  if (m_parser) ResetParser();
}

Parser::~Parser() {
  if (m_parser) XML_ParserFree(m_parser);
}

void* Parser::Malloc(size_t size) { return ZNK_alloc(kParserLabel, size, kParserAllocFlags); }
void* Parser::Realloc(void* block, size_t size) { return ZNK_realloc(kParserLabel, block, size, kParserAllocFlags); }
void Parser::Free(void* block) { ZNK_free(block); }

void Parser::InitParser() {
  static const XML_Memory_Handling_Suite kMemory = {&Parser::Malloc, &Parser::Realloc, &Parser::Free};
  m_parser = XML_ParserCreate_MM(nullptr, &kMemory, nullptr);
  if (!m_parser) SysPrintMsg("Xml::Parser: no memory for the expat parser\n");
}

void Parser::ResetParser() {
  // The reset also drops the user data and the element handlers, so both must be set again or
  // later documents would raise no events.
  XML_ParserReset(m_parser, nullptr);
  XML_SetUserData(m_parser, this);
  XML_SetElementHandler(m_parser, &Parser::OnElementStart, &Parser::OnElementEnd);
}

Handler* Parser::SetHandler(Handler* handler) {
  Handler* previous = m_handler;
  // The handler is not owned: it must outlive the parsing that uses it.
  m_handler = handler;
  return previous;
}

void Parser::OnElementStart(void* userData, const char* name, const char** attributes) {
  Parser* self = static_cast<Parser*>(userData);
  const unsigned crc = Qel::CRC32::CalcIString(name);
  // The handler's result is dropped, so it can't stop the parse.
  if (self->m_handler) self->m_handler->ElementStart(*self, crc, name, attributes);
}

void Parser::OnElementEnd(void* userData, const char* name) {
  Parser* self = static_cast<Parser*>(userData);
  const unsigned crc = Qel::CRC32::CalcIString(name);
  if (self->m_handler) self->m_handler->ElementEnd(*self, crc, name);
}

bool Parser::Parse(const char* buffer, int length, int mode) {
  if (!m_parser) {
    InitParser();
    if (!m_parser) return false;
    ResetParser();
  }
  // A negative length counts as an empty piece, which can still end the document when the mode is
  // PARSE_FINAL.
  if (length < 0) length = 0;
  if (XML_Parse(m_parser, buffer, length, mode == PARSE_FINAL) == XML_STATUS_ERROR) {
    // The error text and line are taken before ResetParser, which clears them in expat.
    std::snprintf(m_lastError, sizeof m_lastError, "%s at line %d", XML_ErrorString(XML_GetErrorCode(m_parser)),
                  int(XML_GetCurrentLineNumber(m_parser)));
    SysPrintMsg("%s\n", m_lastError);
    ResetParser();
    return false;
  }
  // Expat accepts no more text after a final piece until it is reset.
  if (mode == PARSE_FINAL) ResetParser();
  return true;
}

bool Parser::AttQueryInt32(const char** attributes, unsigned nameCrc, int& out) {
  const char* value = FindValue(attributes, nameCrc);
  if (!value) return false;
  // Text that doesn't start with a number gives 0 and still returns true; "12px" gives 12.
  out = atoi(value);
  return true;
}

bool Parser::AttQueryUint32(const char** attributes, unsigned nameCrc, unsigned& out) {
  const char* value = FindValue(attributes, nameCrc);
  if (!value) return false;
  // A negative number wraps: "-1" is stored as 4294967295.
  out = unsigned(atoi(value));
  return true;
}

bool Parser::AttQueryFloat32(const char** attributes, unsigned nameCrc, float& out) {
  const char* value = FindValue(attributes, nameCrc);
  if (!value) return false;
  out = Qel::AsciiToFloat(value);
  return true;
}

bool Parser::AttQueryFabs32(const char** attributes, unsigned nameCrc, float& out) {
  // Returning here keeps an absent attribute from changing the sign of the caller's default.
  if (!AttQueryFloat32(attributes, nameCrc, out)) return false;
  out = std::fabs(out);
  return true;
}

bool Parser::AttQueryBool(const char** attributes, unsigned nameCrc, bool& out) {
  const char* value = FindValue(attributes, nameCrc);
  if (!value) return false;
  out = atoi(value) != 0;
  return true;
}

bool Parser::AttQueryString(const char** attributes, unsigned nameCrc, const char*& out) {
  const char* value = FindValue(attributes, nameCrc);
  if (!value) return false;
  out = value;
  return true;
}

bool Parser::AttQueryString(const char** attributes, const char* name, const char*& out) {
  const char* value = FindValue(attributes, name);
  if (!value) return false;
  out = value;
  return true;
}

bool Parser::AttQueryCrc32CaseIns(const char** attributes, unsigned nameCrc, unsigned& out) {
  const char* value = FindValue(attributes, nameCrc);
  if (!value) return false;
  // Values that differ only in the case of a to z give the same CRC.
  out = Qel::CRC32::CalcIString(value);
  return true;
}

bool Parser::AttQueryCrc32CaseIns(const char** attributes, const char* name, unsigned& out) {
  const char* value = FindValue(attributes, name);
  if (!value) return false;
  out = Qel::CRC32::CalcIString(value);
  return true;
}

bool Parser::AttQueryCrc32CaseSen(const char** attributes, unsigned nameCrc, unsigned& out) {
  const char* value = FindValue(attributes, nameCrc);
  if (!value) return false;
  out = Qel::CRC32::CalcString(value);
  return true;
}

}  // namespace Xml
