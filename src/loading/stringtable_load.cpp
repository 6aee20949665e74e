// Loading the localised string archives for the current level: BIG archives of string documents,
// each read with the game's XML reader (whose string-table handler adds the texts of the current
// language).
#include <cstdio>
#include <cstring>

#include "corelib/big.h"
#include "corelib/filesys.h"
#include "corelib/sysprint.h"
#include "loading/xml/gameparser.h"
#include "system/alloc.h"
#include "system/basehooks.h"
#include "system/dornalfilesystem.h"
#include "system/stringtable.h"

namespace {

// Entry names are kept in records of this many characters.
constexpr size_t kNameLength = 32;
// File-system priorities of the archive's registration and of the loads.
constexpr int kArchivePriority = 0;

}  // namespace

bool LoadLexoraStringTable(System::StringTable::eLexoraFileType type) {
  const char* folder = "data\\shared";
  if (type == System::StringTable::LEXORA_LEVEL_STRINGS) {
    folder = BaseCurrentLevelDataPath();
    if (!folder) {
      SysPrintMsg("LoadLexoraStringTable: the current level has no data path\n");
      return false;
    }
  }
  const char* file = type == System::StringTable::LEXORA_SHARED_MP_STRINGS ? "stringMP.viv" : "strings.viv";
  // The file system keeps names of up to FILESYS_NAMESIZE - 1 characters: a longer path would be
  // cut and could name another file, so it is refused whole.
  char path[FILESYS_NAMESIZE];
  const size_t length = std::strlen(folder) + 1 + std::strlen(file);
  if (length >= sizeof path) {
    SysPrintMsg("Failed to load %s\\%s: the path is longer than %d characters\n", folder, file, FILESYS_NAMESIZE - 1);
    return false;
  }
  std::snprintf(path, sizeof path, "%s\\%s", folder, file);

  int size = 0;
  void* archive = DornalFileSystem::File_Load(path, &size, 0);
  if (!archive) {
    SysPrintMsg("Failed to load %s\n", path);
    return false;
  }
  const uint32_t count = BIG_count(archive, size_t(size));
  char* names = count ? static_cast<char*>(ZNK_alloc("string table filenames", count * kNameLength, 0x100)) : nullptr;
  uint32_t named = 0;
  for (uint32_t i = 0; names && i < count; ++i)
    if (BIG_name(archive, size_t(size), int(i), names + named * kNameLength, kNameLength)) ++named;
  DornalFileSystem::File_Unload(archive);

  FILEHANDLE handle = nullptr;
  if (!DornalFileSystem::FILESYS_addbigsync(path, 0, kArchivePriority, &handle)) {
    SysPrintMsg("Failed to load %s\n", path);
    ZNK_free(names);
    return false;
  }
  for (uint32_t i = 0; i < named; ++i) Xml::FileReader(names + i * kNameLength);
  DornalFileSystem::FILESYS_delbigsync(handle, kArchivePriority);
  ZNK_free(names);
  return true;
}

namespace System {

bool StringTable::LoadLexoraStringTables(LoadType type) {
  RemoveAll(LEXORA_LEVEL_TABLE);
  if (BaseCurrentLevelIsMultiplayer()) {
    if (g_eLexoraGlobalTableStatus != 2 || type == LOAD_FORCE) {
      RemoveAll(LEXORA_GLOBAL_TABLE);
      if (LoadLexoraStringTable(LEXORA_SHARED_MP_STRINGS)) g_eLexoraGlobalTableStatus = 2;
    }
  } else if (g_eLexoraGlobalTableStatus != 1 || type == LOAD_FORCE) {
    RemoveAll(LEXORA_GLOBAL_TABLE);
    if (LoadLexoraStringTable(LEXORA_SHARED_STRINGS)) g_eLexoraGlobalTableStatus = 1;
  }
  return LoadLexoraStringTable(LEXORA_LEVEL_STRINGS);
}

}  // namespace System
