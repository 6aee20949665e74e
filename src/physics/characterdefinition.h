#pragma once
// Character hit collision: boxes that ride on the joints of a character's skeleton, built once per
// collision data into a definition shared by every character using that data. Each character's
// instance holds its world matrix and a sphere phantom; posing the instance poses the shared
// boxes, and a ray cast answers the name CRC of the joint hit.

#include <cstdint>
#include <vector>

#include "corelib/math_matrix.h"
#include "corelib/math_vector.h"
#include "physics/collisionid.h"
#include "platform/physkit/hkshape.h"

class hkListShape;
class hkTransformShape;
class hkSimpleShapePhantom;
class hkWorld;
struct hkWorldRayCastInput;
class SceneNode;

namespace Dornal::Character {
class CollisionData;
class Skeleton;
}  // namespace Dornal::Character

namespace Physics::Character {

// One hit box.
struct CollisionShape {
  int32_t m_joint = -1;  // the low 8 bits index the skeleton's matrices
  uint32_t m_nameCrc = 0;
  CVector3 m_right;
  CVector3 m_front;
  CVector3 m_up;
  CVector3 m_position;     // centre in the joint's frame
  CVector3 m_halfExtents;  // before difficulty scaling

  // This box placed by m: axes through m's rotation, the position through all of m.
  void TransformedCopy(const CollisionShape& source, const CMatrix& m);
  // Every axis made unit length; an axis of length 0 stays as it is.
  void Normalize();
  // Rows right, front, up and position.
  void ToMatrix(CMatrix& m) const;
};

struct CollisionRayCastOutput : hkShapeRayCastOutput {
  uint32_t m_jointCrc = 0;  // name CRC of the part hit
};

struct CollisionDefinitionCinfo {
  Dornal::Character::Skeleton* m_pSkeleton = nullptr;
  Dornal::Character::CollisionData* m_pCollisionData = nullptr;  // also the definition's identity
  EClsnId m_collisionId = CLSN_ID_ALL;
};

class CollisionDefinition {
 public:
  static constexpr int kMaxDefinitions = 20;

  // Clears the table (program start).
  static void InitClass();
  // Destroys every definition (level shutdown).
  static void ShutdownClass();
  // The definition of the cinfo's collision data, made in the first free slot when there is none;
  // null when all slots are taken or there is no collision data.
  static CollisionDefinition* FindOrCreateDefinition(const CollisionDefinitionCinfo& cinfo);
  // The table's slot, for inspection; null when free or out of range.
  static CollisionDefinition* GetSlot(int slot);

  explicit CollisionDefinition(const CollisionDefinitionCinfo& cinfo);
  ~CollisionDefinition();
  CollisionDefinition(const CollisionDefinition&) = delete;
  CollisionDefinition& operator=(const CollisionDefinition&) = delete;

  // Places every box on its joint's current matrix. The definition keeps only the last pose.
  void Pose(Dornal::Character::Skeleton& skeleton);
  // A ray in the character's frame; on a hit, output's joint CRC names the part hit.
  bool CastRay(const hkShapeRayCastInput& input, CollisionRayCastOutput& output) const;

  const CollisionDefinitionCinfo& GetCinfo() const { return m_cinfo; }
  int GetNumParts() const { return int(m_parts.size()); }
  const CollisionShape& GetPart(int i) const { return m_parts[size_t(i)]; }
  // The kit box of a part, null for a part that got none (no joint to ride on).
  const hkBoxShape* GetPartBox(int i) const;
  const hkListShape* GetListShape() const { return m_pListShape; }

 private:
  struct Child {
    int m_part;
    hkTransformShape* m_pTransform;  // held by the list shape
  };

  CollisionDefinitionCinfo m_cinfo;
  std::vector<CollisionShape> m_parts;
  std::vector<Child> m_children;  // child i of the list shape (its shape key) and its part
  hkListShape* m_pListShape = nullptr;
};

struct CollisionInstanceCinfo {
  SceneNode* m_pOwner = nullptr;
  hkWorld* m_pWorld = nullptr;
  Dornal::Character::Skeleton* m_pSkeleton = nullptr;
  Dornal::Character::CollisionData* m_pCollisionData = nullptr;
  EClsnId m_collisionId = CLSN_ID_ALL;
};

class CollisionInstance {
 public:
  explicit CollisionInstance(const CollisionInstanceCinfo& cinfo);
  ~CollisionInstance();
  CollisionInstance(const CollisionInstance&) = delete;
  CollisionInstance& operator=(const CollisionInstance&) = delete;

  // Keeps the world matrix and poses the shared boxes; answers 1. Without a definition nothing
  // is posed.
  int Pose(int unused, Dornal::Character::Skeleton& skeleton, const CMatrix& world);
  // A world ray against the boxes as last posed; false without a definition. A hit gives the
  // fraction along the ray, the world normal and the part's joint CRC.
  bool CastRay(const hkWorldRayCastInput& input, CollisionRayCastOutput& output) const;
  void SetPosition(const CVector3& position);
  void GetPhantomCenter(CVector3& centre) const;
  void SetCollisionId(EClsnId id);

  CollisionDefinition* GetDefinition() const { return m_pDefinition; }
  hkSimpleShapePhantom* GetPhantom() const { return m_pPhantom; }

 private:
  CMatrix m_pose;
  SceneNode* m_pOwner;
  hkWorld* m_pWorld;
  Dornal::Character::Skeleton* m_pSkeleton;
  Dornal::Character::CollisionData* m_pCollisionData;
  EClsnId m_collisionId;
  hkSimpleShapePhantom* m_pPhantom = nullptr;
  CollisionDefinition* m_pDefinition = nullptr;  // shared, owned by the table
};

// The world ray in the frame of m: both ends through m's inverse, no shape-collection filter.
// False, with out untouched, for a matrix without an inverse.
bool World2Local(const CMatrix& m, const hkWorldRayCastInput& in, hkShapeRayCastInput& out);

}  // namespace Physics::Character
