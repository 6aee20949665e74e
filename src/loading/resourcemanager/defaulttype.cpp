/*
 * Stores the data of resource types that have no handler of their own in the asset table under the
 * resource id, where other code can look it up. Notify sums the announced asset counts, and the
 * first Allocate grows the table once by that sum, so the counts must arrive before the first
 * asset. Shutdown rearms this for the next round. When a shared-texture resource ends, its block
 * is found again by id and passed to the installed registrar.
 */
#include "loading/resourcemanager/defaulttype.h"

#include <climits>
#include <cstdint>
#include <new>

#include "corelib/sysprint.h"
#include "loading/resourcemanager/filetypeanimationgraph.h"
#include "loading/resourcemanager/filetypexml.h"
#include "loading/resourcemanager/vmassettype_local.h"
#include "system/assettable.h"

namespace Loading::ResourceManager {

namespace {
DefaultType* s_defaultType = nullptr;
DefaultType::SharedTextureRegistrar s_registrar = nullptr;
}  // namespace

void DefaultType::InitClass() {
  // A failed allocation leaves the pointer null and registers nothing, so a later call tries
  // again.
  if (!s_defaultType) s_defaultType = new (std::nothrow) DefaultType();
  if (!s_defaultType) return;
  Velmora::ResourceManager::RegisterDefault(*s_defaultType);
  FileTypeAnimationGraph::InitClass();
  FileTypeXML::InitClass();
  VMAssetType::InitClass();
}

void DefaultType::Shutdown() {
  if (!s_defaultType) return;
  s_defaultType->m_growPending = true;
  s_defaultType->m_count = 0;
}

DefaultType* DefaultType::GetSingleton() { return s_defaultType; }

// A field too short to hold a word gives id 0, because GetCRC reads a missing element as zero.
void* DefaultType::FindAsset(const Field& field, uint32_t* size) { return FindAsset(field.GetCRC(0), size); }

void* DefaultType::FindAsset(uint32_t id, uint32_t* size) {
  System::AssetTable::AssetInfo info;
  info.id = id;
  if (!System::AssetTable::Find(info)) {
    // The size is cleared on a miss too, so the caller's variable holds no stale value.
    if (size) *size = 0;
    return nullptr;
  }
  if (size) *size = info.size;
  return info.data;
}

void DefaultType::DeleteAsset(const Field& field) { DeleteAsset(field.GetCRC(0)); }

void DefaultType::DeleteAsset(uint32_t id) {
  System::AssetTable::AssetInfo info;
  info.id = id;
  System::AssetTable::Remove(info);
}

void DefaultType::SetSharedTextureRegistrar(SharedTextureRegistrar registrar) { s_registrar = registrar; }

void DefaultType::Notify(const Id&, const NotifyParams& params) {
  SysPrintMsg("DefaultType::Notify : count='%d' size='%d' \n", params.count, params.size);
  AddToCount(params.count);
}

void DefaultType::AddToCount(int32_t count) {
  // Added in 64 bits so the check sees the true sum: 2,147,483,647 + 1 is refused instead of
  // overflowing a 32-bit int.
  const int64_t total = int64_t(m_count) + int64_t(count);
  if (count < 0 || total > INT32_MAX) {
    SysPrintMsg("DefaultType: a count of %d on top of %d assets is refused\n", count, m_count);
    return;
  }
  m_count = int32_t(total);
}

void DefaultType::GrowOnce() {
  if (!m_growPending) return;
  m_growPending = false;
  System::AssetTable::GrowBy(uint32_t(m_count), 0);
}

void* DefaultType::Allocate(const Id& type, int id, int size) {
  GrowOnce();
  System::AssetTable::AssetInfoCreate create;
  create.info = {uint32_t(id), type.GetValue(), uint32_t(size), nullptr};
  create.alignment = 16;
  // With 64 bytes already stored under the id, a 48-byte asset gets that same block and an 80-byte
  // one gets null.
  if (System::AssetTable::Allocate(create)) return create.info.data;
  // Already stored: the new data may overwrite the block only when it fits.
  if (create.info.data && create.info.size < uint32_t(size)) {
    SysPrintMsg("DefaultType::Allocate: asset 0x%08X is stored with %u bytes; the new %d bytes are skipped\n",
                uint32_t(id), create.info.size, size);
    return nullptr;
  }
  return create.info.data;
}

void DefaultType::EndResource(const Id& type, int id) {
  if (type.GetValue() != kSharedTextureType) return;
  uint32_t size = 0;
  if (void* data = FindAsset(uint32_t(id), &size)) {
    if (s_registrar) {
      s_registrar(data, size);
    } else {
      SysPrintMsg("DefaultType: shared textures arrived with no renderer to take them\n");
    }
  }
}

}  // namespace Loading::ResourceManager
