#pragma once
// The string tables: every text the player reads is found by a string id (signed 32-bit, never
// 0). Four tables, each a child section of the registry's global section, each with its own text
// pool; texts are copied in and never freed one by one (a pool is reused once its table is
// removed).

#include <cstdint>

#include "system/registry.h"

namespace System {

class StringTable {
 public:
  enum Table : uint32_t {
    LEXORA_LEVEL_TABLE = 0x02BEF83B,   // LocalString elements of the level's string documents
    LEXORA_GLOBAL_TABLE = 0xE6465785,  // GlobalString elements of the shared string documents
    GAME_LEVEL_TABLE = 0xA4EAAD95,     // names added by level data and resource handlers
    GAME_GLOBAL_TABLE = 0xD78E8D3F,    // names added by game code
  };
  enum eLexoraFileType : int {
    LEXORA_SHARED_STRINGS = 0,
    LEXORA_SHARED_MP_STRINGS = 1,
    LEXORA_LEVEL_STRINGS = 2,
  };
  // 1 forces the global table to be reloaded; other values reload it only when the needed file
  // changed (single-player or multiplayer).
  enum LoadType : int {
    LOAD_IF_CHANGED = 0,
    LOAD_FORCE = 1,
  };

  // Copies the text into the table's pool and adds it under the id; returns the id. An id that is
  // already in the table keeps its first text. Nothing (0) for id 0, a table that is not one of
  // the four, or a text that does not fit the pool (debug print).
  static int32_t AddCopy(int32_t id, const char* text, Table table);
  // The text, from the first table that has the id in this order: the localised level table, the
  // localised global table, the game level table, the game global table. Null for 0 or absent.
  static const char* Find(int32_t id);
  static const char* Find(int32_t id, Table table);
  static const char* FindWithDefault(int32_t id, const char* defaultText);
  // The text with its place-holders %1 to %4 filled from the arguments (null ones give ""), in
  // FormatString's shared buffer; the text itself when there is no first argument; null when the
  // id is absent. With only a first argument every place-holder takes it; otherwise the first
  // four place-holders take the argument their digit names (so "%2 %1" puts the second first).
  // Nothing else in the text is interpreted.
  static const char* FormatLocalizedString(int32_t id, const char* a1 = nullptr, const char* a2 = nullptr,
                                           const char* a3 = nullptr, const char* a4 = nullptr);
  // Destroys the table's section and empties its pool (a value that is not one of the first
  // three empties the game global table). Removing the localised global table marks it unloaded.
  static void RemoveAll(Table table);
  // Loads the string archives the current level needs; true when the level's own loaded. The
  // loading module defines it, as it reads the archives' entries with the game parser.
  static bool LoadLexoraStringTables(LoadType type);
  // Removes every table but the game global one.
  static void Shutdown();
};

}  // namespace System

// 0 the localised global table is not loaded, 1 loaded from the single-player file, 2 from the
// multiplayer file.
extern int g_eLexoraGlobalTableStatus;

// Loads one string archive (a BIG archive of string documents) into the tables; false when it is
// missing (debug print). Defined in the loading module, as LoadLexoraStringTables.
bool LoadLexoraStringTable(System::StringTable::eLexoraFileType type);
// The table's section, created (capacity 17) when missing; null without the registry.
System::Registry::Section* GetStringTableSection(System::StringTable::Table table);
