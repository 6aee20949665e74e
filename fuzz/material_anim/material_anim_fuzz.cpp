// Material-animation records from arbitrary bytes: a record is refused, or every update, step
// and matrix stays within its keys and writes only its targets.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "fuzz_seeds.h"
#include "gfx/materialanim.h"
#include "system/alloc.h"
#include "writers/materialanim.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  for (int mode = 1; mode <= 3; ++mode) {
    tools::MaterialAnimRecordDesc d;
    d.playMode = mode;
    d.stepped = mode == 2;
    d.keys.resize(size_t(mode + 2));
    d.keys[1].rotateZ = 1.0f;
    d.keys[1].translateU = 0.5f;
    fuzzseeds::Write(folder, "mode" + std::to_string(mode), tools::WriteMaterialAnimRecord(d));
  }
  tools::MaterialAnimRecordDesc one;
  one.keys.resize(1);
  fuzzseeds::Write(folder, "one_key", tools::WriteMaterialAnimRecord(one));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  // The record in its own block with a little slack behind it, as in a loaded image; the
  // target slot points at a list in the arena (32-bit slots).
  auto* record = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, size + 64, ZNK_ALLOC_STD));
  auto* list = new (ZNK_alloc(ZNK_LABEL, sizeof(MaterialAnimTargets), ZNK_ALLOC_STD)) MaterialAnimTargets;
  if (!record || !list) std::abort();
  std::memcpy(record, data, size);
  std::memset(record + size, 0xA5, 64);
  alignas(16) uint8_t matrix[64 + 16];
  std::memset(matrix, 0xEE, sizeof matrix);
  list->variables = {matrix};
  if (size >= sizeof(MaterialAnimRecord)) reinterpret_cast<MaterialAnimRecord*>(record)->m_targets.Set(list);

  const MaterialAnim anim(record, size);
  if (anim.IsValid()) fuzzseeds::PassedFirstCheck();
  MaterialAnimState state = anim.CreateMaterialAnimState();
  for (int frame = 0; frame < 40; ++frame) {
    if (frame % 7 == 3)
      anim.StepForward(frame, state);
    else
      anim.Update(float(frame % 5) * 1.7f, frame, state);
    if (anim.IsValid() &&
        (state.m_keyA < 0 || state.m_keyA >= anim.NumKeys() || state.m_keyB < 0 || state.m_keyB >= anim.NumKeys()))
      std::abort();
    anim.UpdateMatrices(state);
  }
  for (int i = 64; i < 80; ++i)
    if (matrix[i] != 0xEE) std::abort();
  if (!anim.IsValid())
    for (int i = 0; i < 64; ++i)
      if (matrix[i] != 0xEE) std::abort();
  for (int i = 0; i < 64; ++i)
    if (record[size + i] != 0xA5) std::abort();
  list->~MaterialAnimTargets();
  ZNK_free(list);
  ZNK_free(record);
  return 0;
}
