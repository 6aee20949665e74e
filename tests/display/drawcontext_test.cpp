// The draw context's render bins: filing, running and the command pool.
#include "display/drawcontext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/camera.h"
#include "display/frustum.h"

namespace {

using Log = std::vector<std::string>;
Log* g_drawLog = nullptr;

void Record(const std::string& what) {
  if (g_drawLog) g_drawLog->push_back(what);
}

// A command's data word 0 holds its name.
void LogCommand(CDrawContext& /*context*/, void** data) { Record(static_cast<const char*>(data[0])); }
void LogInit(void* arg) { Record(std::string("init ") + static_cast<const char*>(arg)); }
void LogCleanup(void* arg) { Record(std::string("cleanup ") + static_cast<const char*>(arg)); }

bool File(CDrawContext& context, int bin, const char* name) {
  CDrawContext::DrawCommandElement* command = context.AllocateEmptyDrawCommand();
  if (!command) return false;
  command->m_execute = LogCommand;
  command->m_data[0] = const_cast<char*>(name);
  context.AddPreAllocatedCommand(bin, command);
  return true;
}

class DrawContextTest : public ::testing::Test {
 protected:
  void SetUp() override { g_drawLog = &m_log; }
  void TearDown() override { g_drawLog = nullptr; }
  Log m_log;
  CDrawContext m_context;
};

TEST_F(DrawContextTest, BinsRunInRisingOrderWithCallbacksOnlyAroundFilledBins) {
  static char three[] = "3", four[] = "4";
  m_context.SetBinCallbacks(3, LogInit, LogCleanup, three, three);
  m_context.SetBinCallbacks(4, LogInit, LogCleanup, four, four);  // bin 4 stays empty
  m_context.InitCommands(CDrawContext::COMMANDS_ALL_BINS);
  File(m_context, 37, "last");
  File(m_context, 3, "3a");
  File(m_context, 0, "first");
  File(m_context, 3, "3b");
  File(m_context, 3, "3c");
  EXPECT_EQ(m_context.GetNumCommands(3), 3);
  EXPECT_EQ(m_context.GetNumAllocatedCommands(), 5);
  m_context.ExecCommands(CDrawContext::COMMANDS_ALL_BINS);
  EXPECT_EQ(m_log, (Log{"first", "init 3", "3a", "3b", "3c", "cleanup 3", "last"}));
  EXPECT_EQ(m_context.GetCurrentCommand(), nullptr);

  // Type 1 is bin 0 alone, for running and for emptying.
  m_log.clear();
  m_context.ExecCommands(CDrawContext::COMMANDS_FIRST_BIN);
  EXPECT_EQ(m_log, (Log{"first"}));
  m_context.InitCommands(CDrawContext::COMMANDS_FIRST_BIN);
  EXPECT_EQ(m_context.GetNumCommands(0), 0);
  EXPECT_EQ(m_context.GetNumCommands(3), 3);
  m_log.clear();
  m_context.ExecCommands(CDrawContext::COMMANDS_ALL_BINS);
  EXPECT_EQ(m_log, (Log{"init 3", "3a", "3b", "3c", "cleanup 3", "last"}));

  // Emptying every bin leaves nothing to run and gives the pool back.
  m_context.InitCommands(CDrawContext::COMMANDS_ALL_BINS);
  EXPECT_EQ(m_context.GetNumAllocatedCommands(), 0);
  m_log.clear();
  m_context.ExecCommands(CDrawContext::COMMANDS_ALL_BINS);
  EXPECT_TRUE(m_log.empty());
}

TEST_F(DrawContextTest, CommandsSeeTheirOwnElementWhileTheyRun) {
  m_context.InitCommands(CDrawContext::COMMANDS_ALL_BINS);
  static CDrawContext::DrawCommandElement* s_seen = nullptr;
  CDrawContext::DrawCommandElement* command = m_context.AllocateEmptyDrawCommand();
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->m_sortKey, 0.0f);
  EXPECT_EQ(command->m_data[3], nullptr);
  command->m_execute = [](CDrawContext& context, void** data) {
    s_seen = context.GetCurrentCommand();
    EXPECT_EQ(data, &s_seen->m_data[0]);
  };
  m_context.AddPreAllocatedCommand(RENDERBIN_DECALS, command);
  m_context.ExecCommands(CDrawContext::COMMANDS_ALL_BINS);
  EXPECT_EQ(s_seen, command);
}

TEST_F(DrawContextTest, ExhaustedPoolAndUnknownBinsAreRefused) {
  m_context.InitCommands(CDrawContext::COMMANDS_ALL_BINS);
  for (int i = 0; i < CDrawContext::kMaxCommands; ++i) ASSERT_TRUE(File(m_context, i % 38, "c")) << i;
  EXPECT_EQ(m_context.AllocateEmptyDrawCommand(), nullptr);
  EXPECT_EQ(m_context.AllocateEmptyDrawCommand(), nullptr);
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

TEST_F(DrawContextTest, BindingACameraTakesItsViewAndFrustum) {
  CCamera camera;
  CMatrix world;
  world.BuildTrans(CVector3(5, 0, 0));
  camera.SetTMLocalToWorld(world);
  // Only the right plane: x <= 10.
  camera.m_frustum.m_planes[CFrustum::PLANE_RIGHT] = CPlane{CVector3(1, 0, 0), 0.0f, 10.0f};
  m_context.SetCamera(&camera);
  EXPECT_EQ(m_context.GetCamera(), &camera);
  EXPECT_FLOAT_EQ(m_context.GetViewMatrix().m[3][0], -5.0f);
  EXPECT_TRUE(m_context.IsSphereInView(CVector3(10.5f, 0, 0), 1.0f));
  EXPECT_FALSE(m_context.IsSphereInView(CVector3(11.5f, 0, 0), 1.0f));
  EXPECT_EQ(m_context.GetFrustumPlane(CFrustum::PLANE_RIGHT).distance, 10.0f);
}

}  // namespace
