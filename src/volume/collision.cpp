/*
 * Lends contact records from one fixed array to the collisions. A record is linked through m_pNext
 * either into the free list or into one collision's list, so adding and returning contacts just
 * moves list heads and allocates nothing.
 */
#include "volume/collision.h"

#include <cmath>

#include "scene/scenenode.h"

namespace {

SClsnContact g_aClsnContacts[CCollision::kPoolSize];

// The free list is threaded from the last record to the first, so the first is handed out
// first.
struct ContactPool {
  SClsnContact* m_pFree = nullptr;
  int m_nFree = 0;
  ContactPool() {
    for (int i = CCollision::kPoolSize - 1; i >= 0; --i) {
      g_aClsnContacts[i].m_pNext = m_pFree;
      m_pFree = &g_aClsnContacts[i];
    }
    m_nFree = CCollision::kPoolSize;
  }
};

// Must stay defined after the array: objects of one file are constructed in order of definition,
// and this constructor links the array's records.
ContactPool ms_contactPool;

}  // namespace

CCollision::~CCollision() {
  while (SClsnContact* c = m_pContacts) {
    m_pContacts = c->m_pNext;
    c->m_pNext = ms_contactPool.m_pFree;
    ms_contactPool.m_pFree = c;
    ++ms_contactPool.m_nFree;
  }
}

int CCollision::GetNumFreeContacts() { return ms_contactPool.m_nFree; }

void CCollision::AddContact(const SClsnContact& contact) {
  SClsnContact* c = ms_contactPool.m_pFree;
  if (!c) return;
  ms_contactPool.m_pFree = c->m_pNext;
  --ms_contactPool.m_nFree;
  c->m_vNormal = contact.m_vNormal;
  c->m_vPoint = contact.m_vPoint;
  c->m_fDepth = contact.m_fDepth;
  c->m_uInfo = contact.m_uInfo;
  c->m_pNext = m_pContacts;
  m_pContacts = c;
  ++m_nContacts;
}

void CCollision::SwapOrder() {
  SceneNode* a = m_pNodeA;
  m_pNodeA = m_pNodeB;
  m_pNodeB = a;
}

const SClsnContact* CCollision::GetContact(int index) const {
  if (index < 0) return nullptr;
  const SClsnContact* c = m_pContacts;
  for (int i = 0; c && i < index; ++i) c = c->m_pNext;
  return c;
}

bool CCollision::BuildImpactMatrix(CMatrix& m, int contactIndex) const {
  const SClsnContact* contact = GetContact(contactIndex);
  if (!contact) return false;
  CVector3 v(0.0f, 0.0f, 0.0f);
  if (m_pNodeA) v.Add(m_pNodeA->GetWorldLinearVelocity());
  if (m_pNodeB) v.Add(m_pNodeB->GetWorldLinearVelocity());
  v = Unit(v);
  CVector3 n = Unit(contact->m_vNormal);
  CVector3 up;
  // Reflection v - 2(n.v)n: with v = (0,0,-1) and n = (0,0,1) the dot is -1, the scaled normal
  // (0,0,-2), and up becomes (0,0,1).
  up.Scale(n, 2.0f * n.Dot(v));
  up.Sub(v, up);
  up = Unit(up);
  const CVector3 xAxis(1.0f, 0.0f, 0.0f);
  CVector3 right, front;
  // When up nearly lies along x, its cross product with x almost vanishes and gives no usable
  // direction, so z takes over as the helper axis.
  if (std::fabs(up.Dot(xAxis)) <= 0.9999f) {
    front = Unit(Cross(up, xAxis));
    right = Cross(front, up);
  } else {
    right = Unit(Cross(up, CVector3(0.0f, 0.0f, 1.0f)));
    front = Cross(up, right);
  }
  m.GetSlot(0);
  m.SetRight(right);
  m.SetFront(front);
  m.SetUp(up);
  m.SetPos(contact->m_vPoint);
  return true;
}
