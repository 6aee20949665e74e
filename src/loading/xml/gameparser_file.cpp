// The file side of the game parser: whole files through the game's file functions.
#include "corelib/sysprint.h"
#include "loading/xml/gameparser.h"
#include "system/dornalfilesystem.h"

namespace Xml {

bool GameParser::ParseFile(const char* path) {
  int size = 0;
  void* text = DornalFileSystem::File_Load(path, &size, 0);
  if (!text) {
    SysPrintError("Xml::Parser::Parse: Couldn't open %s for parsing\n", path);
    return false;
  }
  const bool parsed = ParseBuffer(static_cast<const char*>(text), size, PARSE_FINAL);
  DornalFileSystem::File_Unload(text);
  if (!parsed) SysPrintError("Xml::Parser::Parse: %s: %s\n", path, LastError());
  return parsed;
}

void FileReader(const char* path) {
  GameParser parser;
  parser.ParseFile(path);
}

}  // namespace Xml
