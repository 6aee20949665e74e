#pragma once
// Animated-object definitions: each "AnimObjectType" or "LightAnimObjectType" resource of a level's
// stream becomes one CAnimObjDef (skeleton, hit-box data, up to four skin meshes, the values a
// soldier takes over), found by the CRC-32 of its name once the factory has sorted them.

#include <cstdint>
#include <memory>

#include "loading/resourcemanager/resourcemanager.h"

class ShapeFile;
namespace Dornal::Anim::Pose {
class Mesh;
}
namespace Dornal::Character {
class CollisionData;
class SkeletonData;
}  // namespace Dornal::Character

struct CAnimObjDef {
  using MeshPointer = std::shared_ptr<Dornal::Anim::Pose::Mesh>;
  static constexpr int kNumMeshes = 4;  // levels of detail 0, 1, 2 and an extra mesh

  int32_t m_helmetCrc = 0;  // helmet definition, 0 none
  int32_t m_unread[2] = {};
  Dornal::Character::CollisionData* m_pCollisionData = nullptr;
  int32_t m_alwaysVisible = 0;
  uint32_t m_nameCrc = 0;  // the sort and search key
  float m_scale = 1.0f;
  int32_t m_unreadFlag = 0;
  int32_t m_renderNodeFlag = 0;  // a soldier's skinned render node gets its negation
  uint8_t m_meshCount = 0;
  uint32_t m_bodyDustParticles[3] = {};
  uint32_t m_impactWords[2] = {};  // blood spray particle and a second impact word
  uint32_t m_nameAndRank = 0;      // no field sets it
  uint32_t m_voiceType = 0;
  Dornal::Character::SkeletonData* m_pSkeleton = nullptr;
  MeshPointer m_meshes[kNumMeshes];
  uint32_t m_billboardCrc = 0;
};

class AnimObjHandler : public Velmora::ResourceManager::Handler {
 public:
  using Id = Velmora::ResourceManager::Id;
  using Field = Velmora::ResourceManager::Field;

  // What one resource may list before EndResource applies it; further entries are ignored
  // (debug print).
  static constexpr int kMaxPendingShapeFiles = 32;
  static constexpr int kMaxPendingHiddenParts = 64;

  // Field ids (the CRC-32 of the field names; some are known by id alone).
  enum FieldId : uint32_t {
    kFieldScale = 0xbb3d059b,
    kFieldSkeleton = 0x24aecb7c,
    kFieldMeshLOD0 = 0xc0800ca4,
    kFieldMeshLOD1 = 0x59895d1e,
    kFieldMeshLOD2 = 0x2e8e6d88,
    kFieldMesh = 0x415d9568,
    kFieldExtraMesh = 0xb0eaf82b,
    kFieldShapeFile0 = 0xa768ffbc,
    kFieldShapeFile1 = 0xd6e09a2e,
    kFieldTexture = 0x4ddb34ee,
    kFieldHiddenPart = 0x4b0dd4ed,
    kFieldHelmet = 0x286794b6,
    kFieldUnread0 = 0x227cae6b,
    kFieldUnread1 = 0x284a803c,
    kFieldCollision = 0xfbf4f7c7,
    kFieldAlwaysVisible = 0xfdb5ea5d,
    kFieldUnreadFlag = 0xf86f5582,
    kFieldRenderNodeFlag = 0x7119e9b6,
    kFieldBodyDust0 = 0x424e7ada,
    kFieldBodyDust1 = 0xdb472b60,
    kFieldBodyDust2 = 0xac401bf6,
    kFieldImpact0 = 0x81d52fe8,
    kFieldImpact1 = 0x684b875c,
    kFieldVoiceType = 0x22be35b1,
    kFieldBillboard = 0xe076e2c6,
  };

  // Registers itself for both type names.
  AnimObjHandler();
  ~AnimObjHandler() override;
  AnimObjHandler(const AnimObjHandler&) = delete;
  AnimObjHandler& operator=(const AnimObjHandler&) = delete;

  // Both types add their counts to one total; the array is made at the level's first resource.
  void Notify(const Id& type, const Velmora::ResourceManager::NotifyParams& params) override;
  // A resource beyond the announced total is refused (debug print) and skipped whole.
  bool BeginResource(const Id& type, int id) override;
  void ProcessField(const Id& type, int id, const Field& field) override;
  // Binds the pending shape files to the meshes present and hides the pending parts on them.
  void EndResource(const Id& type, int id) override;

  // Sorts the filled definitions by name CRC, compared as signed values.
  void Sort();
  // Binary search over the sorted definitions; null (debug print) for a miss.
  CAnimObjDef* Find(uint32_t nameCrc) const;
  int GetNumDefinitions() const { return m_current; }
  CAnimObjDef* GetDefinition(int i) const { return i >= 0 && i < m_current ? &m_pDefs[i] : nullptr; }
  // Releases every definition's meshes, frees the array and empties the handler.
  void Shutdown();

 private:
  struct PendingShapeFile {
    ShapeFile* asset;
    int32_t kind;  // -1 unset, 0 or 1
  };

  CAnimObjDef* Current() const { return m_current < m_count ? &m_pDefs[m_current] : nullptr; }
  void SetMesh(CAnimObjDef& def, int slot, const Field& field);
  void AddShapeFile(const Field& field, int32_t kind);
  void AddHiddenPart(uint32_t part);

  CAnimObjDef* m_pDefs = nullptr;
  int m_count = 0;
  int m_total = 0;  // announced by Notify
  int m_current = 0;
  Id m_animObjectType;
  Id m_lightAnimObjectType;
  int m_numShapeFiles = 0;
  PendingShapeFile m_shapeFiles[kMaxPendingShapeFiles] = {};
  int m_numHiddenParts = 0;
  uint32_t m_hiddenParts[kMaxPendingHiddenParts] = {};
};
