// Holds only what start-up, the level loop, smart-object definitions, skinned drawing, the hit
// boxes and the object module's static partitions call so far.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "corelib/math_matrix.h"

namespace Dornal::Character {

// The joints of a skeleton, read from an asset (the asset table owns the bytes).
class SkeletonData;

// A posed skeleton: named joints, each with its matrix in model space (Y up).
class Skeleton {
 public:
  // A subset of a skeleton's joints that one animation layer or level of detail keeps up to date.
  // Built empty; its owner initialises it for a skeleton.
  class Partition {
   public:
    Partition() = default;
    virtual ~Partition() = default;
    bool Initialized() const { return m_pData != nullptr; }
    int GetId() const { return m_id; }
    bool IsBlended() const { return m_bBlend; }

   private:
    const SkeletonData* m_pData = nullptr;
    int32_t m_id = 0;
    bool m_bBlend = false;
  };

  static void Startup();
  static void Shutdown();

  // The skeleton data over an asset; null for null data or a size of 0 or less.
  static SkeletonData* Load(void* data, int size);

  // Binds the skeleton to stored skeleton data of `size` bytes: its joints, by name, each at
  // its bind pose (the inverse of its stored skin matrix). Null data unbinds. Data that does
  // not hold a whole skeleton leaves the skeleton unbound and returns false.
  bool Bind(const SkeletonData* data, int size);
  const SkeletonData* GetData() const { return m_pData; }

  // Joints are built by whoever poses the skeleton; the index of the new joint.
  int AddJoint(const char* name, const CMatrix& matrix);
  // Ignored for a joint the skeleton does not have.
  void SetMatrix(int joint, const CMatrix& matrix);
  int GetNumJoints() const { return int(m_joints.size()); }

  // Gets the skinning matrices ready for a draw; counted, so a draw can be seen to ask for it.
  void PrepForSkinning() { ++m_prepCount; }
  int GetPrepCount() const { return m_prepCount; }

  // The joint's matrix in model space; null for a joint the skeleton does not have.
  const CMatrix* GetMatrix(int bone) const;
  // The lowest joint whose name CRC is `crc`; -1 when none, or the skeleton has no joints.
  int FindJoint(unsigned crc) const;
  // The lookup of the name's CRC; -1 for a null or empty name.
  int FindJoint(const char* name) const;
  // One matrix per joint, in joint order; a null mask asks for all. Null without joints.
  const CMatrix* GetMatrices(const void* mask = nullptr) const;

 private:
  void Clear();

  const SkeletonData* m_pData = nullptr;
  std::vector<uint32_t> m_crcs;
  std::vector<CMatrix> m_joints;
  int m_prepCount = 0;
};

}  // namespace Dornal::Character
