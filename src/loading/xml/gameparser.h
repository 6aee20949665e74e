#pragma once
// The game's parser: every top-level element of a game-data document goes to the subsystem that
// owns it, through the table of entries the game installs (SetGameCallbacks; the handlers are
// declared in xmlgamecallbacks.h). The owning entry then sees every element nested inside, down
// to DataHandler::kMaxDepth levels.

#include "loading/xml/xmlparser_local.h"

namespace Xml {

class GameParser;

// One entry of the game's table. A start function returns non-zero when it handled a nested
// element (the element stays with the entry); 0 lets the element's own entry, if any, take it.
struct GameCallback {
  using StartFunction = int (*)(const GameParser& parser, unsigned nameCrc, const char* name, const char** attributes);
  using EndFunction = int (*)(const GameParser& parser, unsigned nameCrc, const char* name);

  unsigned nameCrc;  // 0 ends the table
  StartFunction start;
  EndFunction end;
};

// Installs the game's table: entries in lookup order, ended by an entry whose CRC is 0. The
// owners' handlers lie above this library, so the game installs them at start-up; until then,
// and after SetGameCallbacks(nullptr), only string-table documents have an entry.
void SetGameCallbacks(const GameCallback* table);

class DataHandler : public Handler {
 public:
  // Levels of nesting a game document may use; deeper elements are ignored (debug print), as
  // are their children.
  static constexpr int kMaxDepth = 10;

  explicit DataHandler(GameParser& parser) : m_parser(&parser) {}

  int ElementStart(const Parser& parser, unsigned nameCrc, const char* name, const char** attributes) override;
  int ElementEnd(const Parser& parser, unsigned nameCrc, const char* name) override;

  // The first table entry with that CRC, or null.
  static const GameCallback* FindCallback(unsigned nameCrc);
  // Back outside every element, for the next document after a malformed one.
  void Reset();

 private:
  int m_depth = 0;
  const GameCallback* m_current = nullptr;
  GameParser* m_parser;
  // The entry current at each level; level 0 is outside every element.
  const GameCallback* m_stack[kMaxDepth + 1] = {};
  // Elements below kMaxDepth being skipped.
  int m_ignoredDepth = 0;
};

class GameParser : public Parser {
 public:
  GameParser();

  // Loads the whole file and parses it as one final piece; false when the file can't be loaded
  // (debug print) or the text does not parse.
  bool ParseFile(const char* path);
  bool ParseBuffer(const char* buffer, int length, int mode);

 private:
  DataHandler m_dataHandler;
};

// Parse with a fresh game parser; failures are reported by the debug print only.
void FileReader(const char* path);
void BufferReader(const char* buffer, int length, int mode);

}  // namespace Xml
