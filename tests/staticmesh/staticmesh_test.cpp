// Static meshes over written records: the record is fixed up by its first instance and retired
// by its last, models are linked with their relocation blocks, commands are filed into the bins
// the flags choose, and the computation index is written only when an instance changes it.
#include "staticmesh/staticmesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "display/drawcontext.h"
#include "gfx/refraction.h"
#include "meshfixture.h"
#include "testing/draw_context.h"

namespace {

using meshtest::CutModel;
using meshtest::MeshTest;
using meshtest::Placed;

CMatrix Identity() {
  CMatrix m;
  m.GetSlot(0);
  return m;
}

// The bins that hold commands, in order.
std::vector<int> FiledBins(const CDrawContext& context) {
  std::vector<int> bins;
  for (int bin = 0; bin < CDrawContext::kNumRenderBins; ++bin) {
    for (int i = 0; i < context.GetNumCommands(bin); ++i) bins.push_back(bin);
  }
  return bins;
}

class StaticMeshTest : public MeshTest {};

TEST_F(StaticMeshTest, OneRecordIsFixedUpOnceForTwoInstancesAndReleasedOnce) {
  tools::StaticMeshDesc desc;
  desc.models[0] = CutModel(7);
  desc.materialAnims = {{0, 0, 2}};
  desc.attachNodes = {{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1}};
  Placed* record = Write(desc);
  StaticMesh* data = record->record();

  auto first = std::make_unique<CStaticMesh>(data, record->size());
  QelGL::Model* model = first->GetModel(0);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(first->GetModel(1), nullptr);
  EXPECT_EQ(data->m_instanceCount.get(), 1);
  // The attach node's axes are unit length now; its position stays.
  EXPECT_FLOAT_EQ(corelib::LoadBE<float>(data->AttachNode(0)), 1.0f);
  EXPECT_FLOAT_EQ(corelib::LoadBE<float>(data->AttachNode(0) + 20), 1.0f);
  EXPECT_FLOAT_EQ(corelib::LoadBE<float>(data->AttachNode(0) + 48), 5.0f);
  // The material animation drives the lid's matrix variable of animation 2.
  const std::vector<void*>* bound = first->GetMaterialAnimVariables(0);
  ASSERT_NE(bound, nullptr);
  ASSERT_EQ(bound->size(), 1u);
  EXPECT_EQ((*bound)[0], model->GetVariables().find("QRVMatrix::lid::MatAnim2")->GetData());
  EXPECT_EQ(first->GetMaterialAnimStates().size(), 1u);

  auto second = std::make_unique<CStaticMesh>(data, record->size());
  EXPECT_EQ(data->m_instanceCount.get(), 2);
  EXPECT_EQ(second->GetModel(0), model);  // the same model: not fixed up again
  EXPECT_FLOAT_EQ(corelib::LoadBE<float>(data->AttachNode(0)), 1.0f);

  first.reset();
  EXPECT_EQ(data->m_instanceCount.get(), 1);
  EXPECT_EQ(meshtest::gModelsDestroyed, 0);
  second.reset();
  EXPECT_EQ(data->m_instanceCount.get(), -1);
  EXPECT_EQ(meshtest::gModelsDestroyed, 1);

  // A retired record takes no new instance.
  CStaticMesh late(data, record->size());
  EXPECT_EQ(late.GetModel(0), nullptr);
  EXPECT_EQ(data->m_instanceCount.get(), -1);
}

// Attach points: each node is a matrix and the CRC of its name; the first node of a CRC is
// found, an absent CRC leaves the matrix alone, and an instance without a record has none.
TEST_F(StaticMeshTest, AttachPointsAreFoundByTheirNameCrc) {
  tools::StaticMeshDesc desc;
  desc.models[0] = CutModel(7);
  desc.attachNodes = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1},
                      {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1},
                      {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1}};
  desc.attachNodeIds = {0xe6e804d5, 0x4da8acc5, 0x4da8acc5};
  Placed* record = Write(desc);
  CStaticMesh mesh(record->record(), record->size());
  const struct {
    uint32_t crc;
    bool found;
    CVector3 position;
  } cases[] = {{0xe6e804d5, true, {1, 2, 3}}, {0x4da8acc5, true, {4, 5, 6}}, {0x12345678, false, {-1, -1, -1}}};
  for (const auto& c : cases) {
    CMatrix m = Identity();
    m.SetPos(CVector3(-1, -1, -1));
    EXPECT_EQ(mesh.FindAttachPoint(c.crc, m), c.found) << std::hex << c.crc;
    EXPECT_FLOAT_EQ(m.m[3][0], c.position.x);
    EXPECT_FLOAT_EQ(m.m[3][1], c.position.y);
    EXPECT_FLOAT_EQ(m.m[3][2], c.position.z);
  }
  CMatrix turned;
  ASSERT_TRUE(mesh.FindAttachPoint(0x4da8acc5, turned));
  EXPECT_FLOAT_EQ(turned.m[1][0], -1.0f);

  CStaticMesh none;
  CMatrix m = Identity();
  EXPECT_FALSE(none.FindAttachPoint(0xe6e804d5, m));
}

TEST_F(StaticMeshTest, ASecondModelOnlyRecordIsVisibleThroughItsSphereAndFilesOnlyTheTranslucentCommand) {
  tools::StaticMeshDesc desc;
  desc.models[1] = CutModel(3, 2.0f, 10.0f);
  Placed* record = Write(desc);
  CStaticMesh mesh(record->record(), record->size());
  ASSERT_NE(mesh.GetModel(1), nullptr);
  CVector3 centre(0, 0, 0);
  mesh.GetCenter(centre);
  EXPECT_FLOAT_EQ(centre.x, 10.0f);

  // Frustum planes with outward normals: a box from -1 to 1 on every axis, the far plane at x = 100.
  tools::TestDrawContext context;
  CPlane planes[CDrawContext::kNumFrustumPlanes];
  const float normals[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
  const float distances[6] = {1, 100, 1, 1, 1, 1};
  for (int i = 0; i < 6; ++i)
    planes[i] = CPlane{CVector3(normals[i][0], normals[i][1], normals[i][2]), 0.0f, distances[i]};
  context.SetFrustumPlanes(planes);

  CMatrix at = Identity();
  mesh.Draw(at, context, 0, 0, RENDERBIN_OPAQUE, RENDERBIN_TRANSLUCENT, RENDERBIN_GLOW);
  EXPECT_EQ(FiledBins(context), std::vector<int>{RENDERBIN_TRANSLUCENT});
  const CDrawContext::DrawCommandElement* command = context.GetFirstCommand(RENDERBIN_TRANSLUCENT);
  EXPECT_FLOAT_EQ(command->m_sortKey, 100.0f);  // 10 units from the camera at the origin
  EXPECT_EQ(command->m_data[3], reinterpret_cast<void*>(1));

  // Moved out of view, the sphere (centre 10 + 200, radius 2) is past the far plane.
  context.InitCommands(CDrawContext::COMMANDS_ALL_BINS);
  at.m[3][0] = 200.0f;
  mesh.Draw(at, context, 0, 0, RENDERBIN_OPAQUE, RENDERBIN_TRANSLUCENT, RENDERBIN_GLOW);
  EXPECT_TRUE(FiledBins(context).empty());
}

TEST_F(StaticMeshTest, TheFlagsChooseTheBinsAndGlowWinsOverTheTranslucentFlag) {
  struct Case {
    uint32_t flags;
    bool translucent;
    std::vector<int> bins;
  };
  const Case cases[] = {
      {0, false, {RENDERBIN_OPAQUE, RENDERBIN_TRANSLUCENT}},
      {0, true, {RENDERBIN_TRANSLUCENT, RENDERBIN_TRANSLUCENT}},
      {StaticMesh::kGlow, false, {RENDERBIN_GLOW, RENDERBIN_GLOW}},
      {StaticMesh::kGlow, true, {RENDERBIN_GLOW, RENDERBIN_GLOW}},
      {StaticMesh::kRefractive | StaticMesh::kGlow, true, {RENDERBIN_REFRACTION, RENDERBIN_REFRACTION}},
  };
  for (const Case& c : cases) {
    tools::StaticMeshDesc desc;
    desc.models[0] = CutModel(1);
    desc.models[1] = CutModel(2);
    desc.flags = c.flags;
    Placed* record = Write(desc);
    CStaticMesh mesh(record->record(), record->size());
    mesh.SetTranslucent(c.translucent);
    tools::TestDrawContext context;
    mesh.Draw(Identity(), context, 0, 0, RENDERBIN_OPAQUE, RENDERBIN_TRANSLUCENT, RENDERBIN_GLOW);
    EXPECT_EQ(FiledBins(context), c.bins) << "flags " << c.flags << " translucent " << c.translucent;
  }
}

TEST_F(StaticMeshTest, TheComputationIndexIsWrittenOnlyWhenTheInstancesOwnLastValueChanges) {
  tools::StaticMeshDesc desc;
  desc.models[0] = CutModel(1);
  Placed* record = Write(desc);
  CStaticMesh a(record->record(), record->size());
  CStaticMesh b(record->record(), record->size());
  const QelGL::Model* model = a.GetModel(0);
  ASSERT_NE(model, nullptr);
  tools::TestDrawContext context;
  auto draw = [&](CStaticMesh& mesh, int computation) {
    void* data[4] = {&mesh, reinterpret_cast<void*>(intptr_t(computation)), nullptr, nullptr};
    mesh.DrawMeshEx(context, data, nullptr);
  };

  draw(a, 3);
  EXPECT_EQ(ComputationIndexOf(model), 3);
  SetComputationIndex(model, 99);
  draw(a, 3);  // unchanged for this instance: not written again
  EXPECT_EQ(ComputationIndexOf(model), 99);
  draw(a, 4);
  EXPECT_EQ(ComputationIndexOf(model), 4);
  draw(a, 3);
  EXPECT_EQ(ComputationIndexOf(model), 3);
  EXPECT_EQ(a.GetLastComputationIndex(0), 3);

  draw(b, 4);  // b's own last value was -1
  EXPECT_EQ(ComputationIndexOf(model), 4);
  draw(a, 3);  // a's last value is still 3
  EXPECT_EQ(ComputationIndexOf(model), 4);
  EXPECT_EQ(b.GetLastComputationIndex(0), 4);
}

TEST_F(StaticMeshTest, WithoutModelsTheBasisOverflowsAndNothingIsDrawn) {
  Placed* record = Write({});
  CStaticMesh mesh(record->record(), record->size());
  CVector3 right(0, 0, 0), front(0, 0, 0), up(0, 0, 0);
  mesh.GetBasis(right, front, up);
  EXPECT_TRUE(std::isinf(right.x) && right.x < 0);
  EXPECT_TRUE(std::isinf(front.y) && front.y < 0);
  EXPECT_TRUE(std::isinf(up.z) && up.z < 0);
  CVector3 centre(1, 2, 3);
  mesh.GetCenter(centre);
  EXPECT_FLOAT_EQ(centre.x, 1.0f);
  tools::TestDrawContext context;
  mesh.Draw(Identity(), context, 0, 0, RENDERBIN_OPAQUE, RENDERBIN_TRANSLUCENT, RENDERBIN_GLOW);
  EXPECT_TRUE(FiledBins(context).empty());
}

TEST_F(StaticMeshTest, AnimatedShapesAreReportedAndTheirImagesUnregistered) {
  static int image;
  char name[QelGL::DynamicLoader::kShapeSymbolSize];
  QelGL::DynamicLoader::MakeShapeSymbol("wave", name);
  QelGL::DynamicLoader::gSymbolPool.AddSymbol(name, &image);
  tools::StaticMeshDesc desc;
  desc.animShapes = {"wave", "fire"};
  Placed* record = Write(desc);
  CStaticMesh mesh(record->record(), record->size());
  bool found = true;
  QelGL::DynamicLoader::gSymbolPool.Search(name, found);
  EXPECT_FALSE(found);
  ASSERT_NE(mesh.GetAnimatedShapes(), nullptr);
  EXPECT_TRUE(mesh.GetAnimatedShapes()->empty());
  CStaticMesh other(record->record(), record->size());
  EXPECT_EQ(other.GetAnimatedShapes(), mesh.GetAnimatedShapes());  // shared per record
}

// Damaged records: each is refused whole, with no models, and later instances are refused too.
TEST_F(StaticMeshTest, RecordsThatDoNotFitTheirBlockGetNoModels) {
  tools::StaticMeshDesc desc;
  desc.models[0] = CutModel(1);
  desc.animShapes = {"wave"};
  desc.materialAnims = {{0, 0, 2}};
  tools::StaticMeshLayout layout;
  const tools::WrittenStaticMesh good = tools::WriteStaticMesh(desc, &layout);
  InstallArchive(tools::WriteRtcArchive(good.relocation));
  struct Damage {
    const char* what;
    uint32_t at;
    uint32_t value;
    uint32_t block;  // 0: the record's size
  };
  const uint32_t size = uint32_t(good.record.size());
  // The image's own bytes end inside a line: a record ending there cuts its last line short.
  const uint32_t imageEnd = layout.images[0] + corelib::LoadBE<uint32_t>(good.record.data() + tools::SMESH_IMAGE0_SIZE);
  ASSERT_NE(imageEnd % 128, 0u);
  const Damage damages[] = {
      {"record size beyond the block", tools::SMESH_SIZE, size + 1, 0},
      {"block smaller than the header", tools::SMESH_SIZE, size, 40},
      {"image past the record", tools::SMESH_IMAGE0_SIZE, size, 0},
      {"image over the header", tools::SMESH_IMAGE0, 0x40, 0},
      {"image's last line past the record", tools::SMESH_SIZE, imageEnd, 0},
      {"attach nodes past the record", tools::SMESH_ATTACH_COUNT, size / 80, 0},
      {"negative attach count", tools::SMESH_ATTACH_COUNT, 0xFFFFFFFF, 0},
      {"shape list count past its size", layout.animShapes, 1000, 0},
      {"material table count past the record", layout.materialAnims, 0x40000000, 0},
      {"material record past the record", layout.materialAnims + 4, size - 8, 0},
      {"material record over the image", layout.materialAnims + 4, layout.images[0], 0},
  };
  for (const Damage& d : damages) {
    std::vector<uint8_t> bytes = good.record;
    corelib::StoreBE<uint32_t>(bytes.data() + d.at, d.value);
    Placed placed(bytes);
    CStaticMesh mesh(placed.record(), d.block ? d.block : placed.size());
    EXPECT_EQ(mesh.GetModel(0), nullptr) << d.what;
    // A block too small for the header is not written to at all.
    if (d.block) {
      EXPECT_EQ(placed.record()->m_instanceCount.get(), 0) << d.what;
      continue;
    }
    EXPECT_EQ(placed.record()->m_instanceCount.get(), -1) << d.what;
    CStaticMesh again(placed.record(), placed.size());
    EXPECT_EQ(again.GetModel(0), nullptr) << d.what;
  }
  // Null data and data above the arena give an instance without models too.
  CStaticMesh none(nullptr, 0);
  EXPECT_EQ(none.GetModel(0), nullptr);
}

}  // namespace
