/*
 * Keeps groups of HUD objects opaque for a while after a player value changes, then fades them.
 * Update compares the player's values with the last ones read, shows the groups that changed, then
 * counts the timers down. A timer runs from 10 seconds to 0 at full alpha and on to -1 while the
 * group fades, then rests. Alpha reaches the objects through the active display, so without one
 * only the timers move.
 */
#include "userinterface/hudvisibility_local.h"

#include <iterator>

#include "gamerecords/gamesettings.h"
#include "player/player.h"
#include "userinterface/compass.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/hudobject.h"
#include "weapons/weapon.h"

namespace {

constexpr float kShowSeconds = 10.0f;
constexpr float kFramesToSeconds = 0.016683351f;
// A timer at or below this is idle.
constexpr float kIdle = -1.0f;

// The objects of each group by their HUD manager id; the compass (group 0) and the stance
// indicator (group 3) are the display's own elements.
constexpr uint32_t kHealthObjects[] = {0x76931955, 0x05c22764, 0x1cf4668e, 0x893105b1, 0xf7ba1699,
                                       0x6b2331f0, 0x8c919e12, 0xf40d74c9, 0x233b7510};
constexpr uint32_t kAmmoObjects[] = {0x0baf0a54, 0xa2bde033};
constexpr uint32_t kGrenadeObjects[] = {0xe72cc53f, 0x223cdaef};
constexpr uint32_t kItemObjects[] = {0x3b09219e, 0xe2b2b87e, 0x9f084100, 0x07c57611};

struct Group {
  const uint32_t* ids;
  int count;
};
// Indexed by eHUDElement, so the rows have to follow the enum's order. A row with no ids makes the
// loop in SetElementStatus do nothing.
constexpr Group kGroups[HudVisibility::HUD_NUM_ELEMENTS] = {
    {kHealthObjects, int(std::size(kHealthObjects))},   {kAmmoObjects, int(std::size(kAmmoObjects))},
    {kGrenadeObjects, int(std::size(kGrenadeObjects))}, {nullptr, 0},
    {kItemObjects, int(std::size(kItemObjects))},
};

}  // namespace

void HudVisibility::Initialize() {
  for (eHUDElement e :
       {HUD_ELEMENT_HEALTH, HUD_ELEMENT_AMMO, HUD_ELEMENT_GRENADES, HUD_ELEMENT_ITEMS, HUD_ELEMENT_STANCE})
    ShowElement(e, kShowSeconds);
}

void HudVisibility::ShowElement(eHUDElement e, float seconds) {
  m_timers[e] = seconds;
  SetElementStatus(e, true);
}

void HudVisibility::SetElementStatus(eHUDElement e, bool active) {
  const int alpha = active ? 255 : GetElementCurrentInactiveAlpha(e);
  CHeadsUpDisplay* hud = CHeadsUpDisplay::ms_pActiveHUD;
  if (!hud) return;
  if (e == HUD_ELEMENT_HEALTH) SetElementAlpha(hud->GetCompass(), alpha);
  const Group& group = kGroups[e];
  for (int i = 0; i < group.count; ++i) SetElementAlpha(hud->GetHudManager().GetObject(int(group.ids[i])), alpha);
}

// Maps a timer going from 0 to -1 onto alpha 255 down to 75: -0.5 gives 0.5 * 180 + 75 = 165. A
// positive timer would give more than 255, which the uint8_t cast in SetElementAlpha wraps, so the
// timer has to run out first.
int HudVisibility::GetElementCurrentInactiveAlpha(eHUDElement e) const {
  return int((m_timers[e] + 1.0f) * 180.0f + 75.0f);
}

bool HudVisibility::IsHUDElementActive(eHUDElement e) const {
  // A fading group already counts as inactive, as its timer is 0 or less.
  return !m_enabled || g_GameSettings.IsMultiplayer() || m_timers[e] > 0.0f;
}

void HudVisibility::SetElementAlpha(HudObject* object, int alpha) {
  if (object) object->SetAlpha(uint8_t(alpha));
}

void HudVisibility::ShowChangedElements(const PlayerValues& now) {
  const PlayerValues& was = m_values;
  if (now.health != was.health || now.secondHealth != was.secondHealth) ShowElement(HUD_ELEMENT_HEALTH, kShowSeconds);
  if (now.ammo != was.ammo) ShowElement(HUD_ELEMENT_AMMO, kShowSeconds);
  if (now.grenades != was.grenades) ShowElement(HUD_ELEMENT_GRENADES, kShowSeconds);
  if (now.medkits != was.medkits || now.revives != was.revives) ShowElement(HUD_ELEMENT_ITEMS, kShowSeconds);
  if (now.stance != was.stance) ShowElement(HUD_ELEMENT_STANCE, kShowSeconds);
  // A weapon change can alter the ammo count too, so the ammo group may show along with the
  // grenades.
  if (now.currentWeapon != was.currentWeapon)
    ShowElement(now.currentWeapon == now.grenadeWeapon ? HUD_ELEMENT_GRENADES : HUD_ELEMENT_AMMO, kShowSeconds);
  // Stored last because was refers to m_values: set any earlier, the comparisons after it would
  // find no change.
  m_values = now;
}

HudVisibility::PlayerValues HudVisibility::ReadPlayer(const Player& player) {
  // Clip and reserve are added, so moving rounds between them shows nothing: 5 + 30 and 30 + 5 are
  // both 35.
  const auto rounds = [](const CWeapon* weapon) { return weapon ? weapon->m_roundsInClip + weapon->m_reserveAmmo : 0; };
  PlayerValues values;
  values.health = player.GetHealth();
  values.secondHealth = player.GetSecondHealth();
  values.medkits = player.GetMedkitCount();
  values.revives = player.GetReviveManager().GetRevives();
  values.ammo = rounds(player.GetCurrentWeapon());
  values.grenades = rounds(player.GetGrenadeWeapon());
  values.currentWeapon = player.GetCurrentWeapon();
  values.grenadeWeapon = player.GetGrenadeWeapon();
  values.stance = int(player.GetStance());
  return values;
}

void HudVisibility::Update(float dt) {
  if (!m_enabled) return;
  const CHeadsUpDisplay* hud = CHeadsUpDisplay::ms_pActiveHUD;
  if (const Player* player = hud ? hud->GetPlayer() : nullptr) ShowChangedElements(ReadPlayer(*player));
  for (int i = 0; i < HUD_NUM_ELEMENTS; ++i) {
    const eHUDElement e = eHUDElement(i);
    if (m_timers[e] <= kIdle) continue;
    m_timers[e] -= dt * kFramesToSeconds;
    if (m_timers[e] <= 0.0f) SetElementStatus(e, false);
  }
}
