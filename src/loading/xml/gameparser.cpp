#include "loading/xml/gameparser.h"

#include "corelib/sysprint.h"
#include "loading/resourcemanager/filetypexml.h"
#include "loading/xml/stringtablehandler_local.h"

namespace Xml {

namespace {
// XML documents that arrive in resource streams are parsed whole by a fresh game parser.
void ReadStreamedDocument(const char* buffer, uint32_t size) { BufferReader(buffer, int(size), PARSE_FINAL); }
// Static set-up: the resource type has its reader before the first stream is read. (The reader
// slot is constant-initialised, so the order of static set-up does not matter.)
[[maybe_unused]] const bool s_streamedDocumentsRead =
    (Loading::ResourceManager::FileTypeXML::SetDocumentReader(&ReadStreamedDocument), true);
// This library's own entry, in force until the game installs its table.
const GameCallback kStringTablesOnly[] = {
    {0xF0C204F2, &StringTableHandler::ElementStart, &StringTableHandler::ElementEnd},
    {0, nullptr, nullptr},
};
const GameCallback* s_gameCallbacks = kStringTablesOnly;
}  // namespace

void SetGameCallbacks(const GameCallback* table) { s_gameCallbacks = table ? table : kStringTablesOnly; }

GameParser::GameParser() : m_dataHandler(*this) { SetHandler(&m_dataHandler); }

// A document that fails leaves its elements open: the handler starts the next one outside them.
bool GameParser::ParseBuffer(const char* buffer, int length, int mode) {
  if (Parse(buffer, length, mode)) return true;
  m_dataHandler.Reset();
  return false;
}

void BufferReader(const char* buffer, int length, int mode) {
  GameParser parser;
  parser.ParseBuffer(buffer, length, mode);
}

const GameCallback* DataHandler::FindCallback(unsigned nameCrc) {
  for (const GameCallback* entry = s_gameCallbacks; entry->nameCrc != 0; ++entry)
    if (entry->nameCrc == nameCrc) return entry;
  return nullptr;
}

void DataHandler::Reset() {
  m_depth = 0;
  m_current = nullptr;
  m_ignoredDepth = 0;
}

int DataHandler::ElementStart(const Parser&, unsigned nameCrc, const char* name, const char** attributes) {
  if (m_ignoredDepth > 0 || m_depth == kMaxDepth) {
    if (m_ignoredDepth++ == 0)
      SysPrintMsg("Xml::DataHandler: <%s> nests deeper than %d levels; ignored with its content\n", name, kMaxDepth);
    return 0;
  }
  int result = 0;
  if (m_current) result = m_current->start(*m_parser, nameCrc, name, attributes);
  if (result == 0) {
    m_current = FindCallback(nameCrc);
    if (m_current) m_current->start(*m_parser, nameCrc, name, attributes);
  }
  m_stack[++m_depth] = m_current;
  return result;
}

int DataHandler::ElementEnd(const Parser&, unsigned nameCrc, const char* name) {
  if (m_ignoredDepth > 0) {
    --m_ignoredDepth;
    return 0;
  }
  if (m_current) m_current->end(*m_parser, nameCrc, name);
  if (m_depth > 0) --m_depth;
  m_current = m_stack[m_depth];
  return 0;
}

}  // namespace Xml
