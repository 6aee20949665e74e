// A mesh particle system drawn by the software processor: a seeded burst of small boxes, each
// face its own colour, tumbling out of the origin, seen 20 frames after the burst.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "corelib/byteorder.h"
#include "corelib/random.h"
#include "display/camera.h"
#include "display/drawcontext.h"
#include "gamerecords/level.h"
#include "gfx/meshparticlesystem.h"
#include "gfx/particledef.h"
#include "gfxlib/dynamicloader.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/globalmatrices.h"
#include "gfxlib/irradiance.h"
#include "gfxlib/materials/materials.h"
#include "gfxlib/typehooks.h"
#include "scene/destructorqueue.h"
#include "scene/scene.h"
#include "staticmesh/staticmesh.h"
#include "testing/draw_context.h"
#include "testing/gx_frame.h"
#include "testing/picture.h"
#include "tests/gfxlib_materials/memberfixture.h"
#include "writers/membergeoprim.h"
#include "writers/modelfile.h"
#include "writers/staticmesh.h"

namespace {

constexpr u32 kMpgW = 96, kMpgH = 72;
constexpr const char* kMpgIrradName = "MeshParticleGolden::IrradBlock";
constexpr const char* kMpgScaleName = "MeshParticleGolden::GlobalColorScale";

QelGL::Irradiance g_mpgIrradiance;
float g_mpgColourScale[4] = {1, 1, 1, 1};

tools::ModelFieldDesc MpgFloats(std::vector<float> values) {
  tools::ModelFieldDesc f;
  f.data.assign(4 * values.size(), 0);
  for (size_t i = 0; i < values.size(); ++i) corelib::StoreBE<float>(f.data.data() + 4 * i, values[i]);
  return f;
}

// A unit box as twelve triangles of the colour member, each face its own colour (halved: the
// unlit block doubles the vertex colour). The coordinates are unsigned, so the box is written
// from 0 to 1 and the primitive's offset centres it.
tools::MemberGeoPrimDesc MpgBox() {
  using Corner = std::array<float, 3>;
  struct Face {
    Corner a, b, c, d;
    std::array<uint8_t, 4> colour;
  };
  const Face faces[6] = {
      {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}, {120, 110, 30, 255}},  // top: yellow
      {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {60, 40, 20, 255}},    // bottom: brown
      {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {120, 30, 30, 255}},   // front: red
      {{1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {30, 30, 120, 255}},   // back: blue
      {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}, {30, 110, 40, 255}},   // right: green
      {{0, 1, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {100, 40, 110, 255}},  // left: purple
  };
  std::vector<tools::MemberVertex> vertices;
  for (const Face& f : faces) {
    for (const Corner& corner : {f.a, f.b, f.c, f.a, f.c, f.d}) {
      tools::MemberVertex v;
      for (int i = 0; i < 3; ++i) v.position[i] = corner[i];
      std::copy(f.colour.begin(), f.colour.end(), v.colour);
      vertices.push_back(v);
    }
  }
  tools::MemberGeoPrimDesc p = membertest::Prim("Qrv3_Msh_Color", vertices);
  p.external.push_back({"ModelMatrix", "QelGL::ViewPort::gpModelMatrix"});
  p.external.push_back({"IrradBlock", kMpgIrradName});
  p.external.push_back({"GlobalColorScale", kMpgScaleName});
  p.external.push_back({"FogParams", "CFog::fogParams"});
  p.fields = {{"RenderFlags", MpgFloats({0, 1, 0, 0})}};
  p.state = tools::DefaultGeoPrimState();
  corelib::StoreBE<uint32_t>(p.state.data(), 0x90);  // triangles
  p.offset[0] = p.offset[1] = p.offset[2] = -0.5f;
  return p;
}

// The box as the first model of a static-mesh record, the whole model file in its image.
std::vector<uint8_t> MpgBoxRecord() {
  tools::ModelRecordsDesc models;
  models.scratchBytes = 64;
  models.prims = {tools::MemberGeoPrim(MpgBox())};
  tools::ModelRecordDesc model;
  model.parts = {{0}};
  model.variables = {tools::ScratchVariable(tools::kComputationIndexVariable, worldtest::kIndexScratch)};
  model.sphere[3] = 0.87f;
  models.models = {model};
  tools::StaticMeshDesc mesh;
  mesh.models[0].file = tools::WriteModelRecords(models);
  return tools::WriteStaticMesh(mesh).record;
}

class MeshParticleGolden : public membertest::MemberFixture {
 protected:
  void SetUp() override {
    MemberFixture::SetUp();
    QelGLMaterials::ReferenceAll();
    if (!QelGL::DynamicLoader::gConsPool.FindConstructor("Model")) {
      QelGL::DynamicLoader::gConsPool.AddType("Model", QelGLInternal::ModelConstructor, QelGLInternal::ModelDestructor);
      m_addedModelType = true;
    }
    QelGL::DynamicLoader::RegisterVar(kMpgIrradName, g_mpgIrradiance.m_coeffs);
    QelGL::DynamicLoader::RegisterVar(kMpgScaleName, g_mpgColourScale);
    CDestructorQueue::InitClass();
    CScene::SetHooks(SSceneHooks());
    CScene::Reset();
    Level::InitClass();
    MeshParticleSystem::Init();

    tools::gxframe::ResetFrame({24, 28, 40, 255}, kMpgW, kMpgH);
    QelGL::GeoPrimStateExtension::gStateInitialized = false;
    std::memcpy(m_savedView, QelGLInternal::gGlobalViewMatrix, sizeof m_savedView);
    // 8 pixels a unit across (x) and up (z), the origin low in the middle; depth grows with y,
    // which also lifts a point a little, so the boxes' tops show.
    const float worldToFrame[4][4] = {{8, 0, 0, 0}, {0, -2, -0.02f, 0}, {0, -8, 0, 0}, {48, 60, -0.5f, 1}};
    std::memcpy(QelGLInternal::gGlobalViewMatrix, worldToFrame, sizeof worldToFrame);

    const std::vector<uint8_t> record = MpgBoxRecord();
    m_recordSize = uint32_t(record.size());
    m_record = static_cast<uint8_t*>(ZNK_allocalign(ZNK_LABEL, record.size(), 128, ZNK_ALLOC_STD));
    std::memcpy(m_record, record.data(), record.size());
  }
  void TearDown() override {
    MeshParticleSystem::DeInit();
    CDestructorQueue::Clear();
    CScene::Reset();
    Level::ShutdownClass();
    std::memcpy(QelGLInternal::gGlobalViewMatrix, m_savedView, sizeof m_savedView);
    QelGL::DynamicLoader::UnRegisterVar(kMpgIrradName);
    QelGL::DynamicLoader::UnRegisterVar(kMpgScaleName);
    m_definition = CMeshParticleDef{};  // the mesh goes before its record
    ZNK_free(m_record);
    if (m_addedModelType) QelGL::DynamicLoader::gConsPool.RemoveType("Model");
    tools::gxframe::ResetFrame({0, 0, 0, 255});
    MemberFixture::TearDown();
  }

  CMeshParticleDef m_definition;
  uint8_t* m_record = nullptr;
  uint32_t m_recordSize = 0;
  float m_savedView[4][4];
  bool m_addedModelType = false;
};

TEST_F(MeshParticleGolden, ASeededBurstOfBoxesTwentyFramesIn) {
  CMeshParticleDef& def = m_definition;
  def.SetMesh(0xB0C5, m_record, m_recordSize);
  def.Initialize();
  ASSERT_NE(def.GetStaticMesh(), nullptr);
  ASSERT_NE(def.GetStaticMesh()->GetModel(0), nullptr) << "the box model loaded";
  def.SetMaxParticles(12);
  def.SetEmission(10.0f, 12.0f);  // one burst
  def.SetParticleLife(3.0f, 0.5f);
  def.SetStartBox(2.0f, 0.0f, 0.5f);
  def.SetStartDir(0.0f, 0.0f, 1.0f, 1.0f);
  def.SetStartSpeed(12.0f, 3.0f);
  def.SetAccel(0.0f, 0.0f, -9.8f, 0.01f);
  def.SetYaw(0.0f, 180.0f, 0.0f, 120.0f);
  def.SetPitch(0.0f, 180.0f, 0.0f, 120.0f);
  def.SetRoll(0.0f, 180.0f, 0.0f, 120.0f);
  def.SetScale(0.8f, 0.3f, 0.5f, 0.1f);

  MathFunSRandom(2024);
  MeshParticleSystem* system = MeshParticleSystem::Create(def);
  ASSERT_NE(system, nullptr);
  for (int frame = 0; frame < 20; ++frame) system->BeginUpdate(1.0f);
  ASSERT_EQ(system->GetParticles().size(), 12u);

  CCamera camera;
  CMatrix at;
  at.BuildTrans(CVector3(0.0f, -20.0f, 0.0f));
  camera.SetTMLocalToWorld(at);
  tools::TestDrawContext context(camera);
  context.InitCommands(CDrawContext::COMMANDS_ALL_BINS);
  system->Draw(context);
  ASSERT_EQ(context.GetNumCommands(RENDERBIN_TRANSLUCENT_SORTED), 1);
  context.ExecCommands(CDrawContext::COMMANDS_ALL_BINS);
  tools::ExpectGolden("mesh_particle_burst", tools::gxframe::FramePicture());
}

}  // namespace
