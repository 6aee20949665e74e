/*
 * Runs one frame of the game: Gameloop_Update reads input, advances either the simulation or just
 * the cameras, updates sound and menus, calls Gameloop_Draw and then waits for the display in
 * WaitScreen. WaitScreen leaves the length of the next step in g_frameDel, so the timers here
 * count in ticks, about 59.94 to a second. g_bGameLoopDrawNeedsWait puts a flip between two draws
 * even when a frame skips its wait. g_viewport is shared, and the drawing steps point it at their
 * own rectangle before they use it.
 */
#include "game_logic/frameloop.h"

#include <cmath>

#include "ai_script/bsutil.h"
#include "display/camera.h"
#include "display/drawcontextqelgl.h"
#include "display/screenqelgl.h"
#include "game_logic/game.h"
#include "game_logic/gameloop_local.h"
#include "game_logic/levelload.h"
#include "game_logic/mputilities.h"
#include "game_logic/multiplayerlevelender.h"
#include "game_logic/multiplayernarrator.h"
#include "game_logic/multiplayerobjectivesmgr.h"
#include "game_logic/slowqrv.h"
#include "game_logic/startup.h"
#include "gamerecords/gamesettings.h"
#include "gfx/fader.h"
#include "gfx/fog.h"
#include "gfx/glare.h"
#include "gfx/motionblur.h"
#include "gfx/psmanager.h"
#include "gfx/refraction.h"
#include "gfxlib/profile.h"
#include "gfxlib/qelgl.h"
#include "input/inputmanager.h"
#include "object/headlip.h"
#include "player/player.h"
#include "savegame/loadsavemgr.h"
#include "scene/destructorqueue.h"
#include "scene/freeflycamera.h"
#include "scene/scene.h"
#include "shell/staticscreen.h"
#include "sound/gamesound.h"
#include "sound/npcvocalman.h"
#include "sound/soundman.h"
#include "system/alloc.h"
#include "system/stringtable.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/pausemenu.h"
#include "userinterface/pausetransitionobject.h"
#include "userinterface/subtitlehandler.h"
#include "userinterface/vyx/mpuihandler.h"
#include "userinterface/vyx/uimanager.h"

float g_frameDel = 1.0f;
int32_t g_logicalFrameNum = 0;
// Ticks of simulation, not of wall time: the count stands still in a pause and after mission
// success.
float g_GameTicks = 0.0f;
int32_t g_LoopState = 0;
int32_t g_bGameLoopDrawNeedsWait = 0;
CViewport g_globalViewport;
CViewport g_mpViewports[12];
CViewport* g_viewport = &g_globalViewport;
CCamera* g_pCamera = nullptr;
float g_countTickPlayDemoMovie = 0.0f;
float g_autoPlayDemoMovie = 0.0f;
// Ticks left in the round. 0 or less switches the clock off, and -1 marks a limit that has run
// out.
float g_mpTimeLimit = 0.0f;
int32_t g_bMPEndLevel = 0;
int32_t g_bBeginMPEndGameFadeOut = 1;
float g_MPShowScoreTimer = 1.0f;
int32_t g_bDrawHUD = 0;

namespace {

constexpr float kTicksPerSecond = 59.94f;
constexpr float kDemoIdleTicks = 5400.0f;       // about 90 seconds idle in the front end
constexpr float kDemoAfterDemoTicks = 1800.0f;  // head start of the idle count after a demo
constexpr uint32_t kPauseKeepsHUD = 0x40;
constexpr uint32_t kClockWarningText = 0x20c8a2a0;
constexpr int kFrontEndIdleMode = 2;

// The round-clock warnings given so far (0-4).
int s_clockWarningState = 0;

GameFlow& Flow() { return Game::s_Game.GetGameFlow(); }
bool Multiplayer() { return g_GameSettings.IsMultiplayer(); }
bool SimulationRuns() { return g_PauseScreen.m_pauseType == 0 && !g_GameSettings.GetMissionSuccess(); }

constexpr unsigned kGapColour = 0x000000ff;  // opaque black

// A split-screen gap: an untextured quad over everything, not blended, not tested, written
// without depth.
void DrawGapQuad(const QelGL::GouraudVertex* quad) {
  QelGL::DrawGouraudShared drawer;
  QelGL::GeoPrimState& state = drawer.GetState();
  state.SetTransparencyMethod(QelGL::TM_OPAQUE);
  state.SetAlphaBlendMode(QelGL::ABM_OFF);
  state.SetDepthTestMethod(QelGL::DTM_ALWAYS);
  state.SetAlphaTestMethod(QelGL::ATM_ALWAYS);
  state.SetCullEnable(false);
  state.SetZWritesEnable(false);
  drawer.SetPrimitiveType(GX_QUADS);
  for (int i = 0; i < 4; ++i) drawer.AddVertex(quad[i]);
  drawer.End();
}

// A step without a profiling scope.
void Step(const char* name) { GameLoop_Step(name); }

void ShowClockWarningText() {
  const char* text = System::StringTable::Find(kClockWarningText);
  for (int i = 0; i < CScene::GetNumCameras(); ++i) {
    if (CCamera* camera = CScene::GetCamera(i))
      camera->GetHUD()->GetTextMessageHandler().AddMessage(TextMessageHandler::MH_CLOCK_WARNING, text, 0);
  }
}

// The round description at the round start, then the clock.
void UpdateMPRound(float dt) {
  // The two flags make each branch run once: the first opens the description under a pause, the
  // second closes the interface when the description is done. Other frames go straight to the
  // clock.
  if (!CMPUIHandler::m_bRoundDescriptionShown) {
    CFader::FadeIn(CFader::BLACK, 300, true, 0, CFader::MODE_NORMAL);
    g_PauseScreen.PauseGame(0x20, 0);
    CUIManager::m_pUIManager->SetGameStateInGame(CUIManager::kMPRoundDescription);
    CMPUIHandler::m_bRoundDescriptionShown = true;
  } else if (CMPUIHandler::m_bRoundDescriptionDone) {
    CFader::FadeIn(CFader::BLACK, 25, true, 0, CFader::MODE_NORMAL);
    CUIManager::m_pUIManager->Shutdown();
    CMPUIHandler::m_bRoundDescriptionDone = false;
  }
  GameLoop_UpdateMPClock(dt);
}

// dt is a reference, so a step changed here carries on into the sound, pause screen, interface and
// draw calls of Gameloop_Update.
void UpdateSimulation(float& dt) {
  // Game time takes the step as it came in, before SlowQRV_Update sees it.
  g_GameTicks += dt;
  SlowQRV_Update(dt);
  {
    GameLoop_Step("Script");
    QPROFILE("Script");
    BSUtilUpdate(dt);
  }
  if (Multiplayer()) {
    Step("MP Round");
    UpdateMPRound(dt);
  }
  GameFlow& flow = Flow();
  // The pause type is tested again because the round step above may have paused the game since
  // SimulationRuns was asked.
  if (flow.m_endTimer > 0.0f && g_PauseScreen.m_pauseType == 0) {
    Step("End Timer");
    flow.UpdateEndTimer(dt);
  }
  Step("Effects");
  // A multiplayer round shows motion blur only on the level ender's static camera.
  if (!Multiplayer() || MultiPlayerLevelEnder::IsUsingStaticCam()) MotionBlur::Update(dt);
  CRefraction::Update(dt);
  GameLoop_Call("HeadLip::PropagateJawValues", HeadLip::PropagateJawValues);
  {
    GameLoop_Step("Destructor Queue");
    QPROFILE("Destructor Queue");
    // Runs ahead of CScene::Update, so what the script and round steps queued is dealt with before
    // the scene is updated.
    CDestructorQueue::Execute();
  }
  Step("Scene Update");
  CScene::Update(dt);
  {
    GameLoop_Step("Particle System Update");
    QPROFILE("Particle System Update");
    CPSManager::Update(dt);
  }
}

void UpdatePausedCameras(float dt) {
  Step("Paused Cameras");
  MotionBlur::Pause();
  // Cameras keep following their players while the simulation stands.
  const int cameras = Multiplayer() ? CScene::GetNumCameras() : (CScene::GetNumCameras() > 0 ? 1 : 0);
  for (int i = 0; i < cameras; ++i) {
    if (CCamera* camera = CScene::GetCamera(i)) camera->PostUpdate(dt);
  }
}

// Multiplayer: every other player's body fades when it stands close to the viewer's camera.
void ComputePenetrationFading(int viewer) {
  Player* viewed = CScene::GetAvatarPlayer(viewer);
  PlayerMP* viewerMP = viewed ? viewed->AsPlayerMP() : nullptr;
  if (!viewerMP) return;
  for (int j = 0; j < g_GameSettings.GetNumPlayers(); ++j) {
    if (j == viewer) continue;
    Player* other = CScene::GetAvatarPlayer(j);
    if (PlayerMP* otherMP = other ? other->AsPlayerMP() : nullptr) otherMP->ComputePenetrationFading(viewerMP);
  }
}

// `player` is the viewer of a multiplayer player's view, -1 for the one view.
void DrawView(CCamera* camera, float dt, int player = -1) {
  // The caller must have pointed g_viewport at the view's rectangle. Without a camera or a draw
  // context the view is skipped.
  if (!camera || !g_pDrawContext) return;
  // The view's frustum, built in camera space and moved into the world, for the visibility tests.
  camera->m_viewFrustum.Set(*camera, g_screen, *g_viewport);
  camera->m_frustum = camera->m_viewFrustum;
  camera->m_frustum.Transform(camera->GetTMLocalToWorld());
  // In split screen the materials read each player's own camera.
  if (Multiplayer()) camera->UpdateRendermethodGlobals();
  g_pDrawContext->SetCamera(*camera);
  g_pDrawContext->SetViewport(*g_viewport);
  g_pDrawContext->BeginDraw(true);
  g_fog[0].UpdateSettings(dt);
  // Worked out anew before each player's view is drawn, since how close a body stands depends on
  // whose camera looks.
  if (player >= 0) ComputePenetrationFading(player);
  CScene::Draw(*g_pDrawContext, g_fog[0]);
  g_pDrawContext->EndDraw();
}

void DrawScene(float dt) {
  GameLoop_Step("Scene");
  QPROFILE("Scene");
  CFog::Enable();
  ++CGlare::sm_currentFrameId;
  if (Flow().m_inShell) return;
  // The level ender's static camera replaces the split views with one full view through camera 0.
  if (Multiplayer() && !MultiPlayerLevelEnder::IsUsingStaticCam()) {
    for (int i = 0; i < g_GameSettings.GetNumPlayers(); ++i) {
      CCamera* camera = CScene::GetCamera(i);
      if (!camera) continue;
      const int index = camera->m_viewportIndex;
      // An index outside 0..11 falls back to slot 0, the full screen.
      g_viewport = &g_mpViewports[index >= 0 && index < 12 ? index : 0];
      DrawView(camera, dt, i);
    }
  } else {
    CCamera* camera = CScene::GetCamera(0);
    if (camera && Multiplayer()) camera->m_playerIndex = -1;
    g_viewport = &g_mpViewports[0];
    DrawView(camera, dt);
  }
  FreeFlyCameraUpdate();
}

void DrawPlayerHUD(float dt, CDrawContext* ortho) {
  GameLoop_Step("Player HUD");
  QPROFILE("Player HUD");
  if (Flow().m_inShell) return;
  if (Multiplayer()) {
    if (MultiPlayerLevelEnder::IsUsingStaticCam()) return;
    for (int i = 0; i < g_GameSettings.GetNumPlayers(); ++i) {
      CCamera* camera = CScene::GetCamera(i);
      if (!camera) continue;
      ortho->SetViewport(
          g_mpViewports[camera->m_viewportIndex >= 0 && camera->m_viewportIndex < 12 ? camera->m_viewportIndex : 0]);
      ortho->BeginDraw(false);
      if (g_PauseScreen.m_pauseType == 0 && g_inputMgr.IsReady(i)) camera->GetHUD()->Draw(dt);
      ortho->EndDraw();
    }
    return;
  }
  ortho->SetViewport(g_mpViewports[0]);
  ortho->BeginDraw(false);
  if (CCamera* camera = CScene::GetCamera(0)) {
    // Under this pause the simulation stands, so the HUD gets its Update here, and it is drawn
    // whether or not the pad is ready.
    if (g_PauseScreen.m_pauseType == kPauseKeepsHUD) {
      camera->GetHUD()->Update(dt);
      camera->GetHUD()->Draw(dt);
    } else if (g_inputMgr.IsReady(0)) {
      camera->GetHUD()->Draw(dt);
    }
  }
  ortho->EndDraw();
}

void DrawFades(float dt) {
  Step("Fades");
  const uint32_t pause = g_PauseScreen.m_pauseType;
  // A pause other than 0x40 draws full-screen black and leaves a running fade where it was, as
  // CFader::Update is not called.
  if ((pause != 0 && pause != kPauseKeepsHUD) || g_PauseScreen.m_unpausingType == 1) {
    CFader::DrawFullScreen(CFader::BLACK);
  } else {
    const bool runs = (pause == 0 || pause == kPauseKeepsHUD) && !g_GameSettings.GetMissionSuccess();
    CFader::Update(runs ? dt : 0.0f);
  }
  PauseTransitionObject::Draw();
}

void Draw2D(float dt) {
  GameLoop_Step("2D");
  static qProfileScope s_2d("2D");
  qProfileEnter(s_2d);
  CFog::Disable();
  CDrawContext* ortho = g_screen.GetOrthographicDrawContext();
  if (!ortho) {
    // The scope is entered by hand, so this early return must leave it too.
    qProfileLeave();  // "2D"
    return;
  }
  {
    GameLoop_Step("Pre-HUD");
    QPROFILE("Pre-HUD");
    g_viewport = &g_mpViewports[0];
    ortho->SetViewport(*g_viewport);
    ortho->BeginDraw(false);
    if (!MultiPlayerLevelEnder::IsUsingStaticCam()) GameLoop_DrawViewportGap();
    ortho->EndDraw();
  }
  DrawPlayerHUD(dt, ortho);
  {
    GameLoop_Step("Global MP HUD");
    QPROFILE("Global MP HUD");
    g_viewport = &g_mpViewports[0];
    ortho->SetViewport(*g_viewport);
    // This pair stays open past the HUD: fades, interface, subtitles and pause screen are drawn
    // inside it, and the matching EndDraw is in the Debug step.
    ortho->BeginDraw(false);
    if (g_PauseScreen.m_pauseType == 0 && Multiplayer() && g_GameSettings.GetNumPlayers() > 1 &&
        CHeadsUpDisplay::ms_pMPGlobalHUD) {
      CHeadsUpDisplay::ms_pMPGlobalHUD->Draw(dt);
    }
  }
  DrawFades(dt);
  {
    GameLoop_Step("Vyx Render");
    QPROFILE("Vyx Render");
    // Comes after the fades, so menus are painted over them and not darkened.
    CUIManager::m_pUIManager->Draw(ortho, dt);
  }
  Step("Subtitles");
  SubtitleHandler::Draw();
  {
    GameLoop_Step("Debug");
    QPROFILE("Debug");
    g_PauseScreen.Draw();
    ortho->EndDraw();
  }
  qProfileLeave();  // "2D"
}

// The end-of-round presentation: the scores for a while, then a fade to black that ends the level.
void DrawMPEndOfRound(float dt) {
  // Static because g_viewport still points at it after the function returns.
  static CViewport s_unit(0, 0, 1, 1, 0);
  g_viewport = &s_unit;
  // Works in three stages over many frames: the score timer counts down, one fade to black is
  // started, and when that has ended the level is marked finished.
  if (g_MPShowScoreTimer > 0.0f) {
    g_MPShowScoreTimer -= dt;
    return;
  }
  if (g_bBeginMPEndGameFadeOut) {
    CFader::FadeOut(CFader::BLACK, 60, true, 0, CFader::MODE_NORMAL);
    g_bBeginMPEndGameFadeOut = 0;
  }
  if (!CFader::IsFading() && !g_bBeginMPEndGameFadeOut) {
    g_GameSettings.SetMissionSuccess(true);
    Flow().SetLevelFinished(true);
  }
}

}  // namespace

void GameLoop_ResetClockWarnings() { s_clockWarningState = 0; }
int GameLoop_GetClockWarningState() { return s_clockWarningState; }

void GameLoop_UpdateMPClock(float dt) {
  if (g_mpTimeLimit <= 0.0f) return;
  g_mpTimeLimit -= dt;
  // 3,600 ticks are about 60.1 seconds, under the first limit of 61. The stored state gives each
  // warning once; a round that starts at 20 seconds reaches state 1 in one frame and state 2 in
  // the next.
  const float seconds = g_mpTimeLimit * (1.0f / kTicksPerSecond);
  // One warning state per frame at most.
  if (s_clockWarningState == 0 && seconds < 61.0f) {
    s_clockWarningState = 1;
    MultiPlayerNarrator::BroadcastGeneralMessage(4);
  } else if (s_clockWarningState == 1 && seconds < 31.0f) {
    ShowClockWarningText();
    MultiPlayerNarrator::BroadcastGeneralMessage(5);
    s_clockWarningState = 2;
  } else if (s_clockWarningState == 2 && seconds < 11.0f) {
    s_clockWarningState = 3;
    MultiPlayerNarrator::BroadcastGeneralMessage(6);
  } else if (s_clockWarningState == 3 && seconds < 6.0f) {
    s_clockWarningState = 4;
    MultiPlayerNarrator::BroadcastGeneralMessage(7);
  }
  for (int i = 0; i < CScene::GetNumAvatars(); ++i) {
    if (Player* player = CScene::GetAvatarPlayer(i)) player->SetHudTimer(seconds);
  }
  if (g_mpTimeLimit > 0.0f) return;
  // A negative limit makes later calls return at the top, so the round is ended once.
  g_mpTimeLimit = -1.0f;
  ETeam team = TEAM_NONE;
  int player = -1;
  MPUtilities::GetRoundWinner(&team, &player);
  if (team == TEAM_NONE && player < 0) g_GameSettings.m_roundDrawn = 1;
  // The old winner's bits are cleared before the new team is put in; otherwise the OR would merge
  // two team numbers.
  const uint32_t flags = g_GameSettings.GetLevelFlags() & ~LEVELFLAG_WINNINGTEAM;
  g_GameSettings.SetLevelFlags(flags |
                               (static_cast<uint32_t>(team) << LEVELFLAG_WINNINGTEAM_SHIFT & LEVELFLAG_WINNINGTEAM));
  MultiPlayerLevelEnder::AddToSceneGraph(team, player, 299.7f, true, true);
}

void Gameloop_Update(CStaticScreen* screen) {
  static qProfileScope s_update("Update");
  // The id is put back at the end, so allocations outside the frame keep their caller's id.
  const char* allocId = ZNK_getallocid();
  ZNK_setallocid("Gameloop_Update");
  g_LoopState = LOOPSTATE_UPDATE;
  ++g_logicalFrameNum;
  float dt = g_frameDel;
  GameLoop_Step("Update");
  qProfileEnter(s_update);
  g_globalViewport = CViewport(0, 0, static_cast<float>(CScreen::m_sWidth), static_cast<float>(CScreen::m_sHeight), 0);
  g_viewport = &g_globalViewport;
  {
    GameLoop_Step("Input Manager");
    QPROFILE("Input Manager");
    g_inputMgr.Update(dt);
  }
  Step("Demo Movie");
  PlayDemoMovie_Update(dt, screen);
  const float frameDt = dt;  // subtitles run on the step before slow motion
  if (SimulationRuns())
    UpdateSimulation(dt);
  else
    UpdatePausedCameras(dt);
  Step("Subtitles Update");
  SubtitleHandler::UpdateSubtitles(frameDt);
  {
    GameLoop_Step("Sound Manager");
    QPROFILE("Sound Manager");
    Velmora::SoundMan::Instance().Update(dt);
  }
  {
    GameLoop_Step("NPC Vocals");
    QPROFILE("NPC Vocals");
    NPCVocalMan::Update(dt);
  }
  // The pause screen is left out for the first three frames, and after mission success in
  // single-player; multiplayer keeps it.
  if (g_logicalFrameNum > 3 && (!g_GameSettings.GetMissionSuccess() || Multiplayer())) {
    GameLoop_Step("Pause Screen");
    QPROFILE("Pause Screen");
    // Kept across the call, so that a state set while the pause screen updates does not remain for
    // the rest of the frame.
    const int32_t state = g_LoopState;
    g_PauseScreen.Update(dt);
    g_LoopState = state;
  }
  {
    GameLoop_Step("Vyx Update");
    QPROFILE("Vyx Update");
    CUIManager::m_pUIManager->Update(dt);
  }
  // Left before Gameloop_Draw, so drawing time is not booked under the update scope.
  qProfileLeave();  // "Update"
  if (Multiplayer()) {
    Step("MP Objective Text");
    MultiPlayerObjectivesMgr::DisplayMPObjectiveText();
    if (g_GameSettings.GetNumPlayers() > 1 && CHeadsUpDisplay::ms_pMPGlobalHUD)
      CHeadsUpDisplay::ms_pMPGlobalHUD->Update(dt);
  }
  Gameloop_Draw(dt);
  {
    GameLoop_Step("Post Draw Update");
    QPROFILE("Post Draw Update");
    {
      GameLoop_Step("Update VANT");
      QPROFILE("Update VANT");
      UpdateVANT();
    }
    {
      GameLoop_Step("Sound Sync");
      QPROFILE("Sound Sync");
      SoundSync(dt);
    }
  }
  if (Multiplayer()) {
    // The split views can leave the draw context on the last player's rectangle, and
    // DrawMPEndOfRound leaves g_viewport on its own, so both go back to slot 0.
    g_viewport = &g_mpViewports[0];
    if (g_pDrawContext) g_pDrawContext->SetViewport(*g_viewport);
  }
  const GameFlow& flow = Flow();
  // The frame that ends the level does not wait; the next draw waits first.
  if (!flow.m_levelFinished && !flow.m_changeLevel) WaitScreen();
  if (CUIManager::GetGameState() == CUIManager::kMemoryCardJob) {
    Step("Load Save Manager");
    CLoadSaveMgr::Update();
  }
  ZNK_setallocid(allocId);
}

void Gameloop_Draw(float dt) {
  static qProfileScope s_draw("Draw");
  // Still set when the last draw was not followed by a WaitScreen, as on the frame that ends a
  // level; the flip is made up for here before drawing again.
  if (g_bGameLoopDrawNeedsWait) WaitScreen();
  g_bGameLoopDrawNeedsWait = 1;
  QelGL::RenderContextExtension::WaitForDrawsToComplete();
  GameLoop_Step("Draw");
  qProfileEnter(s_draw);
  DrawScene(dt);
  Draw2D(dt);
  qProfileLeave();  // "Draw"
  if (g_bMPEndLevel) DrawMPEndOfRound(dt);
  QelGL::TevStage::SetPS2StyleOverBright(false, false);
}

void WaitScreen() {
  GameLoop_Step("WaitScreen");
  g_LoopState = LOOPSTATE_WAIT;
  g_bGameLoopDrawNeedsWait = 0;
  // The flip comes before the wait, and the retraces counted become the next step: 2 retraces make
  // it twice m_sTickValue, so game speed holds when frames take longer.
  g_screen.Flip();
  const int retraces = g_screen.Wait();
  g_frameDel = CScreen::m_sTickValue * static_cast<float>(retraces);
}

void ClearTimer() {
  // Puts the step back to one tick along with the timer, so time spent outside the loop does not
  // arrive as one large step.
  g_frameDel = 1.0f;
  CScreen::ResetTimer();
}

int32_t Gameloop_QueryState() { return g_LoopState; }
int32_t GetFrameCount() { return g_logicalFrameNum; }

void InstallGameLoopHooks() {
  SGameLoopHooks hooks;
  hooks.m_pfnFrameCount = GetFrameCount;
  hooks.m_pfnQueryState = Gameloop_QueryState;
  SetGameLoopHooks(hooks);
}

float GetGameTime() { return g_GameTicks * CScreen::m_sTickPerSecondInv; }

CCamera* GetGlobalCamera() {
  // Made on first use and kept in g_pCamera for later calls, so callers must not delete it.
  if (g_pCamera) return g_pCamera;
  g_pCamera = new CCamera;
  return g_pCamera;
}

void PlayDemoMovie_Reset() {
  // After a demo the count starts at 1,800, leaving 3,600 ticks or about 60 seconds to the next;
  // otherwise the full 5,400 must pass.
  g_countTickPlayDemoMovie = g_autoPlayDemoMovie != 0.0f ? kDemoAfterDemoTicks : 0.0f;
  g_autoPlayDemoMovie = 0.0f;
}

void PlayDemoMovie_Update(float dt, CStaticScreen* screen) {
  // Any input restarts the count and takes the front end out of its idle mode. screen must not be
  // null.
  if (g_inputMgr.GetInputAnyDevice()) {
    PlayDemoMovie_Reset();
    if (screen->m_mode == kFrontEndIdleMode) screen->m_mode = 0;
    return;
  }
  g_countTickPlayDemoMovie += dt;
  if (g_countTickPlayDemoMovie >= kDemoIdleTicks && screen->m_mode == kFrontEndIdleMode) {
    g_autoPlayDemoMovie = 1.0f;
    Flow().m_changeLevel = 1;
  }
}

void GameLoop_DrawViewportGap() {
  if (!Multiplayer()) return;
  const int players = g_GameSettings.GetNumPlayers();
  if (players < 2 || players > 4) return;
  // Two players are parted by one bar, along the chosen split; three or four need both.
  const bool vertical = players > 2 || g_GameSettings.IsVerticalSplit();
  const bool horizontal = players > 2 || !g_GameSettings.IsVerticalSplit();
  if (horizontal) DrawGapQuad(g_mpVPHorizGapVertices);
  if (vertical) DrawGapQuad(g_mpVPVertGapVertices);
  if (players == 3) {
    // Three players leave the last quarter, slot 11, without a view, so it is filled with the gap
    // colour.
    const CViewport& unused = g_mpViewports[11];
    const QelGL::GouraudVertex quarter[4] = {{unused.m_left, unused.m_top, 1, kGapColour},
                                             {unused.m_right, unused.m_top, 1, kGapColour},
                                             {unused.m_right, unused.m_bottom, 1, kGapColour},
                                             {unused.m_left, unused.m_bottom, 1, kGapColour}};
    DrawGapQuad(quarter);
  }
}
