#pragma once
// The normal-matrix table of the skinned character materials, published as "pNrmMatrices".
// The materials overwrite its entries per draw; it only has to exist, start as identities and
// live for the whole run.

class AnimObjIrradDataPatchMgr {
 public:
  static constexpr int kNumMatrices = 10;

  // Once: sets the table to identities, registers it and keeps the instance.
  static void Create();

  static AnimObjIrradDataPatchMgr* s_pDataPatchMgr;
  static float (*s_pNrmMatrices)[16];

 private:
  AnimObjIrradDataPatchMgr();
};
