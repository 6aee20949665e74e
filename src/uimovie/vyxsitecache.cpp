/*
 * Fills and checks the entries behind VyxSiteCache::Slot, which answers repeat runs itself and
 * calls Learn only when the entry's site, table, shape or name no longer matches. Learn judges the
 * name through IsPlainName once per site and name, then finds the slot anew whenever the table or
 * its shape stamp differs.
 */
#include "uimovie/vyxsitecache_local.h"

#include <strings.h>

#include <cstring>

#include "uimovie/nativehash.h"
#include "uimovie/qelstring.h"
#include "uimovie/vyxbuiltins.h"
#include "uimovie/vyxmovieclip_local.h"
#include "uimovie/vyxstring_local.h"
#include "uimovie/vyxvalue_local.h"

VyxSiteCache gVyxSiteCache;

namespace {

// Names a built-in of the cached object kinds answers or that the member tables keep as links.
constexpr const char* kAnsweredNames[] = {"registerClass", "prototype", "__proto__"};

// The signed compare also refuses bytes from 0x80 up, since they turn negative; '.' (0x2E) and '/'
// (0x2F) fall within the limit, while digits start just above it.
bool HasPathCharacter(const char* name) {
  for (const char* p = name; *p; ++p) {
    if (static_cast<signed char>(*p) <= '/' || *p == ':') return true;
  }
  return false;
}

int FindSlot(const VyxNativeHash* table, const char* name) {
  const QelStringC key(name);
  const VyxHashItem* item = table->HashFindKey(&key);
  return item ? table->SlotIndexOf(item) : -1;
}

}  // namespace

bool VyxSiteCache::IsPlainName(const char* name) {
  const size_t length = strnlen(name, kMaxName + 1);
  if (length == 0 || length > kMaxName || HasPathCharacter(name)) return false;
  if (VyxIsGlobalName(name, unsigned(length)) || SpriteMembersIndex::in_word_set(name, unsigned(length))) return false;
  for (const char* answered : kAnsweredNames) {
    if (strcasecmp(name, answered) == 0) return false;
  }
  return true;
}

int VyxSiteCache::Learn(const void* site, const char* name, VyxNativeHash* table) {
  Entry& entry = EntryFor(site);
  if (entry.site != site || !SameName(entry.name, name)) {
    const size_t length = strnlen(name, kMaxName + 1);
    if (length > kMaxName) return -1;
    entry.site = site;
    std::memcpy(entry.name, name, length + 1);
    entry.plain = IsPlainName(name);
    // Forces the look-up below, as the old slot belonged to another site or name.
    entry.table = nullptr;
  }
  if (!entry.plain) return -1;
  if (entry.table != table || entry.shape != table->GetShape()) {
    entry.table = table;
    entry.shape = table->GetShape();
    entry.slot = FindSlot(table, name);
  }
  // A miss is remembered as -1 too, until the table or its stamp changes.
  return entry.slot;
}
