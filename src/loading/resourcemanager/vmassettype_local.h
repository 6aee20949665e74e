#pragma once
// The handler of the asset types kept in virtual memory over auxiliary RAM (animation banks,
// BPD, motion and NPC path data): their data arrives in pieces in the stream buffer and is
// copied into a block of the virtual-memory heap, recorded in the asset table.

#include "loading/resourcemanager/defaulttype.h"

namespace Loading::ResourceManager {

class VMAssetType : public DefaultType {
 public:
  // Creates the singleton once; it registers its four type names.
  static void InitClass();
  static VMAssetType* GetSingleton();

  void Notify(const Id& type, const NotifyParams& params) override;
  bool DoesAllocate() const override { return false; }
  void* Allocate(const Id&, int, int) override { return nullptr; }
  // An id already stored keeps its block; otherwise a block of the virtual-memory heap.
  bool BeginData(const Id& type, int id, int size) override;
  // False when the asset is not stored or the piece does not fit in its block.
  bool ProcessData(const Id& type, int id, const ProcessParams& params) override;
  void EndData(const Id& type, int id) override;

 private:
  VMAssetType();
};

}  // namespace Loading::ResourceManager
