/*
 * Fills a static table with identity matrices and publishes its address to the dynamic loader, all
 * in the constructor of a function-local static, so that repeated Create calls neither reset nor
 * register it again.
 */
#include "display/animobjirraddatapatchmgr.h"

#include "gfxlib/dynamicloader.h"

namespace {

float s_table[AnimObjIrradDataPatchMgr::kNumMatrices][16];

}  // namespace

AnimObjIrradDataPatchMgr* AnimObjIrradDataPatchMgr::s_pDataPatchMgr = nullptr;
float (*AnimObjIrradDataPatchMgr::s_pNrmMatrices)[16] = nullptr;

AnimObjIrradDataPatchMgr::AnimObjIrradDataPatchMgr() {
  for (auto& matrix : s_table)
    for (int i = 0; i < 16; ++i) matrix[i] = i % 5 == 0 ? 1.0f : 0.0f;
  s_pNrmMatrices = s_table;
  QelGL::DynamicLoader::RegisterVar("pNrmMatrices", s_table);
}

void AnimObjIrradDataPatchMgr::Create() {
  static AnimObjIrradDataPatchMgr s_instance;
  s_pDataPatchMgr = &s_instance;
}
