// Holds only what start-up, the level and frame loops and the gag actions call so far.
#include "player/playerarms.h"

#include "corelib/crc32.h"
#include "loading/resourcemanager/resourcemanager.h"

namespace ResourceManager {

// Takes the level's first-person arms resources. Their definitions are not read yet: each
// resource is skipped whole.
class PlayerArmsHandler : public Velmora::ResourceManager::Handler {
 public:
  bool BeginResource(const Velmora::ResourceManager::Id& /*type*/, int /*id*/) override { return false; }
};

}  // namespace ResourceManager

namespace {

ResourceManager::PlayerArmsHandler* s_pPlayerArmsHandler = nullptr;

}  // namespace

void PlayerArms::InitClass() {
  if (!s_pPlayerArmsHandler) s_pPlayerArmsHandler = new ResourceManager::PlayerArmsHandler;
  static const Velmora::ResourceManager::Id s_type("PlayerArmsType");
  Velmora::ResourceManager::Register(*s_pPlayerArmsHandler, s_type);
}
void PlayerArms::ShutdownHandler() {}

void PlayerArms::PlaySpineAnimation(const char* name, int partition, int /*flags*/, float blend) {
  m_spine = name ? name : "";
  m_partition = partition;
  m_blend = blend;
}

bool PlayerArms::GetBoneMatrix(const char* joint, CMatrix& out) const {
  const auto it = m_joints.find(Qel::CRC32::CalcString(joint));
  if (it == m_joints.end()) return false;
  out = it->second;
  return true;
}

bool PlayerArms::GetBonePosition(const char* joint, CVector3& out) const {
  CMatrix m;
  if (!GetBoneMatrix(joint, m)) return false;
  out = CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
  return true;
}

void PlayerArms::SetBoneMatrix(const char* joint, const CMatrix& m) { m_joints[Qel::CRC32::CalcString(joint)] = m; }
