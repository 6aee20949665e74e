#include "system/stringtable.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>

#include "corelib/sysprint.h"
#include "system/formatstring.h"

using System::StringTable;
using System::Registry::Entry;
using System::Registry::Manager;
using System::Registry::Section;

int g_eLexoraGlobalTableStatus = 0;

namespace {

// Marks a string entry (its first value word); the second holds the text.
constexpr System::Registry::Value kStringEntryMark = 0x6D3C8C22;
constexpr uint32_t kSectionCapacity = 17;
// The copy of a localised text that is formatted.
constexpr size_t kLocalizedCopy = 512;

struct TextPool {
  char* bytes;
  size_t size;
  size_t used;
};

char gs_LexoraLevelStringPool[61440];
char gs_LexoraGlobalStringPool[61440];
char gs_GameLevelStringPool[15360];
char gs_GameGlobalStringPool[15360];

TextPool s_pools[] = {
    {gs_LexoraLevelStringPool, sizeof gs_LexoraLevelStringPool, 0},
    {gs_LexoraGlobalStringPool, sizeof gs_LexoraGlobalStringPool, 0},
    {gs_GameLevelStringPool, sizeof gs_GameLevelStringPool, 0},
    {gs_GameGlobalStringPool, sizeof gs_GameGlobalStringPool, 0},
};

// The find order, which is also the order of the pools.
constexpr StringTable::Table kTables[] = {
    StringTable::LEXORA_LEVEL_TABLE,
    StringTable::LEXORA_GLOBAL_TABLE,
    StringTable::GAME_LEVEL_TABLE,
    StringTable::GAME_GLOBAL_TABLE,
};

TextPool* PoolOf(StringTable::Table table) {
  for (size_t i = 0; i < std::size(kTables); ++i)
    if (kTables[i] == table) return &s_pools[i];
  return nullptr;
}

Section* GlobalSection() {
  Manager* registry = Manager::GetSingleton();
  return registry ? registry->GetGlobalSection() : nullptr;
}

// The id when it is present or newly added; 0 for id 0 or when the entry can't be stored.
int32_t Add(StringTable::Table table, int32_t id, System::Registry::Value mark, const char* text) {
  if (id == 0) return 0;
  Section* section = GetStringTableSection(table);
  if (!section) return 0;
  if (section->Find(uint32_t(id))) return id;
  Entry entry{uint32_t(id), {mark, reinterpret_cast<System::Registry::Value>(text), 0}};
  return section->Add(entry) ? id : 0;
}

// The argument for a place-holder; null arguments give an empty text.
const char* Argument(const char* argument) { return argument ? argument : ""; }

}  // namespace

Section* GetStringTableSection(StringTable::Table table) {
  Section* global = GlobalSection();
  if (!global) {
    SysPrintMsg("StringTable: the registry is not set up\n");
    return nullptr;
  }
  if (Section* section = global->FindChildSection(table)) return section;
  return global->CreateChildSection(table, kSectionCapacity);
}

namespace System {

int32_t StringTable::AddCopy(int32_t id, const char* text, Table table) {
  TextPool* pool = PoolOf(table);
  if (!pool || id == 0) return 0;
  if (!text) text = "";
  if (Find(id, table)) return id;
  const size_t bytes = std::strlen(text) + 1;
  if (bytes > pool->size - pool->used) {
    SysPrintMsg("StringTable: pool of table %08x is full; string %08x not added\n", unsigned(table), unsigned(id));
    return 0;
  }
  char* copy = pool->bytes + pool->used;
  std::memcpy(copy, text, bytes);
  if (Add(table, id, kStringEntryMark, copy) == 0) return 0;
  pool->used += bytes;
  return id;
}

const char* StringTable::Find(int32_t id, Table table) {
  if (id == 0) return nullptr;
  Section* global = GlobalSection();
  Section* section = global ? global->FindChildSection(table) : nullptr;
  const Entry* entry = section ? section->Find(uint32_t(id)) : nullptr;
  if (!entry || entry->value[0] != kStringEntryMark) return nullptr;
  return reinterpret_cast<const char*>(entry->value[1]);
}

const char* StringTable::Find(int32_t id) {
  for (Table table : kTables)
    if (const char* text = Find(id, table)) return text;
  return nullptr;
}

const char* StringTable::FindWithDefault(int32_t id, const char* defaultText) {
  const char* text = Find(id);
  return text ? text : defaultText;
}

const char* StringTable::FormatLocalizedString(int32_t id, const char* a1, const char* a2, const char* a3,
                                               const char* a4) {
  const char* text = Find(id);
  if (!text || !a1) return text;
  char copy[kLocalizedCopy];
  std::strncpy(copy, text, sizeof copy - 1);
  copy[sizeof copy - 1] = '\0';

  // The text is data, never a format: only "%" and a digit is replaced, by an argument, and "%%"
  // by one percent sign.
  const char* args[4] = {a1, a2, a3, a4};
  char out[kFormatStringBuffer];
  size_t length = 0;
  int placeHolders = 0;
  auto append = [&](const char* s, size_t n) {
    n = std::min(n, sizeof out - 1 - length);
    std::memcpy(out + length, s, n);
    length += n;
  };
  for (const char* p = copy; *p; ++p) {
    // A doubled percent sign stands for one, as in a format.
    if (p[0] == '%' && p[1] == '%') {
      append(p, 1);
      ++p;
      continue;
    }
    const bool placeHolder = p[0] == '%' && std::isdigit(static_cast<unsigned char>(p[1]));
    // With several arguments, the first four place-holders pick theirs by the digit.
    if (placeHolder && (!a2 || placeHolders < 4)) {
      const char* arg = Argument(a2 ? args[std::clamp(p[1] - '1', 0, 3)] : a1);
      ++placeHolders;
      append(arg, std::strlen(arg));
      ++p;
    } else {
      append(p, 1);
    }
  }
  out[length] = '\0';
  return FormatString("%s", out);
}

void StringTable::RemoveAll(Table table) {
  if (Section* global = GlobalSection()) global->DestroyChildSection(table);
  TextPool* pool = PoolOf(table);
  if (!pool) pool = PoolOf(GAME_GLOBAL_TABLE);
  pool->used = 0;
  if (table == LEXORA_GLOBAL_TABLE) g_eLexoraGlobalTableStatus = 0;
}

void StringTable::Shutdown() {
  RemoveAll(LEXORA_LEVEL_TABLE);
  RemoveAll(LEXORA_GLOBAL_TABLE);
  RemoveAll(GAME_LEVEL_TABLE);
}

}  // namespace System
