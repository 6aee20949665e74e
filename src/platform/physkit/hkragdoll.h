// The ragdoll toolkit: bone hierarchies, skeletons holding a pose, the mapper between a ragdoll's
// few bones and a character's many, and the ragdoll that drives its bodies to a pose and reads
// the pose back from them.
#pragma once

#include "platform/physkit/hkconstraint.h"

// A bone's place: a translation and a rotation.
struct hkBoneTransform {
  hkVector4 m_translation;
  hkQuaternion m_rotation;
};

// Parent indices of bones. A bone's parent comes before it; -1 marks a root.
class hkHierarchy : public hkReferencedObject {
 public:
  // A parent index that is not -1 or an earlier bone is taken as -1, with a debug print. A
  // negative count or a null list with bones gives no bones.
  hkHierarchy(const int* parents, int numBones);
  int getNumBones() const { return m_parents.getSize(); }
  // -1 for a root and for a bone outside the hierarchy.
  int getParent(int bone) const;

 private:
  hkArray<int> m_parents;
};

// A pose of a hierarchy's bones, kept relative to each bone's parent (to the world for roots).
class hkSkeleton : public hkReferencedObject {
 public:
  // Takes a reference on the hierarchy; a null one gives a skeleton without bones. Every bone
  // starts at the identity.
  explicit hkSkeleton(const hkHierarchy* hierarchy);
  const hkHierarchy* getHierarchy() const { return m_hierarchy; }
  int getNumBones() const { return m_local.getSize(); }

  // Bones outside the skeleton are ignored (getters give the identity).
  const hkBoneTransform& getBoneLocal(int bone) const;
  void setBoneLocal(int bone, const hkBoneTransform& local);
  hkBoneTransform getBoneInWorld(int bone) const;
  // Places the bone in the world; its children keep their places relative to it.
  void setBoneInWorld(int bone, const hkBoneTransform& world);
  // Sets bones 0..count-1 (at most all) from world transforms.
  void setPoseInWorld(const hkBoneTransform* world, int count);

 protected:
  ~hkSkeleton() override;

 private:
  const hkHierarchy* m_hierarchy;
  hkArray<hkBoneTransform> m_local;
};

// Maps poses between a ragdoll's low-resolution skeleton (one bone per body) and a character's
// high-resolution one: low bone i stands for high bone loToHi[i].
class hkLoToHiBoneMapper : public hkReferencedObject {
 public:
  // Refused (inert: maps nothing, debug print) when the count is not the low hierarchy's bone
  // count or an index names no bone of the high hierarchy.
  hkLoToHiBoneMapper(const hkHierarchy* lo, const hkHierarchy* hi, const int* loToHi, int numLoBones);
  bool isValid() const { return m_valid; }

  // Each high bone with a low bone takes that bone's world place; the others keep their places
  // relative to their parents. False (nothing changed) for skeletons of other bone counts.
  bool mapLoToHi(const hkSkeleton& lo, hkSkeleton& hi) const;
  // Each low bone takes the world place of its high bone.
  bool mapHiToLo(const hkSkeleton& hi, hkSkeleton& lo) const;

 private:
  bool fits(const hkSkeleton& lo, const hkSkeleton& hi) const;

  hkArray<int> m_loToHi;
  int m_numHiBones = 0;
  bool m_valid = false;
};

// Bodies standing for the bones of a hierarchy (body i for bone i), with the constraints that
// join them. Holds a reference to each; adding them to a world is the caller's.
class hkRagdoll : public hkReferencedObject {
 public:
  // Refused (inert, debug print) for a null hierarchy, a body count other than its bone count,
  // or a null body or constraint.
  hkRagdoll(const hkHierarchy* hierarchy, hkRigidBody* const* bodies, int numBodies, hkConstraint* const* constraints,
            int numConstraints);
  bool isValid() const { return m_valid; }
  int getNumBones() const { return m_bodies.getSize(); }
  // Null outside the ragdoll.
  hkRigidBody* getRigidBodyOfBone(int bone) const;
  int getNumConstraints() const { return m_constraints.getSize(); }
  hkConstraint* getConstraint(int i) const;

  // Gives every body the velocities that carry it to its bone's world place in one step of
  // 1/invDeltaTime seconds (fixed bodies stay). Nothing for a pose of another bone count.
  void updatePose(const hkSkeleton& pose, hkReal invDeltaTime) const;
  // The bodies' places as the pose's bones in the world.
  void getPose(hkSkeleton& pose) const;

 protected:
  ~hkRagdoll() override;

 private:
  const hkHierarchy* m_hierarchy = nullptr;
  hkArray<hkRigidBody*> m_bodies;
  hkArray<hkConstraint*> m_constraints;
  bool m_valid = false;
};
