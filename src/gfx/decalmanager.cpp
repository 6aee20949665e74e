// Holds only what start-up, the level and frame loops and the world's bullet impacts call so
// far.
#include "gfx/decalmanager.h"

namespace {

int s_requested = 0;
bool s_lastFlag = false;

}  // namespace

void CDecalManager::InitClass() {}
void CDecalManager::Reset() {}
void CDecalManager::Shutdown() {}

void CDecalManager::AddBulletDecal(const CCollision& /*collision*/, bool flag) {
  ++s_requested;
  s_lastFlag = flag;
}

int CDecalManager::GetNumBulletDecalsRequested() { return s_requested; }
bool CDecalManager::GetLastBulletDecalFlag() { return s_lastFlag; }
