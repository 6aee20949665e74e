#pragma once
// One collision between two scene nodes: who collided, where along a tested segment, and with
// which contacts. Contacts come from a fixed pool of 300 shared by all collisions; a
// collision gives its contacts back when it is destroyed.

#include <cstdint>

#include "corelib/math_matrix.h"
#include "corelib/math_vector.h"

class SceneNode;

struct SClsnContact {
  CVector3 m_vNormal;
  CVector3 m_vPoint;
  float m_fDepth;     // negative when the volumes overlap
  uintptr_t m_uInfo;  // 0 from volume tests; bullet hits: the surface record's address or the shape key
  SClsnContact* m_pNext;
};

// Test results.
enum EClsnResult : uint32_t { CLSN_RESULT_NONE = 0, CLSN_RESULT_APART = 1, CLSN_RESULT_INTERSECTING = 2 };

class CCollision {
 public:
  static constexpr int kPoolSize = 300;

  CCollision() = default;
  ~CCollision();
  CCollision(const CCollision&) = delete;
  CCollision& operator=(const CCollision&) = delete;

  // Copies the contact into a pool record at the head of the list. With the pool empty the
  // contact is dropped without a message.
  void AddContact(const SClsnContact& contact);
  // Exchanges the two nodes.
  void SwapOrder();
  // Raises the recorded result to `result`.
  void RaiseResult(uint32_t result) {
    if (result > m_eResult) m_eResult = result;
  }
  // An orientation for impact effects at contact `contactIndex` (counted from the newest):
  // up is the summed velocity of the two nodes reflected about the contact normal. An index
  // outside the contacts leaves m as it is and answers false.
  bool BuildImpactMatrix(CMatrix& m, int contactIndex) const;

  const SClsnContact* GetContact(int index) const;
  // Pool records free now.
  static int GetNumFreeContacts();

  SceneNode* m_pNodeA = nullptr;
  SceneNode* m_pNodeB = nullptr;
  float m_fTime = -1.0f;
  float m_fFraction = 1.0f;
  uint32_t m_bRayTest : 1 = 0;  // segment tests report the entry point itself, depth 0
  uint32_t m_uShapeData = 0;
  uint32_t m_eResult = CLSN_RESULT_NONE;
  SClsnContact* m_pContacts = nullptr;
  int m_nContacts = 0;
};
