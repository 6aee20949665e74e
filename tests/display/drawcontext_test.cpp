// The draw context's render bins: filing, running and the command pool.
#include "display/drawcontext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "display/camera.h"
#include "display/drawcontextqelgl.h"
#include "display/frustum.h"
#include "display/viewport.h"
#include "gfxlib/allochooks.h"
#include "gfxlib/device.h"
#include "gfxlib/drawarray.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/materials/materials.h"
#include "testing/draw_context.h"

namespace {

using Log = std::vector<std::string>;
// Commands and bin callbacks are plain function pointers and cannot capture a fixture, so they
// reach the running test's log through this pointer. It is null outside a DrawContextTest, and
// Record then drops the entry.
Log* g_drawLog = nullptr;

void Record(const std::string& what) {
  if (g_drawLog) g_drawLog->push_back(what);
}

// A command's data word 0 holds its name.
void LogCommand(CDrawContext& /*context*/, void** data) { Record(static_cast<const char*>(data[0])); }
void LogInit(void* arg) { Record(std::string("init ") + static_cast<const char*>(arg)); }
void LogCleanup(void* arg) { Record(std::string("cleanup ") + static_cast<const char*>(arg)); }

// Files a command under the key a fresh element starts with, 0, so commands filed this way tie
// with one another within a bin. The result tells only whether the pool had an element left: for a
// bin out of range it is still true, although nothing is filed.
bool File(CDrawContext& context, int bin, const char* name) {
  CDrawContext::DrawCommandElement* command = context.AllocateEmptyDrawCommand();
  if (!command) return false;
  command->m_execute = LogCommand;
  // The element holds the pointer and not the text, so the name must live until the bins have run;
  // the tests pass string literals. The cast only fits the slot's type, since LogCommand reads it
  // back as const.
  command->m_data[0] = const_cast<char*>(name);
  context.AddPreAllocatedCommand(bin, command);
  return true;
}

class DrawContextTest : public ::testing::Test {
 protected:
  void SetUp() override { g_drawLog = &m_log; }
  // The log dies with the fixture, so the pointer must not outlive the test.
  void TearDown() override { g_drawLog = nullptr; }
  Log m_log;
  tools::TestDrawContext m_context;
};

// Both keys are set before filing, because the command's place in the bin comes from them. The
// caller must leave room in the pool, as the element is used without a null check.
CDrawContext::DrawCommandElement* FileKeyed(CDrawContext& context, const char* name, float key, float key2) {
  CDrawContext::DrawCommandElement* command = context.AllocateEmptyDrawCommand();
  command->m_execute = LogCommand;
  command->m_data[0] = const_cast<char*>(name);
  command->m_sortKey = key;
  command->m_sortKey2 = key2;
  context.AddPreAllocatedCommand(RENDERBIN_TRANSLUCENT_SORTED, command);
  return command;
}

// A new command goes in front of the first one whose key is not greater than its own, with the
// second key deciding ties. In the NaN case the comparison with NaN fails, so 1 and then 4 pass
// both 7 and nan; 4 then stops in front of 1, giving 7, nan, 4, 1.
TEST_F(DrawContextTest, CommandsRunInDescendingKeyOrderNewestFirstAmongEquals) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Filing {
    const char* name;
    float key, key2;
  };
  struct Case {
    std::vector<Filing> filed;
    Log runs;
  } cases[] = {
      {{{"first 5", 5, 0}, {"9", 9, 0}, {"second 5", 5, 0}}, {"9", "second 5", "first 5"}},
      {{{"(3, 1)", 3, 1}, {"(3, 2)", 3, 2}}, {"(3, 2)", "(3, 1)"}},
      {{{"(3, 2)", 3, 2}, {"(3, 1)", 3, 1}}, {"(3, 2)", "(3, 1)"}},
      // A NaN walks past every command: the others keep their order.
      {{{"7", 7, 0}, {"nan", nan, 0}, {"1", 1, 0}, {"4", 4, 0}}, {"7", "nan", "4", "1"}},
  };
  for (const Case& c : cases) {
    m_context.InitCommands(CDrawContext::COMMANDS_ALL_BINS);
    for (const Filing& f : c.filed) FileKeyed(m_context, f.name, f.key, f.key2);
    m_log.clear();
    m_context.ExecCommands(CDrawContext::COMMANDS_ALL_BINS);
    EXPECT_EQ(m_log, c.runs) << c.runs.front();
    // Running a bin does not empty it; the commands stay filed until InitCommands.
    EXPECT_EQ(m_context.GetNumCommands(RENDERBIN_TRANSLUCENT_SORTED), int(c.filed.size()));
  }
}

TEST_F(DrawContextTest, BinsRunInRisingOrderWithCallbacksOnlyAroundFilledBins) {
  // Callback arguments are non-const void pointers, hence writable arrays and not string literals.
  static char three[] = "3", four[] = "4";
  m_context.SetBinCallbacks(3, LogInit, LogCleanup, three, three);
  m_context.SetBinCallbacks(4, LogInit, LogCleanup, four, four);  // bin 4 stays empty
  m_context.InitCommands(CDrawContext::COMMANDS_ALL_BINS);
  // Filed out of bin order on purpose: the highest bin comes first here and must still run last.
  File(m_context, 37, "last");
  File(m_context, 3, "3a");
  File(m_context, 0, "first");
  File(m_context, 3, "3b");
  EXPECT_EQ(m_context.GetNumCommands(3), 2);
  EXPECT_EQ(m_context.GetNumAllocatedCommands(), 4);
  m_context.ExecCommands(CDrawContext::COMMANDS_ALL_BINS);
  // Equal keys: the one filed last runs first.
  EXPECT_EQ(m_log, (Log{"first", "init 3", "3b", "3a", "cleanup 3", "last"}));
  EXPECT_EQ(m_context.GetCurrentCommand(), nullptr);

  // Type 1 is bin 0 alone, for running and for emptying.
  m_log.clear();
  // Bin 0 has already run once and runs again here, as its command is still filed.
  m_context.ExecCommands(CDrawContext::COMMANDS_FIRST_BIN);
  EXPECT_EQ(m_log, (Log{"first"}));
  m_context.InitCommands(CDrawContext::COMMANDS_FIRST_BIN);
  EXPECT_EQ(m_context.GetNumCommands(0), 0);
  EXPECT_EQ(m_context.GetNumCommands(3), 2);
  // The other bins still link their commands, so the pool is not handed out again.
  EXPECT_EQ(m_context.GetNumAllocatedCommands(), 4);
  m_log.clear();
  m_context.ExecCommands(CDrawContext::COMMANDS_ALL_BINS);
  EXPECT_EQ(m_log, (Log{"init 3", "3b", "3a", "cleanup 3", "last"}));

  // Emptying every bin leaves nothing to run and gives the pool back.
  m_context.InitCommands(CDrawContext::COMMANDS_ALL_BINS);
  EXPECT_EQ(m_context.GetNumAllocatedCommands(), 0);
  m_log.clear();
  m_context.ExecCommands(CDrawContext::COMMANDS_ALL_BINS);
  EXPECT_TRUE(m_log.empty());
}

TEST_F(DrawContextTest, CommandsSeeTheirOwnElementWhileTheyRun) {
  m_context.InitCommands(CDrawContext::COMMANDS_ALL_BINS);
  // Static so that the lambda can use it without a capture, which would stop it converting to a
  // function pointer.
  static CDrawContext::DrawCommandElement* s_seen = nullptr;
  CDrawContext::DrawCommandElement* command = m_context.AllocateEmptyDrawCommand();
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->m_sortKey, 0.0f);
  EXPECT_EQ(command->m_data[3], nullptr);
  command->m_execute = [](CDrawContext& context, void** data) {
    s_seen = context.GetCurrentCommand();
    // The data pointer leads into the element itself and is not a copy.
    EXPECT_EQ(data, &s_seen->m_data[0]);
  };
  m_context.AddPreAllocatedCommand(RENDERBIN_DECALS, command);
  m_context.ExecCommands(CDrawContext::COMMANDS_ALL_BINS);
  EXPECT_EQ(s_seen, command);
}

TEST_F(DrawContextTest, ExhaustedPoolAndUnknownBinsAreRefused) {
  m_context.InitCommands(CDrawContext::COMMANDS_ALL_BINS);
  // The 512 commands spread over the 38 bins: 512 = 13 * 38 + 18, so bins 0 to 17 get 14 and the
  // rest 13. The sum below therefore also covers bins of unequal size.
  for (int i = 0; i < CDrawContext::kMaxCommands; ++i) ASSERT_TRUE(File(m_context, i % 38, "c")) << i;
  EXPECT_EQ(m_context.AllocateEmptyDrawCommand(), nullptr) << "the 513th";
  m_context.AddPreAllocatedCommand(5, nullptr);  // a refused command is simply not filed
  int filed = 0;
  for (int bin = 0; bin < CDrawContext::kNumRenderBins; ++bin) filed += m_context.GetNumCommands(bin);
  EXPECT_EQ(filed, CDrawContext::kMaxCommands);

  // The next view has the whole pool again.
  m_context.InitCommands(CDrawContext::COMMANDS_ALL_BINS);
  EXPECT_TRUE(File(m_context, 1, "again"));

  // Bins outside 0..37 take neither commands nor callbacks.
  File(m_context, -1, "low");
  File(m_context, 38, "high");
  m_context.SetBinCallbacks(38, LogInit, LogCleanup, nullptr, nullptr);
  EXPECT_EQ(m_context.GetBinCallbacks(38).m_init, nullptr);
  m_log.clear();
  m_context.ExecCommands(CDrawContext::COMMANDS_ALL_BINS);
  EXPECT_EQ(m_log, (Log{"again"}));
}

TEST_F(DrawContextTest, BindingACameraTakesItsMatricesAndFrustum) {
  CCamera camera;
  CMatrix world;
  world.BuildTrans(CVector3(5, 0, 0));
  camera.SetTMLocalToWorld(world);
  camera.SetPerspective(0.5f, 0.4f);
  // Only the right plane: x <= 10.
  camera.m_frustum.m_planes[CFrustum::PLANE_RIGHT] = CPlane{CVector3(1, 0, 0), 0.0f, 10.0f};
  m_context.SetCamera(camera);
  EXPECT_EQ(m_context.GetCamera(), &camera);
  EXPECT_FLOAT_EQ(m_context.GetViewMatrix().m[3][0], -5.0f);
  // The sphere's centre is 0.5 past the plane, less than its radius of 1, so it still reaches
  // inside; at 11.5 it is 1.5 past and wholly out. The test works in world space: measured from
  // the camera at x = 5, both spheres would pass.
  EXPECT_TRUE(m_context.IsSphereInView(CVector3(10.5f, 0, 0), 1.0f));
  EXPECT_FALSE(m_context.IsSphereInView(CVector3(11.5f, 0, 0), 1.0f));
  CMatrix expected;
  // Points are row vectors, so the view matrix stands on the left and is applied first.
  expected.Multiply(camera.GetTMWorldToCamera(), camera.GetTMCameraToClip());
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(m_context.GetTMWorldToClip().m[r][c], expected.m[r][c]);
}

TEST_F(DrawContextTest, ProjectedPointsLandInTheViewportsPixels) {
  CCamera camera;
  camera.SetPerspective(0.7853982f, 0.7853982f);  // 45 degrees each way: extents 1
  camera.m_near = 1.0f;
  m_context.SetCamera(camera);
  // The rectangle is 320 by 240 pixels, so its centre is (100 + 160, 50 + 120) = (260, 170).
  CViewport viewport(100, 50, 420, 290, 0);
  m_context.SetViewport(viewport);
  CVector3 out;
  // The clip matrix takes depth from camera-space z.
  m_context.ProjectPoint(CVector3(0, 0, 10), out);  // on the axis: the centre
  EXPECT_NEAR(out.x, 260.0f, 1e-3f);
  EXPECT_NEAR(out.y, 170.0f, 1e-3f);
  // Each extent is 1, so x / z = y / z = 1 is the very edge of the view. Pixel y grows downwards,
  // which puts the upper edge at 50, the viewport's top.
  m_context.ProjectPoint(CVector3(10, 10, 10), out);  // at the top right corner
  EXPECT_NEAR(out.x, 420.0f, 1e-2f);
  EXPECT_NEAR(out.y, 50.0f, 1e-2f);
  // On the camera plane clip w is 0: the clip coordinates are taken as they are.
  m_context.ProjectPoint(CVector3(0, 0, 0), out);
  // Dividing by a w of 0 would give infinities or NaN here.
  EXPECT_TRUE(std::isfinite(out.x) && std::isfinite(out.y));
}

// The scale is the rectangle's width and height; the offsets are width - 1 and 1 - height. For the
// left half that gives 319 - 1 = 318 and 1 - 448 = -447.
TEST(ViewportTest, ClipToViewOfTheFullScreenAndTheLeftHalf) {
  struct Case {
    float left, top, right, bottom;
    float sx, sy, tx, ty;
  } cases[] = {
      {0, 0, 640, 448, 640, 448, 639, -447},
      {0, 0, 319, 448, 319, 448, 318, -447},
  };
  for (const Case& c : cases) {
    CViewport viewport(c.left, c.top, c.right, c.bottom, 0);
    const CMatrix& m = viewport.GetTMClipToView();
    EXPECT_EQ(m.m[0][0], c.sx);
    EXPECT_EQ(m.m[1][1], c.sy);
    EXPECT_EQ(m.m[2][2], 1.0f);
    EXPECT_EQ(m.m[3][0], c.tx);
    EXPECT_EQ(m.m[3][1], c.ty);
    EXPECT_EQ(m.m[3][3], 1.0f);
  }
  CViewport viewport(0, 0, 640, 448, 0);
  // Builds the matrix for the 640 wide rectangle first, so that a stale copy would show up as 639
  // after SetRect.
  viewport.GetTMClipToView();
  viewport.m_shapeChanged = false;
  viewport.SetRect(0, 0, 320, 448);
  EXPECT_TRUE(viewport.m_shapeChanged);
  EXPECT_EQ(viewport.GetTMClipToView().m[3][0], 319.0f) << "recomputed after SetRect";
}

TEST(ViewportTest, SlotsMapToTheirPlayers) {
  // The slots form runs of one, two, two, three and four views, and the player number starts again
  // at 0 in each run.
  const int players[CViewport::kNumSlots] = {0, 0, 1, 0, 1, 0, 1, 2, 0, 1, 2, 3};
  for (int slot = 0; slot < CViewport::kNumSlots; ++slot)
    EXPECT_EQ(CViewport(0, 0, 1, 1, slot).GetPlayerIndex(), players[slot]) << slot;
  EXPECT_EQ(CViewport(0, 0, 1, 1, 12).GetPlayerIndex(), 0) << "outside the table";
}

// The renderer's immediate drawing: one shared state and one array over it, made once.
TEST(DrawContextClassTest, InitClassMakesTheSharedStateAndTheImmediateArrayOnce) {
  // The immediate array draws with the Gouraud single-draw material.
  QelGLMaterials::ReferenceAll();
  // The array lives for the run: its memory from the C heap here, not the game's arena.
  QelGL::Device::SetNewOverride([](uint32_t size, const char*) { return std::calloc(1, size); });
  CDrawContextQelGL::InitClass();
  // Put back at once, so that later allocations do not go through the calloc hook.
  QelGL::Device::SetNewOverride(QelGLInternal::DefaultMalloc);
  QelGL::GeoPrimState* const state = CDrawContextQelGL::GetSharedState();
  QelGL::DrawArray* const array = CDrawContextQelGL::GetDrawArray();
  ASSERT_NE(state, nullptr);
  ASSERT_NE(array, nullptr);
  for (const char* field : {"Coordinates", "Colours", "Parameters", "MVMatrix"})
    EXPECT_GE(array->GetFieldIndex(field), 0) << field;
  EXPECT_FALSE(array->SetGeoPrim(nullptr)) << "the array has its primitive";

  // A second call must keep the existing objects, as pointers already handed out would otherwise
  // no longer match the shared ones.
  CDrawContextQelGL::InitClass();
  EXPECT_EQ(CDrawContextQelGL::GetSharedState(), state);
  EXPECT_EQ(CDrawContextQelGL::GetDrawArray(), array);
}

}  // namespace
