#pragma once
// Member look-ups remembered at the action that makes them (this module's own). An action that
// reads or writes a named member remembers, for its own code address, the member table the name
// was found in, that table's shape stamp and the slot; while the table still shows that stamp
// (nativehash.h) the key is still in that slot, so the next run of the action reads or writes the
// slot directly instead of resolving the name again. Entries hold no references: a stale entry
// only fails its checks.
//
// The direct way is taken only where the full resolution provably ends in the object's own
// member table, whatever the table holds:
//  - the name is 1 to 31 bytes with no path character (so no '$' either), no global name of
//    findChild, no MovieClip member (property, method or event), not "registerClass" and neither
//    link name, in any letter case;
//  - the object is a defined sprite or loaded-movie holder (a text field, button or shape answers
//    or refuses members of its own) or a defined plain object other than the Object prototype;
//  - a variable additionally needs no current target and no running script function (no scope,
//    no locals to look in first).
// Everything else goes the full way, as does a name the table does not hold.

#include <cstdint>

#include "uimovie/nativehash.h"
#include "uimovie/vyxbuiltins.h"
#include "uimovie/vyxstring_local.h"
#include "uimovie/vyxvalue_local.h"

class VyxSiteCache {
 public:
  static constexpr int kEntries = 512;
  static constexpr unsigned kMaxName = 31;

  // The member table of `object` when the object is one the direct way takes, else null.
  static VyxNativeHash* TableOf(VyxValue* object) {
    if (!object || object->isUndefined()) return nullptr;
    switch (object->getVtblIndex()) {
      case kVyxTypeObject:
        return object == gpGlobalObjectPrototype ? nullptr : object->GetNativeHashVirtual();
      case kVyxTypeCIHSprite:
      case kVyxTypeCIHMovie:
        return object->GetNativeHashVirtual();
      default:
        return nullptr;
    }
  }
  // Whether a name qualifies (the first condition above).
  static bool IsPlainName(const char* name);

  // The slot that `name` holds in `table`, as remembered for the action at `site` (learnt now when
  // the entry is for another site, name, table or shape); -1 when the name does not qualify or
  // the table does not hold it.
  int Slot(const void* site, const char* name, VyxNativeHash* table) {
    const Entry& entry = EntryFor(site);
    if (entry.site == site && entry.table == table && entry.shape == table->GetShape() && SameName(entry.name, name)) {
      return entry.slot;
    }
    return Learn(site, name, table);
  }

 private:
  // One cache line each.
  struct alignas(64) Entry {
    const void* site = nullptr;
    const VyxNativeHash* table = nullptr;
    uint64_t shape = 0;
    int slot = -1;
    bool plain = false;
    char name[kMaxName + 1] = {};
  };

  // Names are short: a byte loop beats a call into the C library.
  static bool SameName(const char* a, const char* b) {
    for (; *a == *b; ++a, ++b) {
      if (*a == '\0') return true;
    }
    return false;
  }
  int Learn(const void* site, const char* name, VyxNativeHash* table);
  Entry& EntryFor(const void* site) { return m_entries[(reinterpret_cast<uintptr_t>(site) >> 1) % kEntries]; }

  Entry m_entries[kEntries];
};

extern VyxSiteCache gVyxSiteCache;

// The text of a defined string value, or null for any other value.
inline const char* VyxStringText(const VyxValue* value) {
  if (value->isUndefined() || value->getVtblIndex() != kVyxTypeString) return nullptr;
  return static_cast<const VyxString*>(value)->m_string.c_str();
}
