/*
 * Runs the closing sequence of a multiplayer round as a single static scene node. AddToSceneGraph
 * resets its state and adds it to the scene; the first BeginUpdate books the scores, announces the
 * result and switches the players to a static camera, and later ones wait for the duration. Then
 * the result goes into the level flags, the statistics screen takes over and the node removes
 * itself. s_bAddedToSceneGraph guards all of this, so a second start during a running sequence is
 * ignored.
 */
#include "game_logic/multiplayerlevelender.h"

#include <algorithm>

#include "corelib/random.h"
#include "display/camera.h"
#include "game_logic/frameloop.h"
#include "game_logic/mapcycle.h"
#include "game_logic/multiplayernarrator.h"
#include "gamerecords/gamesettings.h"
#include "gfx/fader.h"
#include "player/player.h"
#include "scene/scene.h"
#include "sound/busslots.h"
#include "sound/soundman.h"
#include "system/stringtable.h"
#include "userinterface/textmessagehandler.h"
#include "userinterface/vyx/mpuihandler.h"
#include "userinterface/vyx/uimanager.h"

MultiPlayerLevelEnder MultiPlayerLevelEnder::s_mpLevelEnder;
bool MultiPlayerLevelEnder::s_bAddedToSceneGraph = false;
MultiPlayerLevelEnder::Hooks MultiPlayerLevelEnder::s_hooks;

void MultiPlayerLevelEnder::InitClass() {
  // A sequence left running by the last level leaves the scene too.
  if (s_bAddedToSceneGraph) CScene::Remove(s_mpLevelEnder);
  // m_staticCamInUse may still be set from the old sequence, but IsUsingStaticCam also needs this
  // flag and Restart clears the other.
  s_bAddedToSceneGraph = false;
}

void MultiPlayerLevelEnder::Reset() {
  if (!s_bAddedToSceneGraph) return;
  // Bus and cameras are taken in FirstUpdate, so a sequence that was added but not yet updated has
  // nothing to give back.
  if (s_mpLevelEnder.m_staticCamInUse) {
    DeactivateBus(s_mpLevelEnder.m_bus, kBusSlot);
    SetStaticCameras(false, -1);
    s_mpLevelEnder.m_staticCamInUse = false;
  }
  CScene::Remove(s_mpLevelEnder);
  s_bAddedToSceneGraph = false;
}

void MultiPlayerLevelEnder::AddToSceneGraph(ETeam winningTeam, int focusPlayer, float duration, bool freeze, bool won) {
  if (!g_GameSettings.IsMultiplayer() || s_bAddedToSceneGraph) return;
  // State is reset before the node joins the scene, so its first update cannot see values from the
  // previous round.
  s_mpLevelEnder.Restart(winningTeam, focusPlayer, duration, freeze, won);
  s_bAddedToSceneGraph = true;
  CScene::Add(s_mpLevelEnder);
}

void MultiPlayerLevelEnder::Restart(ETeam winningTeam, int focusPlayer, float duration, bool freeze, bool won) {
  m_winningTeam = winningTeam;
  m_focusPlayer = focusPlayer;
  m_levelWon = won;
  m_freeze = freeze;
  m_duration = duration;
  m_staticCamInUse = false;
  m_firstUpdate = true;
  m_elapsed = 0.0f;
  m_camera = -1;
  m_bus = 0;
  m_message = 0;
}

// Every player's view, from the static camera or its own again.
void MultiPlayerLevelEnder::SetStaticCameras(bool inUse, int camera) {
  for (int i = 0; i < CScene::GetNumAvatars(); ++i)
    if (Player* player = CScene::GetAvatarPlayer(i)) player->SetStaticCameraInUse(inUse, camera);
}

bool MultiPlayerLevelEnder::IsUsingStaticCam() { return s_bAddedToSceneGraph && s_mpLevelEnder.m_staticCamInUse; }

void MultiPlayerLevelEnder::FirstUpdate() {
  SCoreGameSettings* core = g_GameSettings.Core();
  const uint32_t objective = g_GameSettings.m_mpObjectiveType;
  const bool team = MPUtilities::IsTeamGame();
  g_mpTimeLimit = 0.0f;
  // Kill-point games count into the cycle as they go; the others add the round's scores now.
  if (objective != 1 && objective != 2) {
    // Round scores of 3 and 2 on totals of 10 and 8 make 13 and 10. Running this twice for one
    // round would add them twice.
    if (team) {
      for (int t = 0; t < 2; ++t)
        core->m_teamTotals[t] = int32_t(core->m_teamTotals[t]) + int32_t(core->m_teamScores[t]);
    } else {
      for (int p = 0; p < 4; ++p)
        core->m_cycleRecords[p][3] = int32_t(core->m_cycleRecords[p][3]) + int32_t(core->m_roundRecords[p][3]);
    }
  }
  m_bus = objective == 11 ? kBusObjective11 : kBusDefault;
  bool busOn = false;
  if (team) {
    // Camera 0 also serves a round without a winning team, but the winner's message and the music
    // bus are then left out.
    m_camera = m_winningTeam == TEAM_2 ? 1 : 0;
    if (s_hooks.m_pfnSendActivate) s_hooks.m_pfnSendActivate(m_camera == 0 ? kTeam1List : kTeam2List);
    if (m_winningTeam != TEAM_NONE) {
      busOn = true;
      MultiPlayerNarrator::BroadcastTeamSpecificMessage(NarratorMsg::TEAM_WON, m_winningTeam);
    }
    m_message = g_GameSettings.m_roundDrawn ? kTextDrawn : m_winningTeam == TEAM_1 ? kTextTeam1Won : kTextTeam2Won;
  } else if (m_focusPlayer >= 0) {
    busOn = true;
    MultiPlayerNarrator::BroadcastPlayerSpecificMessage(NarratorMsg::PLAYER_WON, m_focusPlayer);
    // A free-for-all has no team side, so the lowest random bit picks one of the two team cameras.
    m_camera = (MathFunRandomUI32Raw() & 1) == 0 ? 0 : 1;
    if (s_hooks.m_pfnSendActivate) s_hooks.m_pfnSendActivate(m_camera == 0 ? kTeam1List : kTeam2List);
    m_message = g_GameSettings.m_roundDrawn ? kTextDrawn : kTextPlayerWon;
  } else {
    m_message = kTextDrawn;
  }
  const char* winner = m_message == kTextPlayerWon ? g_GameSettings.GetMPPlayerName(m_focusPlayer & 3) : nullptr;
  TextMessageHandler::AddStaticCamMessage(System::StringTable::FormatLocalizedString(int32_t(m_message), winner));
  if (busOn) ActivateBus(m_bus, kBusSlot);
  // Still -1 when a free-for-all has no winner; that case uses camera 2.
  if (m_camera < 0) m_camera = 2;
  SetStaticCameras(true, m_camera);
  m_staticCamInUse = true;
  // Two players' split views give way to one full-screen view through the scene's first camera.
  if (g_GameSettings.GetNumPlayers() == 2) {
    if (CCamera* camera = CScene::GetCamera(0)) {
      camera->m_viewportIndex = 0;
      camera->CalculateAndSetPerspective(kFullScreenHalfFov);
    }
  }
}

void MultiPlayerLevelEnder::BeginUpdate(float dt) {
  if (!s_bAddedToSceneGraph) return;
  m_elapsed += dt;
  if (m_firstUpdate) {
    // Cleared before the call so that the scores are booked once. The duration is tested
    // afterwards, so even a duration of 0 gets its first update and then ends in the same call.
    m_firstUpdate = false;
    FirstUpdate();
  }
  if (m_freeze && s_hooks.m_pfnFreezeAvatars) s_hooks.m_pfnFreezeAvatars();
  if (m_elapsed < m_duration) return;
  // Both result fields are cleared first, or bits of an earlier round would mix with the new ones:
  // an old 1 and a new 2 would read as 3.
  uint32_t flags = g_GameSettings.GetLevelFlags() & ~(LEVELFLAG_WINNINGTEAM | LEVELFLAG_MISSION_SUCCESS);
  if (m_levelWon) flags |= LEVELFLAG_MISSION_SUCCESS;
  // The shift binds tighter than the mask, so the team number is moved into place and then trimmed
  // to its field. GetRoundWinner reads it back under objective 3.
  flags |= uint32_t(m_winningTeam) << LEVELFLAG_WINNINGTEAM_SHIFT & LEVELFLAG_WINNINGTEAM;
  g_GameSettings.SetLevelFlags(flags);
  g_bDrawHUD = 0;
  DeactivateBus(m_bus, kBusSlot);
  // With one map in the cycle, the round's statistics are also the final ones.
  CMPUIHandler::m_bShowFinalStatsOnly = GameSettings::MapCycle::Get().m_numEntries == 1;
  CUIManager::m_pUIManager->SetGameStateInGame(CUIManager::kMPStatistics);
  CFader::FadeOut(kFadeColour, kFadeFrames, false, 0, CFader::MODE_NORMAL);
  SetStaticCameras(false, -1);
  m_staticCamInUse = false;
  CScene::Remove(*this);
  // Cleared last, which lets AddToSceneGraph start a sequence for the next round.
  s_bAddedToSceneGraph = false;
}
