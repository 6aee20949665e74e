/*
 * Copies assets that arrive piece by piece in the stream buffer into blocks of the virtual-memory
 * heap. The constructor registers the type names, Notify adds up the announced counts, BeginData
 * finds or makes the block and records it in the asset table, and ProcessData looks it up by id
 * for each piece. EndData calls StoreAllPages once per asset, after its last piece.
 */
#include "loading/resourcemanager/vmassettype_local.h"

#include <cstring>
#include <new>

#include "corelib/sysprint.h"
#include "system/alloc.h"
#include "system/assettable.h"
#include "system/vmheap.h"

namespace Loading::ResourceManager {

namespace {
VMAssetType* s_vmAssetType = nullptr;
constexpr const char* kTypeNames[] = {"FileTypeAnimationBank", "FileTypeBPD", "FileTypeMotion", "FileTypeNpcAstar"};
}  // namespace

VMAssetType::VMAssetType() {
  for (const char* name : kTypeNames) Velmora::ResourceManager::Register(*this, Id(name));
}

void VMAssetType::InitClass() {
  if (!s_vmAssetType) s_vmAssetType = new (std::nothrow) VMAssetType();
}

VMAssetType* VMAssetType::GetSingleton() { return s_vmAssetType; }

void VMAssetType::Notify(const Id&, const NotifyParams& params) { AddToCount(params.count); }

bool VMAssetType::BeginData(const Id& type, int id, int size) {
  GrowOnce();
  System::AssetTable::AssetInfo info;
  info.id = uint32_t(id);
  // A repeated id gets no second block: its pieces overwrite the stored one, as far as they fit.
  if (System::AssetTable::Find(info)) return true;
  void* block = VirtualMemory::GetSingleton().Malloc(unsigned(size), false);
  // Returns true even without memory, since false would make the stream wait here and ask again.
  if (!block) {
    SysPrintMsg("VMAssetType: no virtual memory for asset 0x%08X (%d bytes)\n", uint32_t(id), size);
    return true;  // its pieces find no asset and are refused
  }
  info = {uint32_t(id), type.GetValue(), uint32_t(size), block};
  if (!System::AssetTable::Add(info)) ZNK_free(block);
  return true;
}

bool VMAssetType::ProcessData(const Id&, int id, const ProcessParams& params) {
  System::AssetTable::AssetInfo info;
  info.id = uint32_t(id);
  if (!System::AssetTable::Find(info) || !info.data) return false;
  // done includes this piece, so a second piece of 32,768 bytes has done at 65,536 and goes to
  // offset 32,768.
  const int64_t at = int64_t(params.done) - params.size;
  if (at < 0 || params.size < 0 || uint64_t(params.done) > info.size) {
    SysPrintMsg("VMAssetType: asset 0x%08X is stored with %u bytes; the rest is skipped\n", uint32_t(id), info.size);
    return false;
  }
  std::memcpy(static_cast<uint8_t*>(info.data) + at, params.data, size_t(params.size));
  return true;
}

void VMAssetType::EndData(const Id&, int) { VirtualMemory::GetSingleton().StoreAllPages(); }

}  // namespace Loading::ResourceManager
