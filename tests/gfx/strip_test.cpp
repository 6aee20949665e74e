// Strips: types read from "StripType" resources, the level's pool of cross-sections and its
// limits, how a set takes, moves, cuts and ages its cross-sections, and how it draws them as
// runs of quads between cuts, fading with their life.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "corelib/sysprint_host.h"
#include "display/camera.h"
#include "display/drawcontext.h"
#include "display/viewport.h"
#include "gamerecords/level.h"
#include "gamerecords/leveldata.h"
#include "gfx/stripmanager.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/globalmatrices.h"
#include "gfxlib/tar.h"
#include "loading/resourcemanager/defaulttype.h"
#include "platform/gx/gx_host.h"
#include "scene/scene.h"
#include "system/alloc.h"
#include "system/assettable.h"
#include "system/registry.h"
#include "testing/draw_context.h"
#include "testing/gx_frame.h"
#include "testing/picture.h"
#include "testing/resourcestream.h"
#include "writers/gxtexture.h"
#include "writers/resourcestream.h"
#include "writers/shpg.h"

namespace {

using Velmora::ResourceManager;

// Drives the strip manager as a level would: size the pool, define a type by hand or through a
// resource stream, allocate a set, add and age cross-sections, then read the set's links or what
// its draw sent. The sets share one pool. A set holds pool indices linked from oldest to newest,
// and they return to the pool when they expire or the set is cleared or freed. The manager is
// reached through one static pointer, so the fixture brings it up after the registry and asset
// table and shuts it down after freeing the sets.
constexpr uint32_t kStripAssetType = 0x5A5A0501;
constexpr uint32_t kStripTexture = 0xD1;
constexpr uint32_t kStripW = 96, kStripH = 72;
const uint32_t kStripResourceType = ResourceManager::Id("StripType").GetValue();

uint32_t StripField(const char* name) { return tools::RendererFieldId("StripType", name); }

// An 8 x 8 tread: dark bars across the ribbon's length (v), clear at both edges (u 0 and 7).
tools::StreamResource TreadTexture() {
  std::vector<uint8_t> rgba(8 * 8 * 4);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      uint8_t* p = &rgba[size_t(y * 8 + x) * 4];
      // Rows 0, 1, 4 and 5 are dark bars and the other four are lighter, so the pattern repeats
      // twice along the texture.
      const bool bar = (y / 2) % 2 == 0;
      p[0] = p[1] = p[2] = bar ? 20 : 80;
      p[3] = x == 0 || x == 7 ? 0 : 255;
    }
  tools::ShpgImage image;
  image.id = 0x16;  // RGBA8
  image.width = image.height = 8;
  image.pixels = tools::EncodeGXTexture(GX_TF_RGBA8, rgba, 8, 8);
  return {kStripTexture, kStripAssetType, {tools::AssetField(1, tools::WriteShpg({image}))}};
}

tools::StreamResource StripTypeResource(uint32_t resource, uint32_t type, std::vector<tools::StreamField> fields) {
  // ObjectType goes in front of the given fields and carries the id that AllocateStripSet looks
  // for. `resource` only identifies the entry in the stream, and the two may differ.
  fields.insert(fields.begin(), tools::IntField(StripField("ObjectType"), int32_t(type)));
  return {resource, kStripResourceType, std::move(fields)};
}

// Edge A lies at y 0 and edge B at y 1, so a cross-section is told apart by its x alone.
CVector3 StripA(float x) { return CVector3(x, 0.0f, 0.0f); }
CVector3 StripB(float x) { return CVector3(x, 1.0f, 0.0f); }
const CVector3 kStripUp(0.0f, 0.0f, 1.0f);

class StripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CScene::Reset();
    mallocinit();
    ASSERT_TRUE(System::Registry::Manager::InitClass());
    ASSERT_TRUE(System::AssetTable::InitClass());
    Loading::ResourceManager::DefaultType::InitClass();
    ResourceManager::RegisterDefault(*Loading::ResourceManager::DefaultType::GetSingleton());
    Level::InitClass();
    CStripManager::InitClass();
    SetPool(64);
  }
  void TearDown() override {
    // Freed before Shutdown, while there is still a pool to take the cross-sections back.
    for (CStripSet* set : m_sets) Manager().FreeStripSet(set);
    CStripManager::Shutdown();
    Level::ShutdownClass();
    System::AssetTable::Shutdown();
    Loading::ResourceManager::DefaultType::Shutdown();
    CScene::Reset();
    // The call log and the vertex capture are global to the GX host, so they are switched off and
    // emptied for the next test.
    GXHostSetCallLog(false);
    GXHostClearCallLog();
    GXHostSetVertexCapture(false);
    GXHostClearCapturedVertices();
  }
  static CStripManagerPrivate& Manager() { return *CStripManagerPrivate::Get(); }
  // Init takes the pool's size from the level data, so the number has to be stored first.
  // Afterwards the pool's entries are all free.
  static void SetPool(int size) {
    Level::GetLevelData()->m_stripPoolSize = size;
    Manager().Init();
  }
  // A set of a new type without texture; the type's fields as given.
  CStripSetPrivate* MakeSet(int32_t maxStrips, float lifetime = 0.0f) {
    // Ids count up with the number of types, here from 0x700 and in MakeTexturedSet from 0x900, so
    // a new set gets a type of its own.
    const uint32_t id = 0x700 + uint32_t(Manager().GetNumTypes());
    CStripType& type = *Manager().GetType(Manager().AddType());
    type.m_typeId = id;
    type.m_maxStrips = maxStrips;
    // Written straight into the type, so this is in frames and not in seconds.
    type.m_lifetime = lifetime;
    return Keep(Manager().AllocateStripSet(id));
  }
  // Notes the set for TearDown. Null is passed through without being noted, which leaves it to the
  // caller to check.
  CStripSetPrivate* Keep(CStripSet* set) {
    if (set) m_sets.push_back(set);
    return static_cast<CStripSetPrivate*>(set);
  }
  void Free(CStripSet* set) {
    // Comes off the list first, or TearDown would free it a second time.
    std::erase(m_sets, set);
    Manager().FreeStripSet(set);
  }
  // The set's cross-sections, oldest first.
  static std::vector<const Strip*> Entries(const CStripSetPrivate& set) {
    // Starts at the oldest index and follows m_next until kNoStrip. Cut markers are entries like
    // the others and are included.
    std::vector<const Strip*> out;
    for (uint16_t i = set.GetOldest(); i != kNoStrip; i = Manager().GetStrip(i)->m_next)
      out.push_back(Manager().GetStrip(i));
    return out;
  }
  // Edge point A's x of each entry, oldest first; -1 for a cut marker.
  static std::vector<float> Xs(const CStripSetPrivate& set) {
    std::vector<float> xs;
    // The tests add no negative x, so -1 cannot be mistaken for a position.
    for (const Strip* s : Entries(set)) xs.push_back(s->m_cut ? -1.0f : s->m_a[0]);
    return xs;
  }
  static void Add(CStripSet& set, float x) { set.AddStrip(StripA(x), StripB(x), kStripUp, true); }
  static void Age(CStripSet& set, int frames) {
    // One update of 1 stands for one frame, so Age(set, 30) takes 30 off a life.
    for (int i = 0; i < frames; ++i) set.BeginUpdate(1.0f);
  }
  // A textured set loaded through the stream.
  CStripSetPrivate* MakeTexturedSet(int32_t maxStrips, float lifetimeSeconds, float width = 1.0f) {
    // The lifetime goes through the resource reader here and is therefore in seconds, which the
    // reader turns into frames at 59.94 a second.
    const uint32_t id = 0x900 + uint32_t(Manager().GetNumTypes());
    EXPECT_TRUE(tools::ReadWholeStream(tools::WriteResourceStream(
        {TreadTexture(), StripTypeResource(id, id,
                                           {tools::CRCField(StripField("strip"), kStripTexture),
                                            tools::FloatField(StripField("width"), width),
                                            tools::IntField(StripField("maxStrips"), maxStrips),
                                            tools::FloatField(StripField("lifetime"), lifetimeSeconds)})})));
    return Keep(Manager().AllocateStripSet(id));
  }
  // The GXBegin calls of the set's draw.
  static std::vector<std::string> DrawCalls(CStripSetPrivate& set) {
    GXHostSetCallLog(true);
    GXHostClearCallLog();
    tools::TestDrawContext context;
    // Runs the draw directly, without filing a command in a bin first.
    set.ExecuteDraw(context);
    GXHostSetCallLog(false);
    std::vector<std::string> begins;
    for (const std::string& line : GXHostCallLog())
      if (line.rfind("GXBegin(", 0) == 0) begins.push_back(line);
    return begins;
  }
  static std::vector<GXHostVertex> DrawVertices(CStripSetPrivate& set) {
    // Emptied before capturing starts, so the result holds this draw's vertices alone.
    GXHostClearCapturedVertices();
    GXHostSetVertexCapture(true);
    tools::TestDrawContext context;
    set.ExecuteDraw(context);
    GXHostSetVertexCapture(false);
    return GXHostCapturedVertices();
  }

  std::vector<CStripSet*> m_sets;
};

TEST_F(StripTest, ATypeReadsItsFieldsAndWarnsOfWhatItLacks) {
  // The warnings are looked for in the error output, so verbose printing is on just while the
  // stream is read.
  SysPrintMsgSetVerbose(true);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(tools::ReadWholeStream(tools::WriteResourceStream(
      {TreadTexture(),
       StripTypeResource(
           1, 0x51,
           {tools::CRCField(StripField("strip"), kStripTexture), tools::FloatField(StripField("width"), 0.4f),
            tools::FloatField(StripField("height"), 0.1f), tools::IntField(StripField("maxStrips"), -5),
            tools::FloatField(StripField("lifetime"), 2.0f), tools::IntField(0x12345678, 1)}),
       StripTypeResource(2, 0x52, {tools::CRCField(StripField("strip"), 0xBAD)})})));
  const std::string printed = testing::internal::GetCapturedStderr();
  SysPrintMsgSetVerbose(false);
  // 305419896 is 0x12345678 in decimal, the made-up field above. The type is still read.
  EXPECT_NE(printed.find("WARNING: Unknown field in Strip field id is 305419896"), std::string::npos) << printed;
  EXPECT_NE(printed.find("WARNING: Cannot find strip texture!"), std::string::npos) << printed;

  ASSERT_EQ(Manager().GetNumTypes(), 2);
  const CStripType& type = *Manager().GetType(0);
  EXPECT_EQ(type.m_typeId, 0x51u);
  EXPECT_EQ(type.m_width, 0.4f);
  EXPECT_EQ(type.m_height, 0.1f);
  EXPECT_EQ(type.m_maxStrips, -5) << "kept as given";
  // Two seconds become 119.88 frames.
  EXPECT_FLOAT_EQ(type.m_lifetime, 2.0f * 59.94f);
  ASSERT_NE(type.m_pTexture, nullptr);
  EXPECT_EQ(type.m_pTexture->ClampModeU(), GX_CLAMP);
  const CStripType& bare = *Manager().GetType(1);
  EXPECT_EQ(bare.m_pTexture, nullptr);
  // A type that gives no limit gets 64, and one that gives no lifetime gets 0, which means it
  // never expires.
  EXPECT_EQ(bare.m_maxStrips, 64);
  EXPECT_EQ(bare.m_lifetime, 0.0f);

  CStripSetPrivate* set = Keep(Manager().AllocateStripSet(0x51));
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->GetStripWidth(), 0.4f);
  EXPECT_FLOAT_EQ(set->GetLifetime(), 2.0f * 59.94f);
  EXPECT_EQ(set->AsStripSet(), set);
  // Allocating a set also enters it in the scene, once as a scene node and once as a render node.
  EXPECT_TRUE(CScene::IsNodeInScene(static_cast<SceneNode&>(*set)));
  EXPECT_TRUE(CScene::IsNodeInScene(static_cast<IRenderNode&>(*set)));
  EXPECT_EQ(Manager().AllocateStripSet(0x53), nullptr) << "no such type";
}

// A size below 0 acts as 0 without a message. One that is too large is cut to 65535 with a
// message, which leaves indices 0 to 65534 and so fits the 16-bit links.
TEST_F(StripTest, ThePoolIsSizedByTheLevelDataWithin16BitLinks) {
  const struct {
    int levelSize;
    int poolSize;
    bool printed;
  } cases[] = {{5, 5, false}, {0, 0, false}, {-3, 0, false}, {70000, 65535, true}};
  for (const auto& c : cases) {
    SysPrintMsgSetVerbose(true);
    testing::internal::CaptureStderr();
    SetPool(c.levelSize);
    const std::string printed = testing::internal::GetCapturedStderr();
    SysPrintMsgSetVerbose(false);
    EXPECT_EQ(Manager().GetPoolSize(), c.poolSize) << c.levelSize;
    EXPECT_EQ(Manager().GetNumFreeStrips(), c.poolSize) << c.levelSize;
    EXPECT_EQ(printed.find("CStripManager") != std::string::npos, c.printed) << printed;
  }
  // Taken in index order; the last entry links to nothing; a freed one is the next taken.
  SetPool(3);
  EXPECT_EQ(Manager().AllocateStrip(), 0);
  EXPECT_EQ(Manager().AllocateStrip(), 1);
  EXPECT_EQ(Manager().AllocateStrip(), 2);
  EXPECT_EQ(Manager().AllocateStrip(), -1);
  Manager().FreeStrip(1);
  Manager().FreeStrip(7);  // outside the pool: ignored
  EXPECT_EQ(Manager().AllocateStrip(), 1);
  // This would give another index if freeing 7 had put an entry on the free list, since the pool
  // holds three.
  EXPECT_EQ(Manager().AllocateStrip(), -1);
}

// Each case adds cross-sections at x = 1, 2, ... to a new set of the type's limit in a pool of
// the given size.
TEST_F(StripTest, ASetAtItsLimitOrWithThePoolEmptyTakesItsOldestAgain) {
  const struct {
    const char* what;
    int pool;
    // At its limit a set gives up its oldest cross-section for the new one: limit 3 and four adds
    // leave 2, 3 and 4. An empty pool has the same effect, and if the set holds nothing to reuse,
    // the add is dropped.
    int32_t maxStrips;
    int adds;
    std::vector<float> held;
  } cases[] = {
      {"limit 3", 64, 3, 4, {2, 3, 4}},
      {"limit 0 acts as 1", 64, 0, 2, {2}},
      {"negative limit acts as 1", 64, -4, 3, {3}},
      {"pool of 2", 2, 64, 3, {2, 3}},
      {"no pool", 0, 64, 2, {}},
  };
  for (const auto& c : cases) {
    SetPool(c.pool);
    CStripSetPrivate* set = MakeSet(c.maxStrips);
    ASSERT_NE(set, nullptr);
    for (int i = 1; i <= c.adds; ++i) Add(*set, float(i));
    EXPECT_EQ(Xs(*set), c.held) << c.what;
    EXPECT_EQ(set->GetNumStrips(), int(c.held.size())) << c.what;
    EXPECT_EQ(Manager().GetNumFreeStrips(), c.pool - int(c.held.size())) << c.what << ": the oldest was reused";
    // Freed inside the loop because the next case builds a new pool, to which these indices would
    // not belong.
    Free(set);
    EXPECT_EQ(Manager().GetNumFreeStrips(), c.pool) << c.what << ": all given back";
  }
}

TEST_F(StripTest, MovingAndCuttingFollowTheNewestCrossSection) {
  CStripSetPrivate* set = MakeSet(64, 60.0f);
  set->CutStrip();
  EXPECT_EQ(set->GetNumStrips(), 0) << "nothing to cut";
  set->MoveLastStrip(StripA(5), StripB(5), kStripUp, true);
  EXPECT_EQ(Xs(*set), (std::vector<float>{5})) << "an empty set takes a move as an add";
  Age(*set, 10);
  set->MoveLastStrip(StripA(6), StripB(6), kStripUp, true);
  EXPECT_EQ(Xs(*set), (std::vector<float>{6}));
  EXPECT_EQ(Entries(*set).back()->m_life, 50.0f) << "a move keeps the life left";
  EXPECT_EQ(Entries(*set).back()->m_b[1], 1.0f);

  set->CutStrip();
  set->CutStrip();
  EXPECT_EQ(Xs(*set), (std::vector<float>{6, -1})) << "one marker for two cuts";
  // The marker starts with a full life of its own, 60, while the cross-section before it has 50
  // left.
  EXPECT_EQ(Entries(*set).back()->m_life, 60.0f);
  set->MoveLastStrip(StripA(7), StripB(7), kStripUp, true);
  EXPECT_EQ(Xs(*set), (std::vector<float>{6, -1})) << "a move after a cut changes nothing";
  Add(*set, 8);
  EXPECT_EQ(Xs(*set), (std::vector<float>{6, -1, 8}));
  set->ClearStrips();
  EXPECT_EQ(set->GetNumStrips(), 0);
  // The marker had taken a pool entry too, and it comes back with the others.
  EXPECT_EQ(Manager().GetNumFreeStrips(), 64);
}

TEST_F(StripTest, CrossSectionsExpireAfterTheirLifetime) {
  CStripSetPrivate* set = MakeSet(64, 60.0f);
  CStripSetPrivate* timeless = MakeSet(64, 0.0f);
  Add(*set, 1);
  Add(*timeless, 1);
  Age(*set, 30);
  Add(*set, 2);
  // After 30 frames the first has 30 left and the second 60. These 29 bring them to 1 and 31, and
  // the next frame ends the first and leaves the second 30.
  Age(*set, 29);
  EXPECT_EQ(Xs(*set), (std::vector<float>{1, 2}));
  EXPECT_EQ(Entries(*set).front()->m_life, 1.0f);
  Age(*set, 1);
  EXPECT_EQ(Xs(*set), (std::vector<float>{2})) << "gone at the update that ends its life";
  Age(*set, 30);
  EXPECT_EQ(set->GetNumStrips(), 0);
  EXPECT_EQ(Manager().GetNumFreeStrips(), 63) << "only the timeless entry is out";
  Age(*timeless, 10000);
  EXPECT_EQ(timeless->GetNumStrips(), 1);
}

TEST_F(StripTest, EachVertexTakesItsAlphaFromItsCrossSectionsLife) {
  // 60 / 59.94 seconds comes out of the reader as 60 frames, which keeps the fractions below
  // simple.
  CStripSetPrivate* set = MakeTexturedSet(64, 60.0f / 59.94f);
  ASSERT_NE(set, nullptr);
  Add(*set, 1);
  Age(*set, 30);
  Add(*set, 2);
  Age(*set, 15);
  const std::vector<GXHostVertex> v = DrawVertices(*set);
  ASSERT_EQ(v.size(), 4u);
  // Older: 15 of 60 frames left; newer: 45.
  const uint8_t alphas[4] = {32, 32, 96, 96};
  // The older cross-section is sent first, with v 1, and the newer one has v 0. Within each, edge
  // A comes before B and has u 1.
  const float us[4] = {1, 0, 1, 0}, vs[4] = {1, 1, 0, 0}, xs[4] = {1, 1, 2, 2}, ys[4] = {0, 1, 0, 1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v[size_t(i)].prim, u32(GX_TRIANGLESTRIP));
    EXPECT_EQ(v[size_t(i)].clr0[0], 128) << i;
    // Alpha is the share of life left times 128: 15 / 60 gives 32 and 45 / 60 gives 96. The
    // tolerance of 1 allows for rounding.
    EXPECT_NEAR(v[size_t(i)].clr0[3], alphas[i], 1) << i;
    EXPECT_EQ(v[size_t(i)].tex0[0], us[i]) << i;
    EXPECT_EQ(v[size_t(i)].tex0[1], vs[i]) << i;
    EXPECT_NEAR(v[size_t(i)].pos[0], xs[i], 1e-4f) << i;
    EXPECT_NEAR(v[size_t(i)].pos[1], ys[i], 1e-4f) << i;
  }

  // A type that never expires has no fraction to show: its vertices are half opaque.
  CStripSetPrivate* timeless = MakeTexturedSet(64, 0.0f);
  Add(*timeless, 1);
  Add(*timeless, 2);
  for (const GXHostVertex& vertex : DrawVertices(*timeless)) EXPECT_EQ(vertex.clr0[3], 128);
}

TEST_F(StripTest, RunsEndAtCutsAndAfterSixteenQuads) {
  CStripSetPrivate* set = MakeTexturedSet(64, 0.0f);
  ASSERT_NE(set, nullptr);
  Add(*set, 1);
  EXPECT_TRUE(DrawCalls(*set).empty()) << "one cross-section draws nothing";

  // Older, cut, newer1, newer2: only newer1 to newer2.
  set->CutStrip();
  Add(*set, 3);
  Add(*set, 4);
  // 0x98 is a triangle strip and the last argument its vertex count, four for one quad. The lone
  // cross-section before the cut has no partner and starts no run.
  EXPECT_EQ(DrawCalls(*set), (std::vector<std::string>{"GXBegin(0x98, 1, 4)"}));
  const std::vector<GXHostVertex> v = DrawVertices(*set);
  ASSERT_EQ(v.size(), 4u);
  EXPECT_NEAR(v[0].pos[0], 3.0f, 1e-4f);
  EXPECT_NEAR(v[3].pos[0], 4.0f, 1e-4f);

  set->ClearStrips();
  for (int i = 0; i <= 20; ++i) Add(*set, float(i));
  // 21 cross-sections make 20 quads of four vertices each: 16 quads in a first run of 64 vertices
  // and 4 in a second of 16.
  EXPECT_EQ(DrawCalls(*set), (std::vector<std::string>{"GXBegin(0x98, 1, 64)", "GXBegin(0x98, 1, 16)"}));

  // Without a texture nothing is drawn.
  CStripSetPrivate* bare = MakeSet(64);
  Add(*bare, 1);
  Add(*bare, 2);
  EXPECT_TRUE(DrawCalls(*bare).empty());
}

TEST_F(StripTest, EachViewFilesOneCommandInTheStripBin) {
  CStripSetPrivate* set = MakeSet(64);
  tools::TestDrawContext context;
  context.InitCommands(CDrawContext::COMMANDS_ALL_BINS);
  // Draw only files the command. It does so even for this set, which is empty and has no texture,
  // as such checks are left to ExecuteDraw.
  set->Draw(context);
  EXPECT_EQ(context.GetNumCommands(RENDERBIN_STRIPS), 1);
}

TEST_F(StripTest, SetsOutAtTheLevelsEndKeepNothing) {
  CStripSetPrivate* set = MakeSet(64, 60.0f);
  Add(*set, 1);
  Add(*set, 2);
  EXPECT_EQ(Manager().GetNumInUse(), 1);
  Manager().FreeStripSet(nullptr);
  // Built on the stack and unknown to the manager, so FreeStripSet must neither release it nor
  // lower the count in use.
  CStripSetPrivate stranger(0, CStripType{});
  Manager().FreeStripSet(&stranger);  // not one of the manager's: left alone
  EXPECT_EQ(Manager().GetNumInUse(), 1);

  // Shut down while a set is still out: the set object stays usable, but has lost its
  // cross-sections and its type, and reads as width 0.
  CStripManager::Shutdown();
  EXPECT_EQ(Manager().GetNumTypes(), 0);
  EXPECT_EQ(Manager().GetPoolSize(), 0);
  EXPECT_EQ(set->GetNumStrips(), 0);
  EXPECT_EQ(set->GetType(), nullptr);
  EXPECT_EQ(set->GetStripWidth(), 0.0f);
  Add(*set, 3);
  Age(*set, 100);
  EXPECT_EQ(set->GetNumStrips(), 0) << "no pool, nothing taken";

  // The next level's pool is not touched by the set's old indices.
  SetPool(8);
  Free(set);
  // The set had held two indices of the old pool. Giving them back now would put entries on the
  // new free list twice, so the count must stay at 8.
  EXPECT_EQ(Manager().GetNumFreeStrips(), 8);
  EXPECT_EQ(Manager().GetNumInUse(), 0);
}

// A tyre mark curving over sand, with a gap where the wheel left the ground, fading from the
// newest end (right) to the oldest (left). World x-y onto the frame: 8 pixels a unit.
TEST_F(StripTest, ACurvedTyreMarkWithACutPicture) {
  CStripSetPrivate* set = MakeTexturedSet(64, 1.0f, 0.8f);
  ASSERT_NE(set, nullptr);
  // The mapping below turns y over and with it the winding of the quads, so they are drawn
  // whichever way they face.
  set->GetDrawer().GetState().SetCullEnable(false);
  // The last type is the one MakeTexturedSet has just added. Point sampling keeps the texels of
  // the tread sharp.
  Manager().GetType(Manager().GetNumTypes() - 1)->m_pTexture->SetFilterMode(QelGL::FM_POINT);
  const float half = set->GetStripWidth() * 0.5f;
  for (int i = 0; i <= 24; ++i) {
    const float t = float(i) / 24.0f;
    // Runs from 2.6 down to 0.55 radians, which takes x from about -5.1 to 5.1, left to right.
    const float angle = 2.6f - 2.05f * t;  // sweeping round a centre below the middle
    const CVector3 centre(0.0f, -3.0f, 0.0f);
    const float radius = 6.0f;
    const CVector3 across(std::cos(angle), std::sin(angle), 0.0f);
    const CVector3 a(centre.x + across.x * (radius - half), centre.y + across.y * (radius - half), 0.0f);
    const CVector3 b(centre.x + across.x * (radius + half), centre.y + across.y * (radius + half), 0.0f);
    // Step 12 leaves a marker instead of a cross-section and step 13 adds nothing. The mark is
    // steps 0 to 11 and 14 to 24, and the marker keeps 11 from being joined to 14.
    if (i == 12) set->CutStrip();
    if (i != 12 && i != 13) set->AddStrip(a, b, kStripUp, true);
    // Ageing two frames a step gives the fade along the mark. The first cross-section has aged 50
    // of its 59.94 frames by the end, so none has expired.
    set->BeginUpdate(2.0f);
  }

  tools::gxframe::ResetFrame({196, 170, 120, 255}, kStripW, kStripH);
  float savedViewProjection[4][4];
  std::memcpy(savedViewProjection, QelGLInternal::gGlobalViewProjectionMatrix, sizeof savedViewProjection);
  // The last row holds the offset: x becomes 8x + 48 and y becomes 36 - 8y, which puts the world's
  // origin in the middle of the 96 x 72 frame with y pointing up.
  const float worldToFrame[4][4] = {{8, 0, 0, 0}, {0, -8, 0, 0}, {0, 0, 0, 0}, {48, 36, -0.5f, 1}};
  std::memcpy(QelGLInternal::gGlobalViewProjectionMatrix, worldToFrame, sizeof worldToFrame);
  // Cleared so that state set up before the matrix was replaced is not taken as still current.
  QelGL::GeoPrimStateExtension::gStateInitialized = false;

  CCamera camera;
  CViewport viewport(0, 0, float(kStripW), float(kStripH), 0);
  tools::TestDrawContext context(camera, viewport);
  context.InitCommands(CDrawContext::COMMANDS_ALL_BINS);
  // Goes the whole way this time, filing the command in its bin and then executing the bins, with
  // a camera and viewport of its own.
  set->Draw(context);
  context.ExecCommands(CDrawContext::COMMANDS_ALL_BINS);
  tools::ExpectGolden("strip_tyre_mark", tools::gxframe::FramePicture());

  // The matrix is global, and a later test would otherwise project with this one.
  std::memcpy(QelGLInternal::gGlobalViewProjectionMatrix, savedViewProjection, sizeof savedViewProjection);
  tools::gxframe::ResetFrame({0, 0, 0, 255});
}

}  // namespace
