/*
 * Shows a player's rank as a string table text in a font object linked to this element. Init makes
 * that text and shows rank 1, and later SetRanking calls swap the words. Update gives it the
 * avatar's team colour in team games, and Draw skips the element in objective types outside a
 * fixed list.
 */
#include "userinterface/hudranking.h"

#include <algorithm>
#include <iterator>

#include "corelib/sysprint.h"
#include "game_logic/mputilities.h"
#include "gamerecords/gamesettings.h"
#include "scene/iavatarcontext.h"
#include "system/stringtable.h"
#include "userinterface/fontobject.h"
#include "userinterface/headsupdisplay.h"

namespace hud {

namespace {

// The string ids of the texts of ranks 1 to 4.
constexpr int32_t kRankTexts[HudRanking::kNumRanks] = {int32_t(0x66414bb6), int32_t(0x86dc8997), int32_t(0x6169befd),
                                                       int32_t(0x3bca43d5)};
constexpr unsigned kRankedTypes[] = {1, 2, 6, 7, 8, 10, 11};

constexpr uint32_t kRankTextAlign = HudObject::PARENT_LEFTS | HudObject::PARENT_VCENTRE;

}  // namespace

// A type missing from kRankedTypes, such as 3, gives false, so a new ranked type has to be added
// there.
bool RankingDrawn(unsigned objectiveType) {
  return std::find(std::begin(kRankedTypes), std::end(kRankedTypes), objectiveType) != std::end(kRankedTypes);
}

void HudRanking::Init(const char* font, int size, const char* /*texture*/, CVector3& offset, int alignment) {
  SetOffset(offset);
  SetScreenAlign(uint32_t(alignment));
  CHeadsUpDisplay* hud = CHeadsUpDisplay::ms_pActiveHUD;
  if (!hud) {
    SysPrintMsg("HUD: ranking 0x%x has no display to make its text in\n", unsigned(m_id));
    return;
  }
  m_text = new FontObject(unsigned(kTextId));
  m_text->SetFont(font, size);
  hud->AddHudObject(m_text, HudManager::HUD_MODE_NORMAL);
  hud->GetHudManager().Link(m_id, kTextId, int(kRankTextAlign), 0);
  // Comes after m_text is set, or SetRanking would store the rank without showing it.
  SetRanking(1);
}

void HudRanking::SetRanking(unsigned rank) {
  if (rank < 1 || rank > kNumRanks) return;
  m_rank = rank;
  // Ranks count from 1 and the table from 0: rank 3 reads kRankTexts[2].
  if (m_text) m_text->SetText(System::StringTable::Find(kRankTexts[rank - 1]));
}

void HudRanking::Update(float dt, IAvatarContext* avatar) {
  if (m_text && avatar && m_visible && MPUtilities::IsTeamGame()) {
    const SMPColor c = MPUtilities::GetTeamColor(avatar->GetTeamEnum());
    m_text->SetColor(CColor{c.r, c.g, c.b, c.a});
  }
  HudObject::Update(dt, avatar);
}

void HudRanking::Draw() {
  if (RankingDrawn(g_GameSettings.m_mpObjectiveType)) HudObject::Draw();
}

}  // namespace hud
