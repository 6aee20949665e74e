/*
 * Holds poses as bone trees, copies them between a coarse and a fine skeleton, and ties one rigid
 * body to each bone. A skeleton stores each bone relative to its parent; world places are computed
 * by walking up the hierarchy, and world places written to it are converted back. The mapper and
 * the ragdoll exchange poses through these world places. All of it rests on hkHierarchy's rule
 * that a parent has a lower index than its children, so a loop in index order settles parents
 * first. Constructors given bad input print the reason and leave the object empty.
 */
#include "platform/physkit/hkragdoll.h"

#include "platform/physkit/physkit_local.h"

using physkit::debugPrint;
using physkit::fromBt;
using physkit::toBt;

namespace {

// Rotation and translation are repaired separately, so a bad one doesn't discard the other. A zero
// quaternion has to be replaced before normalizing, which would divide by its length; (0, 0, 0, 2)
// simply becomes (0, 0, 0, 1).
btTransform toBt(const hkBoneTransform& t) {
  btQuaternion q = physkit::toBt(t.m_rotation);
  if (q.length2() == 0.0f || !physkit::isFinite(t.m_rotation)) q = btQuaternion::getIdentity();
  btVector3 p = physkit::isFinite(t.m_translation) ? physkit::toBt(t.m_translation) : btVector3(0, 0, 0);
  return btTransform(q.normalized(), p);
}

hkBoneTransform fromBtBone(const btTransform& t) { return {fromBt(t.getOrigin()), fromBt(t.getRotation())}; }

// Static, because getBoneLocal returns a reference that has to outlive the call.
const hkBoneTransform& identityBone() {
  static const hkBoneTransform s_identity;
  return s_identity;
}

}  // namespace

hkHierarchy::hkHierarchy(const int* parents, int numBones) {
  if (numBones < 0 || (numBones > 0 && !parents)) {
    debugPrint("physkit: hierarchy of %d bones without parents has no bones\n", numBones);
    return;
  }
  m_parents.reserve(numBones);
  for (int i = 0; i < numBones; ++i) {
    int parent = parents[i];
    // Parents {-1, 0, 5} are stored as {-1, 0, -1}. With each parent below its child, a walk
    // upwards can't loop and ends at -1.
    if (parent < -1 || parent >= i) {
      debugPrint("physkit: bone %d names parent %d, not an earlier bone; it becomes a root\n", i, parent);
      parent = -1;
    }
    m_parents.pushBack(parent);
  }
}

int hkHierarchy::getParent(int bone) const { return bone >= 0 && bone < getNumBones() ? m_parents[bone] : -1; }

hkSkeleton::hkSkeleton(const hkHierarchy* hierarchy) : m_hierarchy(hierarchy) {
  if (!m_hierarchy) {
    debugPrint("physkit: skeleton without a hierarchy has no bones\n");
    return;
  }
  m_hierarchy->addReference();
  for (int i = 0; i < m_hierarchy->getNumBones(); ++i) m_local.pushBack(hkBoneTransform());
}

hkSkeleton::~hkSkeleton() {
  if (m_hierarchy) m_hierarchy->removeReference();
}

const hkBoneTransform& hkSkeleton::getBoneLocal(int bone) const {
  return bone >= 0 && bone < getNumBones() ? m_local[bone] : identityBone();
}

void hkSkeleton::setBoneLocal(int bone, const hkBoneTransform& local) {
  if (bone >= 0 && bone < getNumBones()) m_local[bone] = local;
}

// Multiplies parents on from the left until it reaches a root, giving L0 * L1 * L2 for bone 2 in a
// chain of three. With no rotation and offsets of 1, 2 and 3 along x, the bone lies at 6. Nothing
// is cached, so each call walks the chain again.
hkBoneTransform hkSkeleton::getBoneInWorld(int bone) const {
  if (bone < 0 || bone >= getNumBones()) return identityBone();
  btTransform world = toBt(m_local[bone]);
  for (int p = m_hierarchy->getParent(bone); p >= 0; p = m_hierarchy->getParent(p)) world = toBt(m_local[p]) * world;
  return fromBtBone(world);
}

// Solves world = parent * local for the local transform: with no rotation, a parent at x = 3 and a
// target at x = 5 store 2. Children keep their local transforms and so move along, which is why
// parents have to be set before them.
void hkSkeleton::setBoneInWorld(int bone, const hkBoneTransform& world) {
  if (bone < 0 || bone >= getNumBones()) return;
  int parent = m_hierarchy->getParent(bone);
  btTransform local = toBt(world);
  if (parent >= 0) local = toBt(getBoneInWorld(parent)).inverse() * local;
  m_local[bone] = fromBtBone(local);
}

// Bones past count keep their local transforms and follow their parents; entries past the last
// bone are not read.
void hkSkeleton::setPoseInWorld(const hkBoneTransform* world, int count) {
  if (!world) return;
  // Parents come first, so each bone is placed against its parent's new place.
  for (int i = 0; i < std::min(count, getNumBones()); ++i) setBoneInWorld(i, world[i]);
}

hkLoToHiBoneMapper::hkLoToHiBoneMapper(const hkHierarchy* lo, const hkHierarchy* hi, const int* loToHi,
                                       int numLoBones) {
  // The order matters: the null test comes first because the next test reads lo, and the loop
  // below reads loToHi after it is known to be there.
  const char* fault = !lo || !hi                        ? "a null hierarchy"
                      : numLoBones != lo->getNumBones() ? "a count other than the low bones'"
                      : numLoBones > 0 && !loToHi       ? "no mapping"
                                                        : nullptr;
  for (int i = 0; !fault && i < numLoBones; ++i) {
    if (loToHi[i] < 0 || loToHi[i] >= hi->getNumBones()) fault = "a bone outside the high skeleton";
  }
  if (fault) {
    debugPrint("physkit: bone mapper refused: %s\n", fault);
    return;
  }
  for (int i = 0; i < numLoBones; ++i) m_loToHi.pushBack(loToHi[i]);
  m_numHiBones = hi->getNumBones();
  m_valid = true;
}

// Compares bone counts, not hierarchies, so a different skeleton with the same number of bones is
// accepted.
bool hkLoToHiBoneMapper::fits(const hkSkeleton& lo, const hkSkeleton& hi) const {
  if (m_valid && lo.getNumBones() == m_loToHi.getSize() && hi.getNumBones() == m_numHiBones) return true;
  debugPrint("physkit: bone mapping refused: %s\n",
             m_valid ? "skeletons of other bone counts" : "the mapper was refused");
  return false;
}

bool hkLoToHiBoneMapper::mapLoToHi(const hkSkeleton& lo, hkSkeleton& hi) const {
  if (!fits(lo, hi)) return false;
  // In bone order, so a mapped bone is placed against its parent's final place.
  std::vector<int> loOfHi(static_cast<size_t>(m_numHiBones), -1);
  // Inverts the map: {0, 3} onto four high bones gives {0, -1, -1, 1}. If two low bones name the
  // same high bone, the later one wins.
  for (int i = 0; i < m_loToHi.getSize(); ++i) loOfHi[static_cast<size_t>(m_loToHi[i])] = i;
  for (int h = 0; h < m_numHiBones; ++h) {
    int l = loOfHi[static_cast<size_t>(h)];
    // High bones without a low counterpart keep their local transforms and are carried by their
    // parents.
    if (l >= 0) hi.setBoneInWorld(h, lo.getBoneInWorld(l));
  }
  return true;
}

bool hkLoToHiBoneMapper::mapHiToLo(const hkSkeleton& hi, hkSkeleton& lo) const {
  if (!fits(lo, hi)) return false;
  // Low bones are visited in their own index order, so parents are already placed and no inverted
  // map is needed.
  for (int l = 0; l < m_loToHi.getSize(); ++l) lo.setBoneInWorld(l, hi.getBoneInWorld(m_loToHi[l]));
  return true;
}

hkRagdoll::hkRagdoll(const hkHierarchy* hierarchy, hkRigidBody* const* bodies, int numBodies,
                     hkConstraint* const* constraints, int numConstraints) {
  const char* fault = !hierarchy                                         ? "no hierarchy"
                      : numBodies != hierarchy->getNumBones()            ? "a body count other than its bones'"
                      : (numBodies > 0 && !bodies) || numConstraints < 0 ? "no bodies"
                      : numConstraints > 0 && !constraints               ? "no constraints"
                                                                         : nullptr;
  for (int i = 0; !fault && i < numBodies; ++i) {
    if (!bodies[i]) fault = "a null body";
  }
  for (int i = 0; !fault && i < numConstraints; ++i) {
    if (!constraints[i]) fault = "a null constraint";
  }
  if (fault) {
    debugPrint("physkit: ragdoll refused: %s\n", fault);
    return;
  }
  // References are taken after all tests have passed, so a refused ragdoll holds none and its
  // destructor has nothing to release.
  m_hierarchy = hierarchy;
  m_hierarchy->addReference();
  for (int i = 0; i < numBodies; ++i) {
    bodies[i]->addReference();
    m_bodies.pushBack(bodies[i]);
  }
  for (int i = 0; i < numConstraints; ++i) {
    constraints[i]->addReference();
    m_constraints.pushBack(constraints[i]);
  }
  m_valid = true;
}

hkRagdoll::~hkRagdoll() {
  for (hkConstraint* c : m_constraints) c->removeReference();
  for (hkRigidBody* b : m_bodies) b->removeReference();
  if (m_hierarchy) m_hierarchy->removeReference();
}

// Body i belongs to bone i. The caller gets no reference of its own.
hkRigidBody* hkRagdoll::getRigidBodyOfBone(int bone) const {
  return bone >= 0 && bone < getNumBones() ? m_bodies[bone] : nullptr;
}

hkConstraint* hkRagdoll::getConstraint(int i) const {
  return i >= 0 && i < getNumConstraints() ? m_constraints[i] : nullptr;
}

// Each body is driven to its bone's place in the world, not relative to the parent's body. A pose
// with another bone count moves no body at all.
void hkRagdoll::updatePose(const hkSkeleton& pose, hkReal invDeltaTime) const {
  if (pose.getNumBones() != getNumBones()) {
    debugPrint("physkit: ragdoll pose of %d bones for %d bodies ignored\n", pose.getNumBones(), getNumBones());
    return;
  }
  for (int i = 0; i < getNumBones(); ++i) {
    hkBoneTransform target = pose.getBoneInWorld(i);
    hkKeyFrameUtility::applyHardKeyFrame(target.m_translation, target.m_rotation, invDeltaTime, m_bodies[i]);
  }
}

void hkRagdoll::getPose(hkSkeleton& pose) const {
  if (pose.getNumBones() != getNumBones()) {
    debugPrint("physkit: ragdoll pose of %d bones for %d bodies not read\n", pose.getNumBones(), getNumBones());
    return;
  }
  for (int i = 0; i < getNumBones(); ++i) {
    // Bone i is stored relative to the place just read for its parent, so a gap that opens between
    // two bodies shows up in the child's local translation.
    pose.setBoneInWorld(i, {m_bodies[i]->getPosition(), m_bodies[i]->getRotation()});
  }
}
