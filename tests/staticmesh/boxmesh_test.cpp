// Static meshes of boxes as the sample disc carries its props and weapons: the record loads its
// model where the boxes are, and keeps its attach points in the order given, with their frames.
#include "writers/boxmesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string_view>

#include "gfxlib/materials/materials.h"
#include "gfxlib/model.h"
#include "gfxlib/rendermethod.h"
#include "meshfixture.h"
#include "staticmesh/staticmesh.h"
#include "writers/soldiermodel.h"

namespace {

using meshtest::MeshTest;
using meshtest::Placed;

// The variables the model links against, in the game registered by the renderer; here one buffer
// stands for each, since the meshes are loaded, not drawn. Its render method is the library's,
// registered by name as the graphics device registers them.
constexpr const char* kBmLinkedNames[] = {"QelGL::ViewPort::gpModelViewMatrix",
                                          "QelGL::ViewPort::gpModelMatrix",
                                          "g_pQRVIrradLightBlock",
                                          "GlobalColorScale",
                                          "CFog::fogTexture",
                                          "CFog::fogParams"};
alignas(16) float g_bmLinked[64];
constexpr const char* kBmMember = "Qrv3_Msh_Color";

class BoxMesh : public MeshTest {
 protected:
  void SetUp() override {
    MeshTest::SetUp();
    QelGLMaterials::ReferenceAll();
    for (const char* name : kBmLinkedNames) QelGL::DynamicLoader::RegisterVar(name, g_bmLinked);
    for (QelGL::RenderMethod* m = QelGLInternal::gpRenderMethodList; m; m = m->GetNext())
      if (std::string_view(m->GetName()) == kBmMember) QelGL::DynamicLoader::RegisterVar(kBmMember, m);
  }
  CStaticMesh& Load(const std::vector<uint8_t>& record) {
    m_placed.push_back(std::make_unique<Placed>(record));
    m_meshes.push_back(std::make_unique<CStaticMesh>(m_placed.back()->record(), m_placed.back()->size()));
    return *m_meshes.back();
  }
  void TearDown() override {
    m_meshes.clear();  // the meshes go before their records
    m_placed.clear();
    for (const char* name : kBmLinkedNames) QelGL::DynamicLoader::UnRegisterVar(name);
    QelGL::DynamicLoader::UnRegisterVar(kBmMember);
    MeshTest::TearDown();
  }
  std::vector<std::unique_ptr<Placed>> m_placed;
  std::vector<std::unique_ptr<CStaticMesh>> m_meshes;
};

void BmExpectNear(const CVector3& a, const CVector3& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

// An upright box below and left of the origin (stored positions are unsigned, so the primitive's
// offset carries it there) and two attach points, the second turned a quarter about z.
TEST_F(BoxMesh, TheModelBoundsTheBoxesAndTheAttachPointsKeepTheirOrderAndFrames) {
  const std::vector<tools::BoxPiece> boxes = {
      {{-3.0f, -2.0f, -1.0f}, {-3.0f, -2.0f, 1.0f}, 0.5f, 0.5f, {1, 2, 3, 255}}};
  tools::MeshAttachPoint first{0x11111111};
  first.at = CVector3(1, 2, 3);
  tools::MeshAttachPoint second{0x22222222, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {4, 5, 6}};
  CStaticMesh& mesh = Load(tools::WriteBoxMesh(boxes, {first, second}));
  const QelGL::Model* model = mesh.GetModel(0);
  ASSERT_NE(model, nullptr) << "the model loaded from the record's image";
  EXPECT_EQ(mesh.GetModel(1), nullptr);
  BmExpectNear(CVector3(model->m_sphereCentre[0].get(), model->m_sphereCentre[1].get(), model->m_sphereCentre[2].get()),
               CVector3(-3, -2, 0), "the sphere's centre is the box's");
  EXPECT_NEAR(model->m_sphereRadius.get(), std::sqrt(0.5f * 0.5f * 2 + 1.0f), 1e-4f) << "to the box's corners";

  CMatrix m;
  int32_t node = -1;
  ASSERT_TRUE(mesh.FindAttachPoint(0x11111111, m, &node));
  EXPECT_EQ(node, 0);
  BmExpectNear(m.GetRow(3), CVector3(1, 2, 3), "first point's place");
  BmExpectNear(m.GetRow(1), CVector3(0, 1, 0), "first point unturned");
  ASSERT_TRUE(mesh.FindAttachPoint(0x22222222, m, &node));
  EXPECT_EQ(node, 1);
  BmExpectNear(m.GetRow(3), CVector3(4, 5, 6), "second point's place");
  BmExpectNear(m.GetRow(1), CVector3(-1, 0, 0), "second point's front");
}

// The rifle is held at its origin, the first attach point (a weapon takes no muzzle from the first
// node), and fires from its muzzle 0.8 along its barrel, the front of the muzzle's frame; the
// pack has no attach point.
TEST_F(BoxMesh, TheSoldiersRifleIsHeldAtItsOriginAndFiresFromItsMuzzle) {
  CStaticMesh& rifle = Load(tools::SoldierRifleMesh());
  ASSERT_NE(rifle.GetModel(0), nullptr);
  CMatrix grip, muzzle;
  int32_t node = -1;
  ASSERT_TRUE(rifle.FindAttachPoint(tools::kRifleGripPoint, grip, &node));
  EXPECT_EQ(node, 0);
  BmExpectNear(grip.GetRow(3), CVector3(0, 0, 0), "grip");
  ASSERT_TRUE(rifle.FindAttachPoint(tools::kRifleMuzzlePoint, muzzle, &node));
  EXPECT_GT(node, 0);
  const CVector3 ahead = muzzle.GetRow(1), up = muzzle.GetRow(2);
  EXPECT_NEAR(ahead.Length(), 1.0f, 1e-4f);
  EXPECT_NEAR(ahead.Dot(up), 0.0f, 1e-4f);
  CVector3 along;
  along.Scale(ahead, 0.8f);
  CVector3 lift;
  lift.Scale(up, 0.03f);
  along.Add(lift);
  BmExpectNear(muzzle.GetRow(3), along, "the muzzle at the barrel's end");
  EXPECT_GT(ahead.y, 0.0f) << "the muzzle points ahead of the soldier";

  CStaticMesh& pack = Load(tools::SoldierPackMesh());
  EXPECT_NE(pack.GetModel(0), nullptr);
  EXPECT_FALSE(pack.FindAttachPoint(tools::kRifleGripPoint, grip));
}

}  // namespace
