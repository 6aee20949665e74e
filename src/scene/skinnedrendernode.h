#pragma once
// Draws an animated character (soldiers, player bodies, first-person arms, animated objects)
// whose host supplies the skeleton, the fades and the lighting switches. Up to five levels of
// detail of skinned meshes; per view a body pass and, for meshes with translucent parts, a
// translucent pass sorted by depth. It also draws itself into shadow textures.

#include <cstdint>
#include <memory>

#include "corelib/coords.h"
#include "display/lightvolumemanager.h"
#include "gfx/charactershadow.h"
#include "scene/rendernode.h"

class ISkinnedRenderNodeHost;
namespace Dornal::Anim::Pose {
class Mesh;
}

class CSkinnedRenderNode : public CRenderNode {
 public:
  // Levels 0-2 are meshes of falling detail (2 also draws shadows); without a mesh, level 3 draws
  // a soldier's billboard and level 4 nothing.
  enum SKIN_LOD : int { SKIN_LOD_0 = 0, SKIN_LOD_1 = 1, SKIN_LOD_2 = 2, SKIN_LOD_3 = 3, SKIN_LOD_4 = 4 };
  static constexpr int kNumLODs = 5;

  enum Flags : uint32_t {
    kBodyPass = 1u << 0,  // only in command data
    kDrawingAsShadow = 1u << 2,
    kUseLOD2 = 1u << 4,
  };

  using MeshPointer = std::shared_ptr<Dornal::Anim::Pose::Mesh>;

  // A command's callback: data {host, mesh, flags, node}.
  static void DrawMesh(CDrawContext& context, void** data);

  ~CSkinnedRenderNode() override;
  CSkinnedRenderNode* AsSkinnedRenderNode() override { return this; }
  void Draw(CDrawContext& context) override;
  bool IsRenderNodeVisible(CDrawContext& context) const override { return _IsVisible(context); }
  void UpdateLightVolumeRn(float frames) override { m_lightVolumes.Update(frames); }
  void EnterLightVolumeRn(unsigned short volume) override { m_lightVolumes.AddVolume(volume); }
  void ExitLightVolumeRn(unsigned short volume) override { m_lightVolumes.RemoveVolume(volume); }
  CLightVolume* GetLightVolumeRn(const CVector3& position) override {
    return reinterpret_cast<CLightVolume*>(const_cast<float*>(m_lightVolumes.GetVolume(position, false)));
  }

  // Binds the host, makes it the shadow's caster and adds the node to the scene.
  void Init(ISkinnedRenderNodeHost* host);
  // Also selects the level; complete once levels 0, 1 and 2 all have a mesh.
  void BindMeshLOD(MeshPointer mesh, SKIN_LOD level);
  // The current mesh follows at the next draw.
  void SelectMeshLOD(SKIN_LOD level) { m_selectedLOD = level; }
  const MeshPointer& GetLODMesh(SKIN_LOD level) const;
  SKIN_LOD GetSelectedLOD() const { return m_selectedLOD; }
  const MeshPointer& GetCurrentMesh() const { return m_currentMesh; }
  bool IsComplete() const { return m_bComplete != 0; }

  void SetWorldVisualVolume(IVolume* volume) { m_pWorldVisualVolume = volume; }
  void SetAlwaysVisible(int on) { m_bAlwaysVisible = on; }
  // A word the animated-object factory sets from the body's definition (a soldier's node gets the
  // negation of the definition's render-node flag); nothing else reads it here.
  void SetFlag(int32_t flag) { m_flag = flag; }
  int32_t GetFlag() const { return m_flag; }

  // Files the body pass into bin 0 with level 2's mesh (unless level 4 is selected), then hands
  // the context's shadow texture of the slot to the shadow's projector.
  void DrawAsShadow(CDrawContext& context, int slot);

  ISkinnedRenderNodeHost* GetHost() const { return m_pHost; }
  const CLightVolumeManager& GetLightVolumeManager() const { return m_lightVolumes; }
  CCharacterShadow& GetCharacterShadow() { return m_characterShadow; }

 private:
  bool _IsVisible(CDrawContext& context) const;
  void _DrawInternal(CDrawContext& context);
  void DrawMeshLOD();
  // The depth of the mesh's reference point (bone 1) in the view's camera space.
  float TranslucentDepth(CDrawContext& context, const CMatrix& world) const;
  void File(CDrawContext& context, int bin, const CMatrix& world, uint32_t flags, float key);

  uint32_t m_flags = 0;
  ISkinnedRenderNodeHost* m_pHost = nullptr;
  CCharacterShadow m_characterShadow;
  int32_t m_bAlwaysVisible = 0;
  int32_t m_flag = 0;
  mutable IVolume* m_pWorldVisualVolume = nullptr;
  CLightVolumeManager m_lightVolumes;
  int32_t m_bComplete = 0;
  SKIN_LOD m_selectedLOD = SKIN_LOD_0;
  MeshPointer m_currentMesh;
  MeshPointer m_LODMeshes[kNumLODs];
};

// True when the sphere straddles the near plane or one of the four side planes of the current
// projection; z is the centre's depth in camera space either way.
bool ClipSphere(const MATRIX4& m, const COORD3& c, float nearDist, float r, float& z);
