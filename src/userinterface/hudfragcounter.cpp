/*
 * Keeps one linked text object showing a score. Init makes the text in the active display and
 * links it under the counter by id. Update then rewrites it each frame, and Draw decides
 * separately whether the counter and what hangs under it appear. Both decisions start from the
 * objective type in the game settings; type 8 is counted throughout but drawn only while the
 * objective is not single capture.
 */
#include "userinterface/hudfragcounter.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "corelib/sysprint.h"
#include "game_logic/mputilities.h"
#include "gamerecords/gamesettings.h"
#include "gamescripts/objectivectf.h"
#include "scene/iavatarcontext.h"
#include "scene/scenenode.h"
#include "userinterface/fontobject.h"
#include "userinterface/headsupdisplay.h"

namespace hud {

namespace {

// Objective types (see the multiplayer objectives) that keep a count the counter shows.
constexpr unsigned kCountingTypes[] = {1, 2, 6, 7, 8, 10, 11};
constexpr unsigned kDrawnTypes[] = {1, 2, 6, 7, 10, 11};
constexpr unsigned kCaptureTheFlag = 8;

constexpr uint32_t kTextAlign = HudObject::PARENT_HCENTRE | HudObject::PARENT_VCENTRE;

template <size_t N>
bool Holds(const unsigned (&types)[N], unsigned type) {
  return std::find(std::begin(types), std::end(types), type) != std::end(types);
}

// A missing node counts as team index 0, and an index other than 1 reads slot 0. The player index
// wraps into 0 to 3, so 5 reads record 1.
int ScoreOf(IAvatarContext& avatar) {
  SCoreGameSettings* core = g_GameSettings.Core();
  if (MPUtilities::IsTeamGame()) {
    const SceneNode* node = avatar.GetSceneNode();
    // The scene's team index: 0 for team 1, 1 for team 2.
    const int teamIndex = node ? node->GetTeam() : 0;
    return int32_t(core->m_teamScores[teamIndex == 1 ? 1 : 0]);
  }
  return int32_t(core->m_roundRecords[avatar.GetPlayerIndex() & 3][3]);
}

}  // namespace

bool FragCounterCounts(unsigned objectiveType) { return Holds(kCountingTypes, objectiveType); }

bool FragCounterDrawn(unsigned objectiveType) {
  if (objectiveType == kCaptureTheFlag) return !ObjectiveCTF::IsSingleCapture();
  return Holds(kDrawnTypes, objectiveType);
}

// Without a display m_text stays null, which Update tests before writing.
void HudFragCounter::Init(const char* font, int size, const char* /*texture*/, CVector3& offset, int alignment) {
  SetOffset(offset);
  SetScreenAlign(uint32_t(alignment));
  CHeadsUpDisplay* hud = CHeadsUpDisplay::ms_pActiveHUD;
  if (!hud) {
    SysPrintMsg("HUD: frag counter 0x%x has no display to make its text in\n", unsigned(m_id));
    return;
  }
  m_text = new FontObject(unsigned(kTextId));
  m_text->SetFont(font, size);
  hud->AddHudObject(m_text, HudManager::HUD_MODE_NORMAL);
  hud->GetHudManager().Link(m_id, kTextId, int(kTextAlign), 0);
}

void HudFragCounter::Update(float dt, IAvatarContext* avatar) {
  if (m_text) {
    // 16 bytes hold the longest value, "-2147483648", with its terminator.
    char number[16] = "";
    if (avatar && FragCounterCounts(g_GameSettings.m_mpObjectiveType))
      std::snprintf(number, sizeof number, "%d", ScoreOf(*avatar));
    m_text->SetText(number);
  }
  HudObject::Update(dt, avatar);
}

void HudFragCounter::Draw() {
  if (FragCounterDrawn(g_GameSettings.m_mpObjectiveType)) HudObject::Draw();
}

}  // namespace hud
