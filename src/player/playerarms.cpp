// Holds only what start-up, the level and frame loops and the gag actions call so far.
#include "player/playerarms.h"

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
