// Level property blocks and prop trees from arbitrary bytes: a block is either refused before
// anything is converted, or every record's fields, texts and lists, and every leaf the tree
// reaches, can be read without leaving the block. The first input byte picks the block kind.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ai_script/bsobject.h"
#include "ai_script/propertyblock.h"
#include "system/alloc.h"

namespace {

void ReadRecords() {
  for (int i = 0; i < FlexPropDatabase::GetNumProperties(); ++i) {
    FlexProp p;
    FlexPropDatabase::GetPropertyByIndex(i, p);
    (void)p.GetTheClassName();
    for (FlexPropClass cls = p.GetClassInfo(); !cls.IsNull(); cls = cls.GetParent()) {
      const FlexPropClassFormat* format = cls.GetFormat();
      for (int f = 0; f < format->numFields; ++f) {
        int key = format->Fields()[f].key;
        (void)p.GetInt(key);
        if (const char* text = p.GetString(key)) (void)std::strlen(text);
        const FlexPropList* list = p.GetList(key);
        for (int k = 0; k < list->GetCount(); ++k) (void)list->Get(k);
      }
    }
  }
}

void WalkTree() {
  const float probes[] = {-1e9f, -1.0f, 0.0f, 0.5f, 1.0f, 1e9f};
  for (float x : probes)
    for (float y : probes)
      if (const _PropBSPLeaf* leaf = PropBSPFindLeaf(CVector3(x, y, 0.0f)))
        for (uint32_t i = 0; i < leaf->numTriggers; ++i) (void)leaf->GetTrigger(i);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 20)) return 0;
  // Converted slots are 32-bit: the block lives in the allocation API's arena, as level data does.
  auto* block = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, size - 1 + 1, ZNK_ALLOC_STD));
  if (!block) return 0;
  std::memcpy(block, data + 1, size - 1);
  if (data[0] & 1) {
    if (LoadPropBSPTree(block, int(size - 1), false)) WalkTree();
  } else if (LoadPropertyBPD(block, int(size - 1), nullptr, 0, false)) {
    ReadRecords();
  }
  BSFreeAllBSObject();
  FreePropertyMemory();
  ZNK_free(block);
  return 0;
}
