#pragma once
// The run-time skeleton of one character: bound to stored skeleton data, it owns one global
// matrix per joint, turns SQT poses into them and prepares the skinning matrices that the
// graphics library's skin materials read by the name "QelGLAnimationBuffer".

#include <cstdint>

#include "character/mask.h"
#include "character/skeletondata.h"
#include "corelib/coords.h"
#include "corelib/math_matrix.h"

namespace Dornal::Anim::Pose {
class Choreographer;
}

namespace Dornal::Character {

class Skeleton {
 public:
  // A subset of a skeleton's joints that one animation layer animates or a level of detail
  // keeps up to date.
  class Partition {
   public:
    Partition() = default;
    virtual ~Partition() = default;

    // Binds the mask to the skeleton's data (clearing it) and keeps the id and blend flag.
    void Initialize(const Skeleton* skeleton, int id, bool blend);
    bool Initialized() const { return m_pData != nullptr; }
    bool AddJoint(const char* name) { return m_mask.Add(name); }
    void SetMask(const Dornal::Anim::Pose::Mask& mask) { m_mask = mask; }
    void SetAsInverseOf(const Partition& other) { m_mask.SetAsInverseOf(other.m_mask); }
    void SetAll() { m_mask.SetAll(true); }

    const Dornal::Anim::Pose::Mask& GetMask() const { return m_mask; }
    Dornal::Anim::Pose::Mask& GetMask() { return m_mask; }
    int GetId() const { return m_id; }
    bool IsBlended() const { return m_bBlend; }

    // The partition whose task is being evaluated; null means all joints.
    static const Partition* GetCurrent() { return g_pCurrentPartition; }
    static void SetCurrent(const Partition* partition) { g_pCurrentPartition = partition; }

   private:
    const SkeletonData* m_pData = nullptr;
    Dornal::Anim::Pose::Mask m_mask;
    int32_t m_id = 0;
    bool m_bBlend = false;

    static const Partition* g_pCurrentPartition;
  };

  Skeleton() = default;
  virtual ~Skeleton();
  Skeleton(const Skeleton&) = delete;
  Skeleton& operator=(const Skeleton&) = delete;

  // The first call after start-up or Shutdown registers the skinning buffer's name; then the
  // data restored from the block (SkeletonData::Load).
  static SkeletonData* Load(void* data, int size);
  // Level start: registers the skinning buffer's name; no current partition.
  static void Startup();
  // Level end: removes the name and forgets every restored block.
  static void Shutdown();

  // Binds to data (null unbinds) and stands the skeleton at its still pose.
  void Bind(const SkeletonData* data);
  const SkeletonData* GetData() const { return m_pData; }
  int GetNumJoints() const { return int(m_uJointCount); }

  // -1 when unbound or the joint is missing.
  int FindJoint(const char* name) const;
  int FindJoint(unsigned crc) const;
  // The matrix of the joint an object attaches to by that name (with the hand and root
  // fall-backs), or null.
  CMatrix* FindAttachPoint(const char* name);
  // Held props and weapons: left out of the bounding volume. False when unbound.
  bool IsJointBvExcluded(int joint) const;
  // The box around the joint positions kept up to date, widened by 0.1.
  void GetBoundingVolume(COORD3& min, COORD3& max) const;

  void SetStillPose(const Partition* partition);
  void GetStillPose(float* pose, const Dornal::Anim::Pose::Mask* mask);
  // The global matrices from an SQT pose; the root's scale is multiplied by the skeleton's
  // scale in the caller's buffer.
  void StorePose(float* pose, const Dornal::Anim::Pose::Mask* mask);

  // The joint's global matrix, after adding it to the joints kept up to date; null when unbound
  // or the joint is not one of the skeleton's.
  CMatrix* GetMatrix(int joint);
  // All global matrices, after adding the mask's joints (all for null) to the joints kept up to
  // date; null when unbound.
  CMatrix* GetMatrices(const Dornal::Anim::Pose::Mask* mask = nullptr);
  void UpdateMissingBones(const Dornal::Anim::Pose::Mask* requested);
  // Fills the skinning buffer with this skeleton's matrices, just before its meshes draw.
  void PrepForSkinning();

  // The joint set of the current level of detail, which the owner fills.
  Partition& GetLODPartition() { return m_lodPartition; }
  // The joints kept up to date; null means all.
  void SetActivePartition(Partition* partition) { m_pActivePartition = partition; }
  const Partition* GetActivePartition() const { return m_pActivePartition; }
  void SetScale(float scale) { m_fScale = scale; }
  float GetScale() const { return m_fScale; }
  // The choreographer that poses this skeleton, named by the owning object when it is set up;
  // null until then. Not owned.
  void SetChoreographer(Dornal::Anim::Pose::Choreographer* choreographer) { m_pChoreographer = choreographer; }
  Dornal::Anim::Pose::Choreographer* GetChoreographer() const { return m_pChoreographer; }

  // The skinning buffer: the matrices of the skeleton most recently prepared for drawing.
  static constexpr int kSkinningMatrices = 80;
  static CMatrix* GetSkinningMatrices();

 private:
  const Dornal::Anim::Pose::Mask* ActiveMask() const {
    return m_pActivePartition ? &m_pActivePartition->GetMask() : nullptr;
  }
  void FreeMatrices();

  const SkeletonData* m_pData = nullptr;
  CMatrix* m_pMatrices = nullptr;
  uint32_t m_uJointCount = 0;
  Partition m_lodPartition;
  // Not const: joints asked for are added to its mask.
  Partition* m_pActivePartition = nullptr;
  float m_fScale = 1.0f;
  Dornal::Anim::Pose::Choreographer* m_pChoreographer = nullptr;
};

}  // namespace Dornal::Character
