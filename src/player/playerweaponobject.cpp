// Holds only what start-up, the level and frame loops, the gag actions, the render bins and the
// weapons call so far.
#include "player/playerweaponobject.h"

#include "display/camera.h"
#include "display/drawcontextqelgl.h"
#include "weapons/weapon.h"

namespace {

ResourceManager::PlayerWeaponHandler* s_pPlayerWeaponHandler = nullptr;
std::vector<ResourceManager::PlayerWeaponDefStruct*> s_definitions;

}  // namespace

void PlayerWeaponObject::InitClass() {
  if (!s_pPlayerWeaponHandler) s_pPlayerWeaponHandler = new ResourceManager::PlayerWeaponHandler;
  static const Velmora::ResourceManager::Id s_type("PlayerWeaponType");
  Velmora::ResourceManager::Register(*s_pPlayerWeaponHandler, s_type);
}
ResourceManager::PlayerWeaponHandler* PlayerWeaponObject::GetHandler() { return s_pPlayerWeaponHandler; }
ResourceManager::PlayerWeaponDefStruct* PlayerWeaponObject::FindDefinition(uint32_t crc) {
  if (s_pPlayerWeaponHandler)
    if (ResourceManager::PlayerWeaponDefStruct* def = s_pPlayerWeaponHandler->FindDefinition(crc)) return def;
  for (ResourceManager::PlayerWeaponDefStruct* def : s_definitions)
    if (def->m_defId == crc) return def;
  return nullptr;
}
void PlayerWeaponObject::AddDefinition(ResourceManager::PlayerWeaponDefStruct* def) {
  if (def) s_definitions.push_back(def);
}
void PlayerWeaponObject::Restart() {}
void PlayerWeaponObject::Shutdown() {
  if (s_pPlayerWeaponHandler) s_pPlayerWeaponHandler->Shutdown();
  s_definitions.clear();
}
void PlayerWeaponObject::TriggerScriptEvent(int event, void* /*data*/) { m_events.push_back(event); }

namespace {

constexpr float kPlayerHalfFov = 0.6108653f;  // 35 degrees

// The camera's player, or the first for a camera that serves none.
int PlayerSlot(int player) { return player >= 0 && player < 4 ? player : 0; }

}  // namespace

bool PlayerWeaponObject::s_renderBinCallbacksEnabled = true;
// 0: the player's own.
float PlayerWeaponObject::s_weaponHalfFov[4] = {};
float PlayerWeaponObject::s_playerHalfFov[4] = {kPlayerHalfFov, kPlayerHalfFov, kPlayerHalfFov, kPlayerHalfFov};

void PlayerWeaponObject::SetWeaponHalfFov(int player, float halfAngle) {
  s_weaponHalfFov[PlayerSlot(player)] = halfAngle > 0.0f ? halfAngle : 0.0f;
}
void PlayerWeaponObject::SetPlayerHalfFov(int player, float halfAngle) {
  s_playerHalfFov[PlayerSlot(player)] = halfAngle;
}
float PlayerWeaponObject::GetWeaponHalfFov(int player) {
  const int slot = PlayerSlot(player);
  return s_weaponHalfFov[slot] > 0.0f ? s_weaponHalfFov[slot] : s_playerHalfFov[slot];
}
float PlayerWeaponObject::GetPlayerHalfFov(int player) { return s_playerHalfFov[PlayerSlot(player)]; }

void PlayerWeaponObject::SwitchFieldOfView(bool toWeapon) {
  if (!s_renderBinCallbacksEnabled) return;
  CDrawContext* context = CDrawContextQelGL::GetCurrentDrawContext();
  CCamera* camera = context ? context->GetCamera() : nullptr;
  if (!camera) return;
  const int player = PlayerSlot(camera->m_playerIndex);
  context->EndDraw();
  camera->CalculateAndSetPerspective(toWeapon ? GetWeaponHalfFov(player) : GetPlayerHalfFov(player));
  context->SetCamera(*camera);
  context->BeginDraw(false);
}

void PlayerWeaponObject::InitPlayerWeaponRenderBin(void* /*arg*/) { SwitchFieldOfView(true); }
void PlayerWeaponObject::CleanupPlayerWeaponRenderBin(void* /*arg*/) { SwitchFieldOfView(false); }
void PlayerWeaponObject::InitPlayerWeaponCardRenderBin(void* /*arg*/) { SwitchFieldOfView(true); }
void PlayerWeaponObject::CleanupPlayerWeaponCardRenderBin(void* /*arg*/) { SwitchFieldOfView(false); }

void PlayerWeaponObject::SetEquipped(bool equipped) {
  m_equipped = equipped;
  if (m_pWeapon) m_pWeapon->SetEquippedByPlayer(equipped);
}
