#pragma once
// A one-shot blast: built on the stack, given a position, radius, damage and source, activated
// once and thrown away. Activation finds every physics body inside the blast sphere and applies
// the blast to each scene node that owns one and can take damage.

#include <cstdint>
#include <vector>

#include "corelib/math_matrix.h"
#include "corelib/math_vector.h"
#include "platform/physkit/hkcdbodypaircollector.h"
#include "system/znk_visitor.h"

class SceneNode;

// Keeps one entry per root body that overlaps the query, with what the blast needs of it,
// taken when the body is found: blast visits may change the physics world before the later
// entries are used.
class OurAllCdBodyPairCollector : public hkAllCdBodyPairCollector {
 public:
  struct Entry {
    const hkCollidable* m_pRoot;
    SceneNode* m_pOwner;  // the body's owning scene node (property 1), null for none
    hkUlong m_bodyData;   // the kit's per-body user word, passed through to damage handlers
    CVector3 m_position;  // where the body stood when it was found
  };

  void addCdBodyPair(const hkCdBody& bodyA, const hkCdBody& bodyB) override;
  void reset() override;
  const std::vector<Entry>& GetEntries() const { return m_entries; }

 private:
  std::vector<Entry> m_entries;
};

class CExplosion : public znk::IVisitor<SceneNode> {
 public:
  enum ExplosionType : int32_t {};

  // Type 0 at the origin with no radius, no damage, kind -1, no source and shake 0.
  CExplosion();
  // The type's radius, damage and camera shake at the position.
  CExplosion(ExplosionType type, const CVector3& position);
  ~CExplosion() override;

  static float GetBlastRadiusForExplosionType(ExplosionType type);

  // Sets off a type-0 explosion of that radius, damage and damage kind at the position.
  static void Activate(const CVector3& position, float radius, float value, int kind);
  // Applies the blast to everything in its sphere, then tells the level's world object.
  void Activate();
  // Applies the blast to one node, unless the three line-of-sight rays are all blocked.
  void Visit(SceneNode& node) override;

  // True when the blast cannot reach the node.
  bool CheckForObstructions(SceneNode& node);
  // True when something blocks the ray from the explosion raised by startOffset to the node's
  // position moved by endOffset in the frame.
  bool TestRay(const CVector3& nodePos, const CVector3& startOffset, const CVector3& endOffset, const CMatrix& frame);
  // Blasts from well above a node check line of sight downward.
  bool ShouldHeightCheckBeFlipped(SceneNode& node);

  // During a visit: the body of the node that the blast reached.
  const CVector3& GetBodyPosition() const { return m_bodyPosition; }
  hkUlong GetBodyData() const { return m_bodyData; }

  ExplosionType m_type;
  int32_t m_unused[2] = {0, 0};
  CVector3 m_position;
  CVector3 m_bodyPosition{0.0f, 0.0f, 0.0f};
  float m_fBlastRadius;
  float m_fDamage;
  int32_t m_damageKind = -1;  // copied into each damage event; 3 for grenades
  SceneNode* m_pSource = nullptr;
  int32_t m_cameraShakeType;
  hkUlong m_bodyData = 0;
  int32_t m_bFullDamageToSource = 0;
};

// Pushes the node away from a blast: along v tilted up by 0.5, harder the shorter v is.
void ApplyBlastForce(SceneNode& node, const CVector3& v);
