#include "userinterface/buddystatus_local.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "ai/health.h"
#include "ai/soldierai.h"
#include "corelib/crc32.h"
#include "corelib/sysprint.h"
#include "object/soldierobject.h"
#include "player/playersquad.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/spriteobject.h"

namespace hud {

namespace {

constexpr uint32_t kMarkerAlign = HudObject::PARENT_HCENTRE | HudObject::PARENT_VCENTRE;

// Current over maximum health of the member's AI, within 0..1; a member without health (no AI,
// no maximum) reads as dead.
float HealthRatio(const CSoldierObject& soldier) {
  const SoldierAI* ai = soldier.GetSoldierAI();
  const AI::Life::Health* health = ai ? ai->GetHealthController() : nullptr;
  if (!health || !(health->GetMaxHealth() > 0.0f)) return 0.0f;
  return std::clamp(health->GetHealth() / health->GetMaxHealth(), 0.0f, 1.0f);
}

CColor MarkerColour(float ratio) {
  if (ratio <= 0.0f) return {0, 0, 0, BuddyStatus::kMarkerAlpha};
  const uint8_t shade = uint8_t(ratio * 255.0f);
  return {255, shade, shade, BuddyStatus::kMarkerAlpha};
}

}  // namespace

void BuddyStatus::Initialize() {
  CHeadsUpDisplay* hud = CHeadsUpDisplay::ms_pActiveHUD;
  if (!hud) {
    SysPrintMsg("HUD: buddy status 0x%x has no display to make its markers in\n", unsigned(m_id));
    return;
  }
  for (int i = 0; i < kNumMarkers; ++i) {
    char name[24];
    std::snprintf(name, sizeof name, "buddy%d", i);
    auto* marker = new SpriteObject(int(Qel::CRC32::CalcString(name)));
    marker->AddSprite(CHeadsUpDisplay::GetSprite(kMarkerArtId), 0);
    marker->SetSize(kMarkerSize, kMarkerSize);
    marker->HudObject::SetVisibility(false);
    hud->AddSprite(marker, HudManager::HUD_MODE_NORMAL);
    hud->GetHudManager().Link(m_id, marker->GetId(), int(kMarkerAlign), 0);
    m_markers[i] = marker;
  }
}

void BuddyStatus::Update(float dt, IAvatarContext* ctx) {
  const PlayerSquad& squad = PlayerSquad::Instance();
  // Members after an empty slot have no reading: they show as at full health.
  float ratios[kNumMarkers];
  std::fill(std::begin(ratios), std::end(ratios), 1.0f);
  for (int i = 0; i < kNumMarkers && i < squad.GetNumSoldiersInSquad(); ++i) {
    CSoldierObject* member = squad[i];
    if (!member) break;
    ratios[i] = HealthRatio(*member);
  }
  HudObject::Update(dt, ctx);
  const int n = squad.GetNumSoldiersInSquad();
  for (int i = 0; i < kNumMarkers; ++i) {
    SpriteObject* marker = m_markers[i];
    if (!marker) continue;
    marker->SetOffset(CVector3(-0.5f * kMarkerSpacing * float(n - 1) + kMarkerSpacing * float(i), 0.0f, 0.0f));
    marker->SetColor(MarkerColour(ratios[i]));
    marker->HudObject::SetVisibility(i < n);
    marker->Update(dt, ctx);
  }
}

bool BuddyStatus::IsMarker(const HudObject* object) const {
  return std::find(std::begin(m_markers), std::end(m_markers), object) != std::end(m_markers);
}

// The markers hang under the status, so its base draw would draw them; they are drawn there,
// once, and left out while hidden.
void BuddyStatus::Draw() {
  if (!m_visible) return;
  for (HudObject* child : m_children)
    if (m_showMarkers || !IsMarker(child)) child->Draw();
}

}  // namespace hud
