// The streamed world over a small written level: the streaming description, base and detail
// cells acquired in order as the player moves, releases two frames after a cell was last drawn,
// loads cancelled midway, and loans of the detail-cell memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "compartment/compartment.h"
#include "compartment/worldobject.h"
#include "compartment/worldrendernode.h"
#include "corelib/crc32.h"
#include "display/camera.h"
#include "display/drawcontext.h"
#include "display/projector.h"
#include "game_logic/startup.h"
#include "gamerecords/level.h"
#include "gamerecords/leveldata.h"
#include "gfx/decalmanager.h"
#include "gfxlib/device.h"
#include "gfxlib/materials/materials.h"
#include "gfxlib/rendercontext.h"
#include "loading/rezdevice.h"
#include "loading/streammanager.h"
#include "loading/xml/gameparser.h"
#include "mkdisc/worldmodels.h"
#include "physics/surfacetype.h"
#include "platform/os/persistent.h"
#include "scene/bullet.h"
#include "scene/rendernodefactory.h"
#include "scene/scene.h"
#include "system/alloc.h"
#include "testing/draw_context.h"
#include "tests/gfxlib_materials/worldfixture.h"
#include "tools/testing/records/sound.h"
#include "volume/collision.h"
#include "weapons/explosion.h"
#include "writers/compartment.h"
#include "writers/rezarchive.h"
#include "writers/rtcfile.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::string CellName(int x, int y, const char* ext) {
  return "cell_" + std::to_string(x) + "_" + std::to_string(y) + ext;
}

// A level of numX x numY cells of 10 units from the origin, each with a small image and render
// archive; the base has an image, a render archive and a floor as collision data.
Bytes WriteLevel(int numX, int numY, const std::string& xmlOverride = "") {
  tools::CompStreamDataDesc s;
  s.baseCpt = "base.cpt";
  s.baseRtc = "base.rtc";
  s.viewFadeStart = 40;
  s.viewFadeEnd = 50;
  s.cellSize = 10;
  s.numX = numX;
  s.numY = numY;
  s.maxX = 10.0f * float(numX);
  s.maxY = 10.0f * float(numY);
  tools::RezGroupDesc group;
  const Bytes image = tools::WriteCompartmentImage({});
  for (int y = 0; y < numY; ++y) {
    for (int x = 0; x < numX; ++x) {
      s.cells.push_back({CellName(x, y, ".cpt"), CellName(x, y, ".rtc")});
      group.entries.push_back({CellName(x, y, ".cpt"), image});
      group.entries.push_back({CellName(x, y, ".rtc"), tools::WriteRtcArchive({{0, Bytes(200, uint8_t(x + y))}})});
    }
  }
  tools::CdbDesc floor;
  floor.vertices = {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}};
  floor.triangles = {{{0, 1, 2}, 3}};
  group.entries.push_back({"base.cpt", image});
  group.entries.push_back({"base.rtc", tools::WriteRtcArchive({{0, Bytes(100, 1)}})});
  group.entries.push_back({"data\\1_2_C_C0.cdb", tools::WriteCollisionData(floor)});
  group.entries.push_back(
      {"comp_stream_data.xml", Text(xmlOverride.empty() ? tools::WriteCompStreamDataXml(s) : xmlOverride)});
  return tools::WriteRezArchive({group});
}

uint32_t Crc(const std::string& s) { return Qel::CRC32::CalcIString(s.c_str()); }

class World : public ::testing::Test {
 protected:
  void Make(int numX, int numY, const std::string& xml = "") { MakeFrom(WriteLevel(numX, numY, xml)); }
  void MakeFrom(Bytes level) {
    // The stream manager keeps its last device until the next is set: devices live on.
    static std::vector<std::unique_ptr<Bytes>> s_images;
    static std::vector<std::unique_ptr<MemoryRezDevice>> s_devices;
    s_images.push_back(std::make_unique<Bytes>(std::move(level)));
    s_devices.push_back(std::make_unique<MemoryRezDevice>(*s_images.back()));
    m_device = s_devices.back().get();
    StreamManager::SetDevice(*m_device);
    InstallXmlGameCallbacks();  // the streaming description reaches its handler as in the game
    // The settings (wide screen, multiplayer) live in the persistent block.
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    m_world = std::make_unique<CWorldObject>("data\\1_2", 1, 2);
    m_avatar = new SceneNode;
    CScene::AddAvatar(m_avatar);
    // At the reference field of view (70 degrees) the streaming centre is the player.
    m_camera = new CCamera;
    m_camera->SetPerspective(kReferenceFov / 2, kReferenceFov / 2);
    CScene::AddCamera(m_camera);
    Place(5, 5, 0, 1);
  }
  void TearDown() override {
    m_world.reset();
    CScene::Shutdown();
    StreamManager::Shutdown();
    OSHostUnmapPersistent();
  }
  // Puts the player and the camera at (x, y) looking along (fx, fy).
  void Place(float x, float y, float fx, float fy) {
    CMatrix m;
    m.GetSlot(0);
    m.SetRight(CVector3(fy, -fx, 0));
    m.SetFront(CVector3(fx, fy, 0));
    m.SetPos(CVector3(x, y, 0));
    m_avatar->m_TMLocalToWorld = m;
    m_camera->SetTMLocalToWorld(m);
  }
  // One frame: the world's step, the disc serving the read in flight, the drawing of every
  // drawable compartment (as its render node stamps it), the next frame number.
  void Frame(bool serveDisc = true) {
    m_world->BeginUpdate(1.0f);
    if (serveDisc) m_device->Service();
    const uint32_t now = QelGL::RenderContext::gCurrentFrameNumber;
    if (CCompartment* base = m_world->GetBaseCompartment(); base && base->IsDrawEnabled()) base->SetLastDrawnFrame(now);
    for (const DetailComp& d : m_world->GetAcquiredDetails())
      if (d.m_pCompartment->IsDrawEnabled()) d.m_pCompartment->SetLastDrawnFrame(now);
    QelGL::RenderContext::gCurrentFrameNumber = now + 1;
  }
  void RunUntilLoaded(int limit = 400) {
    for (int i = 0; i < limit && m_world->GetNumPendingAcquireRequests() > 0; ++i) Frame();
    ASSERT_EQ(m_world->GetNumPendingAcquireRequests(), 0);
  }
  std::vector<DetailCell> Acquired() const {
    std::vector<DetailCell> cells;
    for (const DetailComp& d : m_world->GetAcquiredDetails()) cells.push_back(d.m_cell);
    return cells;
  }
  bool Has(int x, int y) const {
    const auto cells = Acquired();
    return std::find(cells.begin(), cells.end(), DetailCell{x, y}) != cells.end();
  }
  // Slots and compartments account for exactly the acquired cells.
  void ExpectNoLeak() const {
    const int acquired = int(m_world->GetAcquiredDetails().size());
    EXPECT_EQ(m_world->GetCompartmentsInUse(), acquired);
    EXPECT_EQ(m_world->GetFreeSlotCount(), CWorldObject::kMaxDetails - acquired);
  }

  static constexpr float kReferenceFov = 1.2217305f;
  MemoryRezDevice* m_device = nullptr;
  std::unique_ptr<CWorldObject> m_world;
  SceneNode* m_avatar = nullptr;
  CCamera* m_camera = nullptr;
};

TEST_F(World, ReadsTheStreamingDescriptionAndMakesTheSlotPool) {
  Make(3, 2);
  const CompStreamData& s = m_world->GetStreamData();
  EXPECT_EQ(s.m_baseVisualId, Crc("base.cpt"));
  EXPECT_EQ(s.m_baseRenderId, Crc("base.rtc"));
  EXPECT_EQ(s.m_baseCollisionId, Crc("data\\1_2_C_C0.cdb"));
  EXPECT_FLOAT_EQ(s.m_viewFadeEnd, 50.0f);
  EXPECT_EQ(s.m_numX, 3);
  EXPECT_EQ(s.VisualId(2, 1), Crc("cell_2_1.cpt"));
  EXPECT_EQ(s.RenderId(0, 1), Crc("cell_0_1.rtc"));
  EXPECT_EQ(s.VisualId(3, 0), 0u);
  EXPECT_TRUE(m_world->HasDetail());
  EXPECT_EQ(m_world->GetSlotSize(), 144128u);
  EXPECT_EQ(m_world->GetFreeSlotCount(), 25);
  EXPECT_FLOAT_EQ(m_world->GetProgressValue(), 100.0f);
}

TEST_F(World, CellListsLongerOrShorterThanTheirCountAreBounded) {
  // Count 2 but six cells listed, on a 3 x 2 grid: the extra cells are dropped and the cells
  // beyond the listed ones are empty.
  tools::CompStreamDataDesc s;
  s.baseCpt = "base.cpt";
  s.cellSize = 10;
  s.numX = 3;
  s.numY = 2;
  s.count = 2;
  for (int i = 0; i < 6; ++i) s.cells.push_back({CellName(i % 3, i / 3, ".cpt"), CellName(i % 3, i / 3, ".rtc")});
  Make(3, 2, tools::WriteCompStreamDataXml(s));
  const CompStreamData& d = m_world->GetStreamData();
  EXPECT_EQ(d.m_cellVisualIds.size(), 2u);
  EXPECT_EQ(d.VisualId(1, 0), Crc("cell_1_0.cpt"));
  EXPECT_EQ(d.VisualId(2, 0), 0u);
  EXPECT_EQ(d.VisualId(2, 1), 0u);
  const auto cells = m_world->_ComputeSetOfDetailCellsToAcquire(CVector3(15, 5, 0), 2 | 4 | 8);
  EXPECT_EQ(cells, (std::vector<DetailCell>{{1, 0}, {0, 0}}));
}

TEST_F(World, CellSelectionTruncatesTowardZeroAndListsCentreThenRings) {
  Make(5, 5);
  struct Case {
    float x, y;
    unsigned flags;
    std::vector<DetailCell> cells;
  };
  const Case kCases[] = {
      {25, 25, 2, {{2, 2}}},
      {25, 25, 4, {{2, 2}, {1, 1}, {2, 1}, {3, 1}, {3, 2}, {3, 3}, {2, 3}, {1, 3}, {1, 2}}},
      {-5, -5, 2, {{0, 0}}},  // within a cell below the origin
      {-15, 5, 2, {}},
      {5, 5, 4, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
      {49, 49, 8, {{4, 4}, {2, 2}, {3, 2}, {4, 2}, {2, 4}, {2, 3}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " flags " << c.flags);
    EXPECT_EQ(m_world->_ComputeSetOfDetailCellsToAcquire(CVector3(c.x, c.y, 0), c.flags), c.cells);
  }
  EXPECT_EQ(m_world->_ComputeSetOfDetailCellsToAcquire(CVector3(25, 25, 0), 14).size(), 25u);
}

TEST_F(World, BaseThenDetailCellsAreAcquiredInOrderAndTheRestByAngle) {
  Make(5, 5);
  Place(25, 25, 0, 1);  // cell (2, 2), looking along +Y
  m_world->AcquireCompartmentsAsync(7, CVector3(25, 25, 0));
  EXPECT_EQ(m_world->GetNumPendingAcquireRequests(), 10);
  EXPECT_FLOAT_EQ(m_world->GetProgressValue(), 100.0f / 11.0f);
  RunUntilLoaded();
  ASSERT_NE(m_world->GetBaseCompartment(), nullptr);
  EXPECT_NE(m_world->GetBaseCompartment()->GetBody(), nullptr);
  EXPECT_TRUE(m_world->GetBaseCompartment()->IsDrawEnabled());
  const std::vector<DetailCell> first = {{2, 2}, {1, 1}, {2, 1}, {3, 1}, {3, 2}, {3, 3}, {2, 3}, {1, 3}, {1, 2}};
  ASSERT_EQ(Acquired(), first);
  const CCompartment* centre = m_world->GetAcquiredDetails()[0].m_pCompartment;
  EXPECT_EQ(centre->GetId(), 2 + 2 * 5 + 1);
  EXPECT_FLOAT_EQ(centre->GetFadeEnd(), 50.0f);
  EXPECT_NE(centre->GetImage(), nullptr);

  // From now on the whole 5 x 5 ring is wanted; cells ahead of the camera come first.
  Frame();
  RunUntilLoaded();
  const auto all = Acquired();
  ASSERT_EQ(all.size(), 25u);
  auto angle = [](const DetailCell& c) {
    const float dx = float(c.x) * 10 + 5 - 25, dy = float(c.y) * 10 + 5 - 25;
    return std::acos(std::clamp(dy / std::sqrt(dx * dx + dy * dy), -1.0f, 1.0f));
  };
  for (size_t i = first.size() + 1; i < all.size(); ++i) EXPECT_LE(angle(all[i - 1]), angle(all[i]) + 1e-5f) << i;
  EXPECT_EQ(all[first.size()], (DetailCell{2, 4}));  // straight ahead
  ExpectNoLeak();
}

TEST_F(World, TheCameraLooksAheadFurtherTheNarrowerItsView) {
  Make(9, 1);
  // Up to two cells ahead: (1 - fov / 70 degrees) x 3 cells, not below 0; twice 43.03 degrees
  // is the reference in wide screen.
  const struct {
    float fov;
    bool wide;
    float ahead;
  } kCases[] = {
      {kReferenceFov, false, 0.0f},
      {kReferenceFov * 0.8f, false, 6.0f},
      {kReferenceFov * 0.5f, false, 15.0f},
      {0.1f, false, 20.0f},
      {2.0f, false, 0.0f},
      {1.5021542f * 0.9f, true, 3.0f},
  };
  for (const auto& c : kCases) {
    const CVector3 centre = m_world->_LookAheadCentre(CVector3(5, 5, 0), CVector3(1, 0, 0), c.fov, c.wide);
    EXPECT_NEAR(centre.x, 5.0f + c.ahead, 1e-3f) << c.fov;
    EXPECT_FLOAT_EQ(centre.y, 5.0f);
  }

  // Zoomed in to half the reference view while looking along +X from cell 0, the streaming
  // centre is cell 2, a cell and a half ahead: cells 3 and 4 come in, cell 2 first.
  Place(5, 5, 1, 0);
  m_camera->SetPerspective(kReferenceFov / 4, kReferenceFov / 4);
  m_world->AcquireCompartmentsAsync(1, CVector3(5, 5, 0));
  RunUntilLoaded();
  Frame();
  EXPECT_EQ(m_world->GetAcquireQueue().size(), 5u);
  RunUntilLoaded();
  EXPECT_EQ(Acquired(), (std::vector<DetailCell>{{2, 0}, {3, 0}, {1, 0}, {4, 0}, {0, 0}}));

  // Turned around, the centre falls behind the grid's start: only cells 0 and 1 stay wanted.
  Place(5, 5, -1, 0);
  Frame(false);
  EXPECT_EQ(m_world->GetReleaseQueue().size(), 3u);
}

TEST_F(World, CellsLeftBehindAreReleasedTwoFramesAfterTheirLastDraw) {
  Make(9, 1);
  Place(5, 5, 1, 0);
  m_world->AcquireCompartmentsAsync(1 | 2 | 4, CVector3(5, 5, 0));
  RunUntilLoaded();
  Frame();
  RunUntilLoaded();
  EXPECT_EQ(Acquired().size(), 3u);  // columns 0..2

  Place(65, 5, 1, 0);  // column 6: columns 4..8 are wanted
  Frame(false);
  for (int x = 0; x <= 2; ++x) {
    ASSERT_TRUE(Has(x, 0));
    EXPECT_FALSE(m_world->GetAcquiredDetails()[size_t(x)].m_pCompartment->IsDrawEnabled());
  }
  EXPECT_EQ(m_world->GetReleaseQueue().size(), 3u);
  const uint32_t lastDrawn = m_world->GetAcquiredDetails()[0].m_pCompartment->GetLastDrawnFrame();
  while (QelGL::RenderContext::gCurrentFrameNumber < lastDrawn + 2) {
    Frame(false);
    EXPECT_TRUE(Has(0, 0));
  }
  Frame(false);  // the step of frame lastDrawn + 2
  EXPECT_FALSE(Has(0, 0));
  EXPECT_FALSE(Has(2, 0));
  RunUntilLoaded();
  EXPECT_EQ(Acquired().size(), 5u);
  ExpectNoLeak();

  // A cell that comes back before its release ran stays loaded and is drawn again.
  Place(45, 5, 1, 0);  // column 4: column 7 and 8 leave, 2 and 3 come
  Frame(false);
  ASSERT_TRUE(Has(8, 0));
  Place(65, 5, 1, 0);
  Frame(false);
  EXPECT_TRUE(m_world->GetReleaseQueue().empty() ||
              std::none_of(m_world->GetReleaseQueue().begin(), m_world->GetReleaseQueue().end(),
                           [](const ReleaseRequest& r) { return r.m_pCompartment->GetCellX() >= 7; }));
  for (const DetailComp& d : m_world->GetAcquiredDetails())
    if (d.m_cell.x >= 7) {
      EXPECT_TRUE(d.m_pCompartment->IsDrawEnabled());
    }
}

TEST_F(World, LoadsCancelledMidwayLeaveNothingBehind) {
  Make(9, 1);
  Place(5, 5, 1, 0);
  m_world->AcquireCompartmentsAsync(1, CVector3(5, 5, 0));
  RunUntilLoaded();
  // Columns 0..2 queued by the first step; the head's visual read is left outstanding.
  Frame(false);
  ASSERT_FALSE(m_world->GetAcquireQueue().empty());
  EXPECT_EQ(m_world->GetAcquireQueue().front().m_loadState, 2);
  EXPECT_EQ(m_world->GetFreeSlotCount(), 24);
  // Moving far away cancels the started load and drops the unstarted ones.
  Place(85, 5, 1, 0);
  for (int i = 0; i < 400 && m_world->GetAcquiredDetails().size() < 3; ++i) Frame();
  EXPECT_TRUE(Has(8, 0) && Has(7, 0) && Has(6, 0));
  EXPECT_FALSE(Has(0, 0));
  RunUntilLoaded();
  ExpectNoLeak();

  // The render read outstanding while the queue is cleared synchronously.
  Place(5, 5, 1, 0);
  for (int i = 0; i < 40 && !(m_world->GetAcquireQueue().size() && m_world->GetAcquireQueue().front().m_loadState == 4);
       ++i)
    Frame(m_world->GetAcquireQueue().empty() || m_world->GetAcquireQueue().front().m_loadState != 3);
  ASSERT_FALSE(m_world->GetAcquireQueue().empty());
  ASSERT_EQ(m_world->GetAcquireQueue().front().m_loadState, 4);
  m_world->ReleaseCompartmentsSync(3);
  EXPECT_EQ(m_world->GetNumPendingAcquireRequests(), 0);
  for (int i = 0; i < 4; ++i) m_world->_UpdateReleaseRequestService(), ++QelGL::RenderContext::gCurrentFrameNumber;
  EXPECT_EQ(m_world->GetBaseCompartment(), nullptr);
  EXPECT_TRUE(m_world->GetAcquiredDetails().empty());
  ExpectNoLeak();
}

TEST_F(World, TheDetailMemoryIsLentAndGivenBack) {
  Make(5, 5);
  Place(25, 25, 0, 1);
  m_world->AcquireCompartmentsAsync(7, CVector3(25, 25, 0));
  RunUntilLoaded();
  ASSERT_EQ(Acquired().size(), 9u);

  // More than the 25 slots hold is refused.
  BorrowMemToken tooLarge = m_world->BorrowMemory(CWorldObject::BORROW_SUSPEND_DETAIL, int(25 * 144128 + 1));
  EXPECT_FALSE(tooLarge.FinalizeMemoryAcquire());
  EXPECT_EQ(tooLarge.GetBorrowedMem(), nullptr);
  EXPECT_EQ(m_world->GetBorrowFlags(), 0u);

  BorrowMemToken token = m_world->BorrowMemory(CWorldObject::BORROW_SUSPEND_DETAIL, 3600000);
  int polls = 0;
  while (!token.FinalizeMemoryAcquire()) {
    ASSERT_LT(++polls, 20);
    Frame();
  }
  EXPECT_GT(polls, 0);  // the cells had to leave first
  EXPECT_TRUE(Acquired().empty());
  EXPECT_EQ(m_world->GetFreeSlotCount(), 0);
  uint8_t* lent = token.GetBorrowedMem();
  ASSERT_NE(lent, nullptr);
  std::fill(lent, lent + 3600000, uint8_t(0xA5));
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_TRUE(Acquired().empty());  // nothing is acquired while the loan lasts
  EXPECT_EQ(m_world->GetNumPendingAcquireRequests(), 0);

  m_world->ReturnBorrowedMemory();
  EXPECT_EQ(token.GetBorrowedMem(), nullptr);
  EXPECT_EQ(m_world->GetFreeSlotCount(), 25);
  RunUntilLoaded();
  Frame();
  RunUntilLoaded();
  EXPECT_EQ(Acquired().size(), 25u);
  ExpectNoLeak();
}

// The loading screens borrow before the level asks for its first cells: that load brings the
// base alone, and the cells come once the memory is back, from the scene's own steps.
TEST_F(World, ALoanOverTheFirstLoadEndsWithTheCellsStreamedInByTheScene) {
  Make(5, 5);
  Place(25, 25, 0, 1);
  BorrowMemToken token = m_world->BorrowMemory(CWorldObject::BORROW_SUSPEND_DETAIL, 3 * int(m_world->GetSlotSize()));
  ASSERT_TRUE(token.FinalizeMemoryAcquire());
  m_world->AcquireCompartmentsAsync(7, CVector3(25, 25, 0));
  RunUntilLoaded();
  EXPECT_NE(m_world->GetBaseCompartment(), nullptr);
  EXPECT_TRUE(Acquired().empty());
  m_world->ReturnBorrowedMemory();

  CScene::SetWorld(m_world.get());
  EXPECT_TRUE(CScene::IsNodeInScene(*m_world));
  for (int i = 0; i < 400 && Acquired().size() < 25; ++i) {
    CScene::Update(1.0f);
    m_device->Service();
  }
  EXPECT_EQ(Acquired().size(), 25u);
  ExpectNoLeak();
  // A world deleted while the scene holds it leaves nothing behind in the tree.
  m_world.reset();
  EXPECT_EQ(CScene::GetWorld(), nullptr);
  EXPECT_EQ(CScene::GetRoot()->GetFirstChild(), m_avatar);
}

TEST_F(World, AWorldWithoutDetailLendsAHeapBlockAtOnce) {
  tools::CompStreamDataDesc s;
  s.baseCpt = "base.cpt";
  s.baseRtc = "base.rtc";
  Make(1, 1, tools::WriteCompStreamDataXml(s));
  EXPECT_FALSE(m_world->HasDetail());
  EXPECT_EQ(m_world->GetFreeSlotCount(), 0);
  m_world->AcquireCompartmentsAsync(7, CVector3(5, 5, 0));
  EXPECT_EQ(m_world->GetNumPendingAcquireRequests(), 1);
  RunUntilLoaded();
  EXPECT_NE(m_world->GetBaseCompartment(), nullptr);

  BorrowMemToken token = m_world->BorrowMemory(CWorldObject::BORROW_SUSPEND_DETAIL, 1000);
  EXPECT_TRUE(token.FinalizeMemoryAcquire());
  ASSERT_NE(token.GetBorrowedMem(), nullptr);
  token.GetBorrowedMem()[999] = 1;
  m_world->ReturnBorrowedMemory();
  EXPECT_EQ(token.GetBorrowedMem(), nullptr);
}

// A bullet that only says whether it is a projectile and counts how often it went through.
class TestBullet : public CBullet {
 public:
  explicit TestBullet(bool projectile, const CVector3& forward) : m_projectile(projectile) {
    m_TMLocalToWorld.SetFront(forward);
  }
  CProjectileBullet* AsProjectile() override {
    return m_projectile ? reinterpret_cast<CProjectileBullet*>(this) : nullptr;
  }
  void GetVelocity(CVector3& out) const override { GetForward(out); }
  void Penetrate(const CCollision&) override { ++m_penetrations; }
  bool m_projectile;
  int m_penetrations = 0;
};

constexpr uint32_t kDecalType = 0xDEC;

// A decal manager that knows one decal type, without a texture.
CDecalManagerPrivate& Decals() {
  CDecalManager::GetSingleton();
  CDecalManagerPrivate& manager = *CDecalManagerPrivate::Get();
  manager.GetSet(manager.AddSet())->m_typeId = kDecalType;
  return manager;
}

// The height of the newest decal's first corner; its contact lies at height 0.
float NewestDecalHeight(CDecalManagerPrivate& manager) {
  const Decal_t* newest = manager.GetSet(0)->m_newest;
  return newest ? newest->m_corners[0][2] : 0.0f;
}

TEST_F(World, BulletsStrikingTheWorldLeaveDecalsSoundsAndGoThroughShootThroughSurfaces) {
  Make(3, 2);
  m_world->AcquireCompartmentsAsync(1, CVector3(5, 5, 0));
  RunUntilLoaded();
  CCompartment* base = m_world->GetBaseCompartment();
  ASSERT_NE(base, nullptr);
  // The floor's triangle has surface type 3: shoot-through, impact sound 7.
  CDBMaterial materials[4] = {};
  materials[3].m_uFlags = CSurfaceType::FLAG_SHOOT_THRU;
  materials[3].m_uSoundIndex = 7;
  materials[3].m_uParticleCRC = 0x1234;
  materials[3].m_uDecalCRC = kDecalType;
  CSurfaceType::InitClass(materials, 4);
  CDecalManagerPrivate& decals = Decals();
  CCollision hit;
  SClsnContact contact{};
  contact.m_vNormal = CVector3(0, 0, 1);
  contact.m_vPoint = CVector3(5, 5, 0);
  contact.m_uInfo = reinterpret_cast<uintptr_t>(base->GetCollisionData()->m_triangles.get());
  hit.AddContact(contact);
  hit.m_pNodeA = base;  // the struck node, whose triangle records the contact names

  // Surface 7 struck by a projectile, or by anything else (sounding as a grenade).
  records::sound::LoadAliasNames({"ProjType_Bullet_Concrete", "ProjType_Grenade_Concrete"});
  const uint32_t mark = records::sound::MarkIds("ProjType_Bullet_Concrete");
  const int sounds = 0;
  TestBullet down(true, CVector3(0, 0, -1)), leaving(true, CVector3(0, 0.6f, 0.8f)), thrown(false, CVector3(0, 1, 0));
  // The compartment struck: a decal flagged when the bullet runs along the normal.
  // A flagged decal faces the other way: its corners lie below the surface.
  base->HandleBulletCollision(down, hit);
  EXPECT_EQ(decals.GetLiveCount(), 1u);
  EXPECT_GT(NewestDecalHeight(decals), 0.0f);
  base->HandleBulletCollision(leaving, hit);
  EXPECT_LT(NewestDecalHeight(decals), 0.0f);
  EXPECT_EQ(records::sound::StartedSince(mark), sounds + 2);
  EXPECT_EQ(records::sound::LastAlias(), Qel::CRC32::CalcString("ProjType_Bullet_Concrete"));
  EXPECT_EQ(down.m_penetrations, 1);
  // A thrown bullet leaves no decal and does not go through.
  base->HandleBulletCollision(thrown, hit);
  EXPECT_EQ(decals.GetLiveCount(), 2u);
  EXPECT_EQ(thrown.m_penetrations, 0);
  EXPECT_EQ(records::sound::StartedSince(mark), sounds + 3);
  EXPECT_EQ(records::sound::LastAlias(), Qel::CRC32::CalcString("ProjType_Grenade_Concrete"));
  // The world object answers for its base compartment the same way.
  hit.m_pNodeA = m_world.get();
  m_world->HandleBulletCollision(down, hit);
  EXPECT_EQ(decals.GetLiveCount(), 3u);
  EXPECT_GT(NewestDecalHeight(decals), 0.0f);
  EXPECT_EQ(down.m_penetrations, 2);
  EXPECT_EQ(records::sound::StartedSince(mark), sounds + 4);

  // A contact on no triangle of the world does nothing.
  CCollision elsewhere;
  contact.m_uInfo = reinterpret_cast<uintptr_t>(&materials[0]);
  elsewhere.AddContact(contact);
  elsewhere.m_pNodeA = base;
  base->HandleBulletCollision(down, elsewhere);
  m_world->HandleBulletCollision(down, elsewhere);
  EXPECT_EQ(decals.GetLiveCount(), 3u);
  EXPECT_EQ(records::sound::StartedSince(mark), sounds + 4);
  CSurfaceType::InitClass(nullptr, 0);
  CDecalManager::Shutdown();
}

// A streamed level as the sample disc makes it: an empty base and one cell of 20 units whose
// model holds a ground that receives projections.
Bytes WriteGroundLevel() {
  tools::CompStreamDataDesc s;
  s.baseCpt = "base.cpt";
  s.baseRtc = "base.rtc";
  s.viewFadeStart = 40;
  s.viewFadeEnd = 60;
  s.cellSize = 20;
  s.numX = s.numY = 1;
  s.maxX = s.maxY = 20;
  s.cells.push_back({"cell_0_0.cpt", "cell_0_0.rtc"});
  const mkdisc::WorldCompartment base = mkdisc::BuildWorldCompartment({}, 0, 0, 0, 0);
  const mkdisc::WorldCompartment cell = mkdisc::BuildWorldCompartment({{false, {0, 0, -1, 20, 20, 0}}}, 0, 0, 20, 20);
  tools::CdbDesc floor;
  floor.vertices = {{0, 0, 0}, {20, 0, 0}, {20, 20, 0}};
  floor.triangles = {{{0, 1, 2}, 1}};
  tools::RezGroupDesc group;
  group.entries = {{"base.cpt", base.image},
                   {"base.rtc", base.render},
                   {"cell_0_0.cpt", cell.image},
                   {"cell_0_0.rtc", cell.render},
                   {"data\\1_2_C_C0.cdb", tools::WriteCollisionData(floor)},
                   {"comp_stream_data.xml", Text(tools::WriteCompStreamDataXml(s))}};
  return tools::WriteRezArchive({group});
}

// The world's projector pass reaches every loaded compartment: where the base draws nothing and
// a cell holds the ground, a projector over the ground is applied to the cell.
TEST_F(World, ProjectorsAreAppliedToTheLoadedCellsAsWellAsTheBase) {
  mallocinit();
  QelGL::Device device;
  device.Init();
  QelGLMaterials::ReferenceAll();
  for (const worldtest::Registered& r : worldtest::kEngineVariables) QelGL::DynamicLoader::RegisterVar(r.name, r.data);
  Level::InitClass();
  Level::GetLevelData()->m_worldRenderNodeCount = 4;
  RenderNodeFactory::Init();
  MakeFrom(WriteGroundLevel());
  m_world->AcquireCompartmentsAsync(CWorldObject::ACQUIRE_BASE | CWorldObject::ACQUIRE_CENTRE, CVector3(10, 10, 0));
  RunUntilLoaded();
  ASSERT_EQ(m_world->GetAcquiredDetails().size(), 1u);
  CCompartment* cell = m_world->GetAcquiredDetails()[0].m_pCompartment;
  ASSERT_FALSE(cell->GetModels().empty());
  ASSERT_NE(cell->GetModels()[0], nullptr);
  ASSERT_TRUE(m_world->GetBaseCompartment()->GetModels().empty());

  // The eye south of the cell looking north and down at the ground; a projector 6 above the
  // ground's middle, looking straight down.
  CCamera camera;
  camera.SetPerspective(0.52f, 0.52f);
  camera.m_far = 200.0f;
  CMatrix eye;
  eye.GetSlot(0);
  eye.SetRight(CVector3(1, 0, 0));
  eye.SetFront(CVector3(0, 0.894f, -0.447f));
  eye.SetUp(CVector3(0, 0.447f, 0.894f));
  eye.SetPos(CVector3(10, -8, 9));
  camera.SetTMLocalToWorld(eye);
  tools::TestDrawContext context(camera);
  camera.m_viewFrustum.Set(camera, g_screen, context.GetViewport());
  CProjectorSystemDef type;
  type.m_width = 0.6f, type.m_height = 0.5f, type.m_near = 4.0f, type.m_far = 8.0f;
  CProjector projector(type);
  CMatrix above;
  above.GetSlot(0);
  above.SetRight(CVector3(1, 0, 0));
  above.SetFront(CVector3(0, 0, -1));
  above.SetUp(CVector3(0, 1, 0));
  above.SetPos(CVector3(10, 10, 6));
  projector.SetTMLocalToWorld(above);
  projector.UpdateProjection();
  projector.SetActive(true);
  SceneNode* active[1] = {&projector};
  const int count = 1;
  context.SetActiveProjectors(active, &count);
  context.InitCommands(CDrawContext::COMMANDS_ALL_BINS);
  cell->GetRenderNode()->Draw(context);
  m_world->DrawProjectors(context);
  EXPECT_EQ(context.GetNumCommands(CWorldRenderNode::kProjectorBin), 1) << "the cell's pass";
  context.SetActiveProjectors(nullptr, nullptr);

  m_world.reset();
  RenderNodeFactory::Shutdown();
  for (const worldtest::Registered& r : worldtest::kEngineVariables) QelGL::DynamicLoader::UnRegisterVar(r.name);
}

// An explosion reaches the world through HandleExplosion(const CExplosion&); the streamed world
// has nothing a blast breaks, so its cells, loads and decals stay as they were.
TEST_F(World, AWorldObjectToldOfAnExplosionStaysAsItWas) {
  Make(3, 2);
  m_world->AcquireCompartmentsAsync(CWorldObject::ACQUIRE_BASE | CWorldObject::ACQUIRE_CENTRE, CVector3(5, 5, 0));
  RunUntilLoaded();
  const auto cells = Acquired();
  CDecalManagerPrivate& decals = Decals();
  CExplosion blast(CExplosion::ExplosionType(1), CVector3(5, 5, 0));
  m_world->HandleExplosion(blast);
  EXPECT_EQ(Acquired(), cells);
  EXPECT_EQ(m_world->GetNumPendingAcquireRequests(), 0);
  EXPECT_EQ(decals.GetLiveCount(), 0u);
  CDecalManager::Shutdown();
  ExpectNoLeak();
}

}  // namespace
