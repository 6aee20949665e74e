// Holds only what start-up, the level and frame loops, the player's aiming and the avatar bodies
// call so far.
#include "object/lodmanager.h"

#include <algorithm>
#include <new>

#include "corelib/sysprint.h"

namespace {

LODManager* s_pInstance = nullptr;

}  // namespace

void LODManager::InitClass() {}

void LODManager::Init() {
  if (!s_pInstance) s_pInstance = new (std::nothrow) LODManager;
}

void LODManager::Reset() {}

void LODManager::Shutdown() {
  delete s_pInstance;
  s_pInstance = nullptr;
}

LODManager* LODManager::GetInstance() { return s_pInstance; }

bool LODManager::Register(LODController* controller) {
  if (!controller) return false;
  if (int(m_controllers.size()) >= kMaxControllers) {
    SysPrintMsg("LODManager: more than %d controllers; controller refused\n", kMaxControllers);
    return false;
  }
  m_controllers.push_back(controller);
  return true;
}

void LODManager::Unregister(LODController* controller) {
  auto it = std::find(m_controllers.begin(), m_controllers.end(), controller);
  if (it != m_controllers.end()) m_controllers.erase(it);
}

LODController* LODManager::GetController(int index) const {
  return index >= 0 && index < int(m_controllers.size()) ? m_controllers[size_t(index)] : nullptr;
}

void LODManager::EnterSniperMode(CCamera* camera) {
  if (camera && !IsSniping(camera)) m_snipingCameras.push_back(camera);
}

void LODManager::ExitSniperMode(CCamera* camera) {
  std::erase(m_snipingCameras, camera);
}

bool LODManager::IsSniping(const CCamera* camera) const {
  return std::find(m_snipingCameras.begin(), m_snipingCameras.end(), camera) != m_snipingCameras.end();
}
