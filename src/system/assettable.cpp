/*
 * Keeps asset blocks as entries of two registry sections, each entry holding type, data address
 * and size under the asset id. Until InitClass has created the sections, lookups find nothing and
 * additions fail. Lookups try s_main and then s_second, while Add, Allocate and Remove change only
 * s_main. Blocks entered there must come from the ZNK allocator, because Remove and Shutdown
 * release them with ZNK_free.
 */
#include "system/assettable.h"

#include <initializer_list>

#include "corelib/sysprint.h"
#include "system/alloc.h"
#include "system/registry.h"

namespace System {

namespace {

using Registry::Entry;
using Registry::Section;

Section* s_main = nullptr;
Section* s_second = nullptr;

void CreateSections() {
  Section* global = Registry::Manager::GetSingleton() ? Registry::Manager::GetSingleton()->GetGlobalSection() : nullptr;
  if (!global) {
    SysPrintMsg("AssetTable: no global registry section\n");
    return;
  }
  s_main = global->CreateChildSection(AssetTable::kMainId, AssetTable::kCapacity);
  s_second = global->CreateChildSection(AssetTable::kSecondId, AssetTable::kCapacity);
}

// An asset entry: {asset id, type id, data, size}.
void Fill(AssetTable::AssetInfo& info, const Entry& e) {
  info.type = uint32_t(e.value[0]);
  info.data = reinterpret_cast<void*>(e.value[1]);
  info.size = uint32_t(e.value[2]);
}

class AssetTableRemoveAllCallback : public Registry::ICallback {
 public:
  void OnEntry(Section&, Entry& e) override { ZNK_free(reinterpret_cast<void*>(e.value[1])); }
};

}  // namespace

bool AssetTable::InitClass() {
  if (!s_main) CreateSections();
  return s_main && s_second;
}

void AssetTable::Shutdown() {
  Section* global = Registry::Manager::GetSingleton() ? Registry::Manager::GetSingleton()->GetGlobalSection() : nullptr;
  if (!global) return;
  // The blocks go first: their addresses are read from the entries, which are lost with the
  // section.
  if (s_main) {
    AssetTableRemoveAllCallback freeAll;
    s_main->ForEachEntry(freeAll);
  }
  global->DestroyChildSection(kMainId);
  global->DestroyChildSection(kSecondId);
  s_main = s_second = nullptr;
  // Fresh sections start again at kCapacity, so room gained through GrowBy has to be requested
  // again.
  CreateSections();
}

bool AssetTable::Find(AssetInfo& info) {
  for (Section* s : {s_main, s_second}) {
    if (const Entry* e = s ? s->Find(info.id) : nullptr) {
      Fill(info, *e);
      return true;
    }
  }
  return false;
}

bool AssetTable::Add(AssetInfo& info) {
  if (!s_main || info.type == 0) return false;
  return s_main->Add(Entry{info.id, {info.type, reinterpret_cast<Registry::Value>(info.data), info.size}}) != nullptr;
}

bool AssetTable::Allocate(AssetInfoCreate& create) {
  AssetInfo& info = create.info;
  // On a hit Find has already overwritten the caller's type, size and data with the existing
  // asset's.
  if (Find(info)) return false;
  info.data = ZNK_allocalign(ZNK_LABEL, info.size, create.alignment, 0);
  if (!info.data) return false;
  if (!Add(info)) {
    ZNK_free(info.data);
    // Null data lets the caller tell this failure from an id that was already present.
    info.data = nullptr;
    return false;
  }
  return true;
}

bool AssetTable::Remove(AssetInfo& info) {
  Entry* e = s_main ? s_main->Find(info.id) : nullptr;
  if (!e) return false;
  ZNK_free(reinterpret_cast<void*>(e->value[1]));
  s_main->Remove(info.id);
  return true;
}

void AssetTable::GrowBy(uint32_t mainCount, uint32_t secondCount) {
  if (s_main && mainCount) s_main->GrowBy(mainCount);
  if (s_second && secondCount) s_second->GrowBy(secondCount);
}

}  // namespace System
