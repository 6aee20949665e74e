#pragma once
// The default resource handler: every resource type without a handler of its own lands here,
// and its asset data is stored in the asset table under the resource id, for other handlers
// to find later (FindAsset).

#include <cstdint>

#include "loading/resourcemanager/resourcemanager.h"

namespace Loading::ResourceManager {

using Field = Velmora::ResourceManager::Field;
using Id = Velmora::ResourceManager::Id;
using NotifyParams = Velmora::ResourceManager::NotifyParams;
using ProcessParams = Velmora::ResourceManager::ProcessParams;

class DefaultType : public Velmora::ResourceManager::Handler {
 public:
  // The shared-texture pack: a type with no handler of its own whose data goes to the renderer.
  static constexpr uint32_t kSharedTextureType = 0xEE14BFD7;

  // Creates the singleton once, makes it the default handler and sets up the other file types.
  static void InitClass();
  static void Startup() {}
  static void Reset() {}
  // Rearms the table growth for the next level.
  static void Shutdown();
  static DefaultType* GetSingleton();

  // The asset stored under the field's first word / under the id; null when there is none.
  static void* FindAsset(const Field& field, uint32_t* size = nullptr);
  static void* FindAsset(uint32_t id, uint32_t* size = nullptr);
  static void DeleteAsset(const Field& field);
  static void DeleteAsset(uint32_t id);

  // Where the shared-texture pack goes when its resource ends (the renderer's
  // SharedTextures, installed at start-up), with the pack's size: its own words are not trusted.
  using SharedTextureRegistrar = void (*)(void* data, uint32_t size);
  static void SetSharedTextureRegistrar(SharedTextureRegistrar registrar);

  void Notify(const Id& type, const NotifyParams& params) override;
  bool DoesAllocate() const override { return true; }
  // The asset's block in the asset table. An id already stored gives its block when the new
  // asset fits in it; a larger one is refused (null: the reader skips the data).
  void* Allocate(const Id& type, int id, int size) override;
  bool ProcessData(const Id&, int, const ProcessParams&) override { return true; }
  bool BeginResource(const Id&, int) override { return true; }
  void ProcessField(const Id&, int, const Field&) override {}
  void EndResource(const Id& type, int id) override;

 protected:
  DefaultType() = default;
  // Grows the main asset table once per level by the announced count.
  void GrowOnce();

  // Adds a type-table count to the assets announced; a total beyond what an int holds is
  // refused (a crafted stream), leaving the total as it was.
  void AddToCount(int32_t count);

  int32_t m_count = 0;
  bool m_growPending = true;
};

}  // namespace Loading::ResourceManager
