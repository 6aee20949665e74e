// One frame's steps in their fixed order, the profiling scopes they run in, the renderer calls of
// a split-screen frame, and the multiplayer round clock.
#include "game_logic/frameloop.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "display/camera.h"
#include "display/screen.h"
#include "display/screenqelgl.h"
#include "fixture.h"
#include "game_logic/game.h"
#include "game_logic/levelload.h"
#include "game_logic/multiplayerlevelender.h"
#include "game_logic/startup.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/loophooks.h"
#include "gfx/fog.h"
#include "gfxlib/profile.h"
#include "platform/gx/gx_host.h"
#include "scene/rendernode.h"
#include "scene/scene.h"
#include "shell/staticscreen.h"
#include "testing/camerahooks.h"
#include "testing/draw_context.h"
#include "userinterface/pausemenu.h"

namespace {

using Steps = std::vector<std::string>;

const Steps kDrawAndAfter = {"Draw",      "Scene",      "2D",        "Pre-HUD", "Player HUD",       "Global MP HUD",
                             "Fades",     "Vyx Render", "Subtitles", "Debug",   "Post Draw Update", "Update VANT",
                             "Sound Sync"};

Steps Join(Steps a, const Steps& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class FrameLoop : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    GameMain_Startup();
    MultiPlayerLevelEnder::Reset();  // a round another test ended may still hold its static camera
    Game::s_Game.GetGameFlow().m_inLevel = 1;
    g_PauseScreen.m_pauseType = 0;
    g_GameSettings.SetMissionSuccess(false);
    g_bGameLoopDrawNeedsWait = 0;
    CScreen::m_VblanksToWait = 2;  // as in a level
    ClearTimer();                  // frames are counted from here, as when a level starts playing
    qProfileClear();
    s_steps.clear();
  }
  void TearDown() override {
    g_PauseScreen.m_pauseType = 0;
    MultiPlayerLevelEnder::Reset();  // a round a test ran out ends with it
    g_GameSettings.SetMultiplayer(false);
    GameFixture::TearDown();
  }
  Steps Frame(int frameNumber) {
    g_logicalFrameNum = frameNumber - 1;
    s_steps.clear();
    Gameloop_Update(&g_StaticScreen);
    return s_steps;
  }
};

TEST_F(FrameLoop, StepsRunInTheFixedOrder) {
  const Steps running = Join({"Update", "Input Manager", "Demo Movie", "Script", "Effects",
                              "HeadLip::PropagateJawValues",  // the jaws move before the scene's update poses the heads
                              "Destructor Queue", "Scene Update", "Particle System Update", "Subtitles Update",
                              "Sound Manager", "NPC Vocals", "Pause Screen", "Vyx Update"},
                             Join(kDrawAndAfter, {"WaitScreen"}));
  EXPECT_EQ(Frame(4), running);

  // The first three frames leave the pause screen alone.
  Steps early = running;
  early.erase(std::find(early.begin(), early.end(), "Pause Screen"));
  EXPECT_EQ(Frame(3), early);

  // Paused: no scripts, scene or particles; the cameras keep following.
  g_PauseScreen.m_pauseType = 1;
  const float ticks = g_GameTicks;
  EXPECT_EQ(Frame(5), Join({"Update", "Input Manager", "Demo Movie", "Paused Cameras", "Subtitles Update",
                            "Sound Manager", "NPC Vocals", "Pause Screen", "Vyx Update"},
                           Join(kDrawAndAfter, {"WaitScreen"})));
  EXPECT_EQ(g_GameTicks, ticks);
  g_PauseScreen.m_pauseType = 0;

  // The frame that finishes the level does not wait; the next draw waits first.
  Game::s_Game.GetGameFlow().m_levelFinished = 1;
  EXPECT_EQ(Frame(6), Steps(running.begin(), running.end() - 1));
  Game::s_Game.GetGameFlow().m_levelFinished = 0;
  const Steps next = Frame(7);
  const auto draw = std::find(next.begin(), next.end(), "Draw");
  ASSERT_NE(draw, next.begin());
  EXPECT_EQ(*(draw - 1), "WaitScreen");
}

TEST_F(FrameLoop, GameTimeRunsWithTheSimulation) {
  Frame(4);
  const float step = g_frameDel;
  EXPECT_EQ(step, 2.0f);  // a frame lasts two retraces in a level
  const float before = g_GameTicks;
  Frame(5);
  EXPECT_FLOAT_EQ(g_GameTicks - before, step);
  EXPECT_FLOAT_EQ(GetGameTime(), g_GameTicks / 59.94f);
  EXPECT_EQ(GetFrameCount(), 5);
  EXPECT_EQ(Gameloop_QueryState(), 3);  // waiting for the retrace
}

// The modules below the loop read its frame number and state through the hooks start-up installs;
// without them they read 0.
TEST_F(FrameLoop, TheModulesBelowReadTheFrameAndStateThroughTheLoopsHooks) {
  Frame(5);
  EXPECT_EQ(LoopFrameCount(), 5);
  EXPECT_EQ(LoopQueryState(), LOOPSTATE_WAIT);
  Frame(9);
  EXPECT_EQ(LoopFrameCount(), 9);

  const SGameLoopHooks installed = GetGameLoopHooks();
  SetGameLoopHooks(SGameLoopHooks());
  EXPECT_EQ(LoopFrameCount(), 0);
  EXPECT_EQ(LoopQueryState(), 0);
  SetGameLoopHooks(installed);
}

// The scopes the frame loop opens itself (the subsystems it calls may open their own inside).
const Steps kFrameScopes = {"Update",
                            "Input Manager",
                            "Script",
                            "Destructor Queue",
                            "Particle System Update",
                            "Sound Manager",
                            "NPC Vocals",
                            "Pause Screen",
                            "Vyx Update",
                            "Draw",
                            "Scene",
                            "2D",
                            "Pre-HUD",
                            "Player HUD",
                            "Global MP HUD",
                            "Vyx Render",
                            "Debug",
                            "Post Draw Update",
                            "Update VANT",
                            "Sound Sync"};

// The names of a scope's children of the frame loop's own, in the order they were first entered.
Steps Children(const qProfileScope* scope) {
  Steps names;
  for (const qProfileScope* c = scope->m_firstChild; c; c = c->m_nextSibling) {
    if (std::find(kFrameScopes.begin(), kFrameScopes.end(), c->m_name) != kFrameScopes.end())
      names.push_back(c->m_name);
  }
  return names;
}

TEST_F(FrameLoop, StepsRunInsideTheirNamedScopes) {
  Frame(4);
  Frame(5);
  const qProfileScope* update = qProfileRoot();
  ASSERT_NE(update, nullptr);
  EXPECT_STREQ(update->m_name, "Update");
  EXPECT_EQ(qProfileFrame(), 2u);
  EXPECT_EQ(update->m_count, 1u);  // per frame
  EXPECT_EQ(Children(update), (Steps{"Input Manager", "Script", "Destructor Queue", "Particle System Update",
                                     "Sound Manager", "NPC Vocals", "Pause Screen", "Vyx Update"}));
  const qProfileScope* draw = update->m_nextSibling;
  ASSERT_NE(draw, nullptr);
  EXPECT_STREQ(draw->m_name, "Draw");
  EXPECT_EQ(Children(draw), (Steps{"Scene", "2D"}));
  const qProfileScope* twoD = draw->m_firstChild;
  while (twoD && std::string(twoD->m_name) != "2D") twoD = twoD->m_nextSibling;
  ASSERT_NE(twoD, nullptr);
  EXPECT_EQ(Children(twoD), (Steps{"Pre-HUD", "Player HUD", "Global MP HUD", "Vyx Render", "Debug"}));
  const qProfileScope* post = draw->m_nextSibling;
  ASSERT_NE(post, nullptr);
  EXPECT_STREQ(post->m_name, "Post Draw Update");
  EXPECT_EQ(Children(post), (Steps{"Update VANT", "Sound Sync"}));
  EXPECT_EQ(qProfileCurrent(), nullptr);  // every scope closed
}

// A value the fog's per-view update always overwrites.
constexpr float kFogNotUpdated = 12345.0f;

// The level's 3D context, writing what it is asked to do into the frame's step record: each view
// with its player and slot, whether the player's camera (with its frustum) was bound and
// published to the materials first, whether the first fog was updated after the view began and
// before the scene drew, and whether the scene drew (the scene hands the view the first fog)
// before the view ended.
class RecordingContext : public tools::TestDrawContext {
 public:
  void BeginDraw(bool clear) override {
    CCamera& camera = *GetCamera();
    const bool published =
        std::memcmp(CCamera::g_WorldToCamera, camera.GetTMWorldToCamera().m, sizeof CCamera::g_WorldToCamera) == 0;
    const bool frustumBound = std::memcmp(&GetFrustumPlane(2), &camera.m_frustum.m_planes[2], sizeof(CPlane)) == 0;
    GameFixture::s_steps.push_back("begin view: player " + std::to_string(camera.m_playerIndex) + ", slot " +
                                   std::to_string(GetViewport().m_index) + (clear ? ", cleared" : "") +
                                   (published ? ", camera published" : "") + (frustumBound ? ", frustum bound" : ""));
    SetFog(nullptr);
    CFog::s_FogParams[0] = kFogNotUpdated;
  }
  void EndDraw() override {
    GameFixture::s_steps.push_back(GetFog() == &g_fog[0] ? "end view after the scene" : "end view");
  }
};

// The screen's orthographic context for the 2D pass, recording each section's viewport slot.
class Recording2DContext : public tools::TestDrawContext {
 public:
  void BeginDraw(bool clear) override {
    GameFixture::s_steps.push_back("begin 2D: slot " + std::to_string(GetViewport().m_index) +
                                   (clear ? ", cleared" : ""));
  }
  void EndDraw() override { GameFixture::s_steps.push_back("end 2D"); }
};

// A producer of the scene's walk: one command in bin 4 that says whose view ran it, after
// noting whether the view's fog had been updated when the scene walked.
class BinProducer : public CPseudoRenderNode {
 public:
  void Draw(CDrawContext& context) override {
    if (CFog::s_FogParams[0] != kFogNotUpdated) GameFixture::s_steps.push_back("fog updated");
    CDrawContext::DrawCommandElement* command = context.AllocateEmptyDrawCommand();
    if (!command) return;
    command->m_execute = [](CDrawContext& c, void** /*data*/) {
      GameFixture::s_steps.push_back("bin 4 of player " + std::to_string(c.GetCamera()->m_playerIndex));
    };
    context.AddPreAllocatedCommand(RENDERBIN_OPAQUE_FULL_FADE, command);
  }
  bool IsRenderNodeVisible(CDrawContext& /*context*/) const override { return true; }
};

// A two-player frame: each player's view in its slot, in player order, begun with a clear after
// its camera was bound and published, the fog updated before the scene's bins run inside it;
// then the 2D pass on the orthographic context: the gaps over the whole screen, each player's
// display in its slot, the shared display over the whole screen, open until the pause menu has
// drawn; then the wait.
TEST_F(FrameLoop, ASplitScreenFrameDrawsEachPlayersViewThenThe2DPass) {
  const int players = g_GameSettings.GetNumPlayers();
  g_GameSettings.SetMultiplayer(true);
  g_GameSettings.SetByte(SETTINGS_NUMPLAYERS, 2);
  Gameloop_SetupViewports();
  const int slots[2] = {1, 2};
  for (int i = 0; i < 2; ++i) {
    auto* camera = new CCamera;  // the scene's shut-down deletes it
    camera->Initialize(slots[i]);
    camera->m_playerIndex = static_cast<signed char>(i);
    camera->SetPosition(CVector3(10.0f * static_cast<float>(i + 1), 0.0f, 0.0f));
    camera->CalculateAndSetPerspective(0.6108653f);
    CScene::AddCamera(camera);
  }
  RecordingContext context;
  CDrawContext* const levelContext = g_pDrawContext;
  g_pDrawContext = &context;
  Recording2DContext context2D;
  CDrawContext* const screenContext = g_screen.ExchangeOrthographicDrawContext(&context2D);
  BinProducer producer;

  const Steps frame = Frame(4);
  g_pDrawContext = levelContext;
  g_screen.ExchangeOrthographicDrawContext(screenContext);
  CScene::Shutdown();
  g_GameSettings.SetByte(SETTINGS_NUMPLAYERS, static_cast<uint8_t>(players));

  const Steps renderer = {"Draw",
                          "Scene",
                          "begin view: player 0, slot 1, cleared, camera published, frustum bound",
                          "fog updated",
                          "bin 4 of player 0",
                          "end view after the scene",
                          "begin view: player 1, slot 2, cleared, camera published, frustum bound",
                          "fog updated",
                          "bin 4 of player 1",
                          "end view after the scene",
                          "2D",
                          "Pre-HUD",
                          "begin 2D: slot 0",
                          "end 2D",
                          "Player HUD",
                          "begin 2D: slot 1",
                          "end 2D",
                          "begin 2D: slot 2",
                          "end 2D",
                          "Global MP HUD",
                          "begin 2D: slot 0",
                          "Fades",
                          "Vyx Render",
                          "Subtitles",
                          "Debug",
                          "end 2D",
                          "Post Draw Update"};
  const auto draw = std::find(frame.begin(), frame.end(), "Draw");
  ASSERT_LE(renderer.size(), static_cast<size_t>(frame.end() - draw));
  EXPECT_EQ(Steps(draw, draw + static_cast<std::ptrdiff_t>(renderer.size())), renderer);
  EXPECT_EQ(frame.back(), "WaitScreen");
}

// Seconds of round time as ticks.
float Ticks(float seconds) { return seconds * 59.94f; }

TEST_F(FrameLoop, RoundClockWarnsOnceAtEachMark) {
  g_GameSettings.SetMultiplayer(true);
  GameLoop_ResetClockWarnings();
  g_mpTimeLimit = Ticks(70);
  struct Mark {
    float secondsLeft;
    int state;
  };
  // One second per call.
  const Mark marks[] = {{69, 0}, {61, 0}, {60, 1}, {31, 1}, {30, 2}, {11, 2}, {10, 3}, {6, 3}, {5, 4}, {1, 4}};
  for (const Mark& m : marks) {
    while (g_mpTimeLimit > Ticks(m.secondsLeft) + 1.0f) GameLoop_UpdateMPClock(Ticks(1));
    SCOPED_TRACE(m.secondsLeft);
    EXPECT_EQ(GameLoop_GetClockWarningState(), m.state);
  }
  while (g_mpTimeLimit > 0.0f) GameLoop_UpdateMPClock(Ticks(1));
  EXPECT_EQ(g_mpTimeLimit, -1.0f);
}

TEST_F(FrameLoop, RoundClockJumpGivesOneWarningPerFrame) {
  g_GameSettings.SetMultiplayer(true);
  GameLoop_ResetClockWarnings();
  g_mpTimeLimit = Ticks(70);
  GameLoop_UpdateMPClock(Ticks(65));
  EXPECT_EQ(GameLoop_GetClockWarningState(), 1);
  GameLoop_UpdateMPClock(0.01f);
  EXPECT_EQ(GameLoop_GetClockWarningState(), 2);
  GameLoop_UpdateMPClock(0.01f);
  EXPECT_EQ(GameLoop_GetClockWarningState(), 3);
  GameLoop_UpdateMPClock(0.01f);
  EXPECT_EQ(GameLoop_GetClockWarningState(), 4);
}

// With three players the frame's 2D pass draws both gaps and the unused quarter, each one
// untextured quad in the gap state: no blending, depth and alpha tests passing always, no
// culling, no depth writes.
TEST_F(FrameLoop, ThreePlayersDrawBothGapsAndTheUnusedQuarter) {
  g_GameSettings.SetMultiplayer(true);
  g_GameSettings.SetByte(SETTINGS_NUMPLAYERS, 3);
  const auto quad = [](QelGL::GouraudVertex* q, float left, float top, float right, float bottom) {
    q[0] = {left, top, 0, 0x000000ff};
    q[1] = {right, top, 0, 0x000000ff};
    q[2] = {right, bottom, 0, 0x000000ff};
    q[3] = {left, bottom, 0, 0x000000ff};
  };
  quad(g_mpVPHorizGapVertices, 0, 222, 640, 226);
  quad(g_mpVPVertGapVertices, 318, 0, 322, 448);
  g_mpViewports[11] = CViewport(322, 226, 640, 448, 11);
  GXHostClearCallLog();
  GXHostClearCapturedVertices();
  GXHostSetCallLog(true);
  GXHostSetVertexCapture(true);
  Recording2DContext context2D;
  CDrawContext* const screenContext = g_screen.ExchangeOrthographicDrawContext(&context2D);
  const Steps frame = Frame(4);
  g_screen.ExchangeOrthographicDrawContext(screenContext);
  GXDrawDone();  // the processor reads the quads from the FIFO
  GXHostSetCallLog(false);
  GXHostSetVertexCapture(false);
  ASSERT_NE(std::find(frame.begin(), frame.end(), "Pre-HUD"), frame.end());

  const std::vector<std::string>& log = GXHostCallLog();
  EXPECT_EQ(std::count(log.begin(), log.end(), "GXBegin(0x80, 1, 4)"), 3);
  // The gap state is sent before the first quad.
  const auto firstQuad = std::find(log.begin(), log.end(), "GXBegin(0x80, 1, 4)");
  for (const char* line :
       {"GXSetZMode(1, 7, 0)", "GXSetCullMode(0)", "GXSetAlphaCompare(7, 16, 1, 0, 0)", "GXSetBlendMode(0, 1, 0, 3)"})
    EXPECT_NE(std::find(log.begin(), firstQuad, line), firstQuad) << line;
  const std::vector<GXHostVertex>& v = GXHostCapturedVertices();
  // The gaps come first in the pass; later sections draw over the whole screen.
  ASSERT_GE(v.size(), 12u);
  EXPECT_EQ(v[0].pos[1], 222.0f) << "the horizontal gap first";
  EXPECT_EQ(v[4].pos[0], 318.0f) << "then the vertical one";
  EXPECT_EQ(v[8].pos[0], 322.0f) << "then the quarter";
  EXPECT_EQ(v[8].pos[2], 1.0f) << "at depth 1";
  EXPECT_EQ(v[10].pos[0], 640.0f);
  for (size_t i = 0; i < 12; ++i) EXPECT_EQ(v[i].clr0[3], 255) << "opaque black";
  GXHostClearCallLog();
  GXHostClearCapturedVertices();
  g_GameSettings.SetByte(SETTINGS_NUMPLAYERS, 1);
}

}  // namespace
