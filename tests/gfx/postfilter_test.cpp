// The post-filter chain: which filters a view prepares and applies in which bin, which get the
// frame time, and the manager's life through a level restart and its end.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gfx/bloomfilter.h"
#include "gfx/blurfilter.h"
#include "gfx/filter_local.h"
#include "gfx/grain.h"
#include "gfx/postfiltermanager.h"
#include "gfxlib/drawshared.h"
#include "platform/gx/gx_host.h"
#include "scene/scene.h"
#include "tests/gfx/fullscreen_fixture.h"
#include "tests/gfx/view_draw_context.h"

namespace {

// One log takes the entries of both filters and of the weapon command, so the order of its strings
// is the order in which things ran. SetUp empties it, since it outlives each test.
std::vector<std::string> s_log;

// A filter that writes what it is asked to do into the log.
class LoggingFilter : public CFilter {
 public:
  explicit LoggingFilter(std::string name) : m_name(std::move(name)) {}
  void Apply(CDrawContext& context) override {
    // The cast is unchecked, so this filter may only be applied with a context that really is a
    // TestDrawContext. The count of ended views shows what earlier filters did to the view by this
    // moment.
    s_log.push_back(m_name + " apply, views ended " +
                    std::to_string(static_cast<tools::TestDrawContext&>(context).m_ends));
  }
  void Prepare(CDrawContext&) override { s_log.push_back(m_name + " prepare"); }
  // The frame time is cut to a whole number, so 2.0f is logged as "update 2".
  void Update(float frames) override { s_log.push_back(m_name + " update " + std::to_string(int(frames))); }
  void Reset() override { s_log.push_back(m_name + " reset"); }

 private:
  std::string m_name;
};

class PostFilterTest : public fullscreen::FullScreenTest {
 protected:
  void SetUp() override {
    FullScreenTest::SetUp();
    s_log.clear();
    m_context = std::make_unique<viewdc::ViewDrawContext>(*m_view, m_viewport);
    // Init has to come before GetSingleton, and it also brings up the blur and grain singletons
    // checked below.
    CPostFilterManager::Init();
    m_manager = CPostFilterManager::GetSingleton();
    ASSERT_NE(m_manager, nullptr);
    EXPECT_NE(CBlurFilter::GetSingleton(), nullptr);
    EXPECT_NE(CGrain::GetSingleton(), nullptr);
  }
  void TearDown() override {
    // Shutdown runs while m_blur and m_grain still exist: they are members of the fixture, and the
    // manager was given their addresses.
    CPostFilterManager::Shutdown();
    EXPECT_EQ(CPostFilterManager::GetSingleton(), nullptr);
    EXPECT_EQ(CBloomFilter::GetSingleton(), nullptr);
    EXPECT_EQ(CBlurFilter::GetSingleton(), nullptr);
    EXPECT_EQ(CGrain::GetSingleton(), nullptr);
    FullScreenTest::TearDown();
  }

  static void LogWeapon(CDrawContext&, void**) { s_log.push_back("weapon"); }

  // One view's bins with the weapon drawn in its bin.
  void DrawView() {
    m_context->InitCommands(CDrawContext::COMMANDS_ALL_BINS);
    // Draw files the manager's commands in their bins; the filters are applied later, by
    // ExecCommands.
    m_manager->Draw(*m_context);
    CDrawContext::DrawCommandElement* weapon = m_context->AllocateEmptyDrawCommand();
    weapon->m_execute = LogWeapon;
    // The weapon is filed after both filter commands yet logged between them, so the bin decides
    // the order of execution and not the order of filing.
    m_context->AddPreAllocatedCommand(RENDERBIN_PLAYER_WEAPON, weapon);
    m_context->ExecCommands(CDrawContext::COMMANDS_ALL_BINS);
  }

  CPostFilterManager* m_manager = nullptr;
  CViewport m_viewport{0.0f, 0.0f, 640.0f, 448.0f, 0};
  std::unique_ptr<viewdc::ViewDrawContext> m_context;
  LoggingFilter m_blur{"blur"};
  LoggingFilter m_grain{"grain"};
};

TEST_F(PostFilterTest, BloomThenBlurBeforeTheWeaponAndGrainAfterIt) {
  // The real bloom filter writes nothing to the log. It shows only through the two ended views
  // that both logging filters then report.
  CPostFilterManager::AddPostFilter(CBloomFilter::GetSingleton(), CPostFilterManager::BEFORE_WEAPON);
  CPostFilterManager::AddPostFilter(&m_blur, CPostFilterManager::BEFORE_WEAPON);
  CPostFilterManager::AddPostFilter(&m_grain, CPostFilterManager::AFTER_WEAPON);
  DrawView();
  // The bloom ends the view twice: to draw into its glow region, and to give the view back.
  EXPECT_EQ(s_log, (std::vector<std::string>{"blur prepare", "grain prepare", "blur apply, views ended 2", "weapon",
                                             "grain apply, views ended 2"}));
}

TEST_F(PostFilterTest, OtherApplicationTimesAreIgnored) {
  // The values 2 and -1 match neither application time, so the filter must land in neither list.
  CPostFilterManager::AddPostFilter(&m_blur, 2);
  CPostFilterManager::AddPostFilter(&m_blur, -1);
  EXPECT_TRUE(m_manager->GetBeforeWeaponFilters().empty());
  EXPECT_TRUE(m_manager->GetAfterWeaponFilters().empty());
}

TEST_F(PostFilterTest, ClearedListsStillFileBothCommandsButApplyNothing) {
  CPostFilterManager::AddPostFilter(&m_blur, CPostFilterManager::BEFORE_WEAPON);
  CPostFilterManager::AddPostFilter(&m_grain, CPostFilterManager::AFTER_WEAPON);
  CPostFilterManager::ClearPostFilters();
  m_context->InitCommands(CDrawContext::COMMANDS_ALL_BINS);
  m_manager->Draw(*m_context);
  // Each bin gets its one command even when its list is empty; running the command then finds no
  // filter to call.
  EXPECT_EQ(m_context->GetNumCommands(RENDERBIN_POSTFILTER_BEFORE_WEAPON), 1);
  EXPECT_EQ(m_context->GetNumCommands(RENDERBIN_POSTFILTER_AFTER_WEAPON), 1);
  m_context->ExecCommands(CDrawContext::COMMANDS_ALL_BINS);
  EXPECT_TRUE(s_log.empty());
}

TEST_F(PostFilterTest, AfterWeaponFiltersArePreparedAndAppliedButNeverUpdated) {
  CPostFilterManager::AddPostFilter(&m_blur, CPostFilterManager::BEFORE_WEAPON);
  CPostFilterManager::AddPostFilter(&m_grain, CPostFilterManager::AFTER_WEAPON);
  // The same filter is added a second time on purpose: duplicates are kept, so it is prepared
  // twice and applied twice.
  CPostFilterManager::AddPostFilter(&m_grain, CPostFilterManager::AFTER_WEAPON);
  // Both lists are filled, but the frame time reaches only the blur, which stands in the list
  // before the weapon.
  m_manager->BeginUpdate(2.0f);
  DrawView();
  EXPECT_EQ(s_log, (std::vector<std::string>{"blur update 2", "blur prepare", "grain prepare", "grain prepare",
                                             "blur apply, views ended 0", "weapon", "grain apply, views ended 0",
                                             "grain apply, views ended 0"}));
}

TEST_F(PostFilterTest, ARestartResetsTheFiltersAndPutsTheManagerBackInTheScene) {
  CPostFilterManager::AddPostFilter(&m_blur, CPostFilterManager::BEFORE_WEAPON);
  CPostFilterManager::AddPostFilter(&m_grain, CPostFilterManager::AFTER_WEAPON);
  // The manager is in the scene in two roles, as a scene node and as a render node. The casts
  // choose which of the two is looked up.
  EXPECT_TRUE(CScene::IsNodeInScene(static_cast<SceneNode&>(*m_manager)));
  EXPECT_TRUE(CScene::IsNodeInScene(static_cast<IRenderNode&>(*m_manager)));
  CScene::Reset();
  EXPECT_FALSE(CScene::IsNodeInScene(static_cast<SceneNode&>(*m_manager)));
  // The scene reset has just dropped the manager, so its own Reset must follow to add both roles
  // again. It resets the filters before the weapon first, and the lists themselves survive.
  CPostFilterManager::Reset();
  EXPECT_EQ(s_log, (std::vector<std::string>{"blur reset", "grain reset"}));
  EXPECT_TRUE(CScene::IsNodeInScene(static_cast<SceneNode&>(*m_manager)));
  EXPECT_TRUE(CScene::IsNodeInScene(static_cast<IRenderNode&>(*m_manager)));
  EXPECT_EQ(m_manager->AsPostFilterManager(), m_manager);
}

TEST(FilterTest, ATexturedQuadIsAStripOfFourCornersInOneColour) {
  // The overrides are empty because only the quad drawing inherited from CFilter is under test.
  class Plain : public CFilter {
    void Apply(CDrawContext&) override {}
    void Prepare(CDrawContext&) override {}
    void Update(float) override {}
    void Reset() override {}
  } filter;
  // The shared vertex buffer is read directly, as the written vertices stay in it after the drawer
  // has dropped its count to 0.
  QelGL::TexturedVertex* buffer = QelGL::DrawTexturedShared::m_vbuffer;
  // Without a texture the drawer drops its vertices at End, after they were written.
  filter.DrawTexturedQuad(10, 20, 30, 40, QelGL::Colour{1, 2, 3, 4}, 0.1f, 0.2f, 0.3f, 0.4f);
  // The arguments are two opposite corners, not a corner and a size: x runs from 10 to 30 and y
  // from 20 to 40. The strip goes top left, top right, bottom left, bottom right, with u and v
  // following x and y.
  const float expected[4][4] = {{10, 20, 0.1f, 0.2f}, {30, 20, 0.3f, 0.2f}, {10, 40, 0.1f, 0.4f}, {30, 40, 0.3f, 0.4f}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(buffer[i].x, expected[i][0]);
    EXPECT_EQ(buffer[i].y, expected[i][1]);
    EXPECT_EQ(buffer[i].z, 0.0f);
    EXPECT_FLOAT_EQ(buffer[i].u, expected[i][2]);
    EXPECT_FLOAT_EQ(buffer[i].v, expected[i][3]);
    // The four components pack with the first in the highest byte, so 1, 2, 3, 4 becomes
    // 0x01020304.
    EXPECT_EQ(buffer[i].colour, 0x01020304u);
  }
  EXPECT_EQ(filter.m_texturedDrawer.GetVertexCount(), 0);
}

}  // namespace
