// A started device with the engine variables world models name, and model files of world
// geoprims loaded into memory below 4 GiB.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "corelib/byteorder.h"
#include "gfxlib/device.h"
#include "gfxlib/dynamicloader.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/materials/memberframe_local.h"
#include "gfxlib/materials/worldblocks_local.h"
#include "gfxlib/model.h"
#include "gfxlib/rendermethod.h"
#include "gfxlib/tevstage.h"
#include "platform/gx/gx_host.h"
#include "system/alloc.h"
#include "testing/low_memory.h"
#include "writers/modelfile.h"
#include "writers/worldgeoprim.h"

namespace worldtest {

// Stand-ins for the objects the game registers: host-order values in static storage.
struct EngineVariables {
  // The light block: sixteen records of eight floats, then the count in use.
  struct LightBlock {
    float records[16][8] = {};
    int32_t count = 0;
  } lights;
  float fadeParams[4] = {1, 0, 0, 1};
  float fogParams[4] = {};
  float projInfo[4] = {};
  float projectorMatrix[16] = {};
  alignas(8) uint8_t fadeTexture[88] = {};
  alignas(8) uint8_t fogTexture[88] = {};
  alignas(8) uint8_t projectorTexture[88] = {};
  alignas(8) uint8_t splayTexture[88] = {};
};
inline EngineVariables g_engine;

struct Registered {
  const char* name;
  void* data;
};
inline const Registered kEngineVariables[] = {
    {"Compartment::Lights", &g_engine.lights},
    {"Compartment::FadeParams", g_engine.fadeParams},
    {"Compartment::FadeTexture", g_engine.fadeTexture},
    {"CFog::fogParams", g_engine.fogParams},
    {"CFog::fogTexture", g_engine.fogTexture},
    {"CProjector::ProjectionInfo", g_engine.projInfo},
    {"gQRV3ProjectorTexture", g_engine.projectorTexture},
    {"gQRVProjectorMatrix", g_engine.projectorMatrix},
    {"CEnvmap::pSplayTexture", g_engine.splayTexture},
};

// The computation index lies at the start of the scratch room.
inline constexpr uint32_t kIndexScratch = 0;

// Vertices of one triangle.
inline std::vector<tools::WorldVertex> Triangle() {
  std::vector<tools::WorldVertex> v(3);
  v[1].position[0] = 64;
  v[2].position[1] = 64;
  return v;
}

inline tools::WorldGeoPrimDesc Prim(const std::string& member, std::vector<uint8_t> pcode = {}) {
  tools::WorldGeoPrimDesc p;
  p.member = member;
  p.vertices = Triangle();
  p.pcode = std::move(pcode);
  p.modelVariables = {{"GeomName_ComputationIndex", kIndexScratch}};
  return p;
}

// What the last block call of the world entry and of a member's render ran with, and how many
// world block calls there were; the fixture watches them for every test.
inline QelGLMaterials::WorldBlockCall gLastWorldBlockCall;
inline uint32_t gWorldBlockCalls = 0;
inline QelGLMaterials::MemberBlockCall gLastMemberBlock;

inline void RecordWorldBlock(const QelGLMaterials::WorldBlockCall& call, void*) {
  gLastWorldBlockCall = call;
  ++gWorldBlockCalls;
}
inline void RecordMemberBlock(const QelGLMaterials::MemberBlockCall& call, void*) { gLastMemberBlock = call; }

class WorldFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    QelGLMaterials::SetWorldBlockObserver(RecordWorldBlock, nullptr);
    QelGLMaterials::SetMemberBlockObserver(RecordMemberBlock, nullptr);
    mallocinit();
    m_device = new QelGL::Device();
    m_device->Init();
    // The graphics processor starts afresh: what an earlier test's draws sent is gone, and no
    // texture map still names an image that test has freed.
    GXInit(nullptr, 0);
    QelGL::GeoPrimStateExtension::gStateInitialized = false;
    for (const Registered& r : kEngineVariables) QelGL::DynamicLoader::RegisterVar(r.name, r.data);
  }
  void TearDown() override {
    QelGLMaterials::SetWorldBlockObserver(nullptr, nullptr);
    QelGLMaterials::SetMemberBlockObserver(nullptr, nullptr);
    GXHostSetCallLog(false);
    GXHostClearCallLog();
    // The normal passes switch the colour over-bright on and leave it for the next draw; a
    // device start does not reset it, so a later test's plain stages would draw twice as bright.
    QelGL::TevStage::SetPS2StyleOverBright(false, false);
    m_loader.reset();
    for (const Registered& r : kEngineVariables) QelGL::DynamicLoader::UnRegisterVar(r.name);
    delete m_device;
  }

  // One flat model holding the primitives, with the computation-index variable.
  void Load(const std::vector<tools::WorldGeoPrimDesc>& prims) {
    tools::ModelRecordsDesc desc;
    desc.scratchBytes = 64;
    tools::ModelRecordDesc model;
    std::vector<int> list;
    for (const auto& p : prims) {
      list.push_back(int(desc.prims.size()));
      desc.prims.push_back(tools::WorldGeoPrim(p));
    }
    model.parts = {list};
    model.variables = {tools::ScratchVariable(tools::kComputationIndexVariable, kIndexScratch)};
    desc.models = {model};
    m_loader.reset();
    const std::vector<uint8_t> file = tools::WriteModelRecords(desc, &m_layout);
    m_file = tools::LowCopy(file);
    m_loader = std::make_unique<QelGL::DynamicLoader>(m_file.data(), uint32_t(m_file.size()), nullptr);
    ASSERT_TRUE(m_loader->IsValid());
    ASSERT_TRUE(ModelAt().IsDrawEnabled());
  }

  uint8_t* Section() const {
    int index = 0;
    QelGL::DynamicLoader::Symbol symbol;
    if (!m_loader->GetNextSymbol("Model", index, symbol)) return nullptr;
    return static_cast<uint8_t*>(symbol.address) - m_layout.models[0];
  }
  QelGL::Model& ModelAt() const { return *reinterpret_cast<QelGL::Model*>(Section() + m_layout.models[0]); }
  QelGL::GeoPrim* PrimAt(size_t i) const { return reinterpret_cast<QelGL::GeoPrim*>(Section() + m_layout.prims[i]); }

  // What the code drawing a world model does before the draw.
  void SetComputationIndex(int16_t index) {
    auto vars = ModelAt().GetVariables();
    auto it = vars.find(tools::kComputationIndexVariable);
    ASSERT_NE(it, vars.end());
    corelib::StoreBE<uint16_t>(it->GetData(), uint16_t(index));
  }

  // Calls the primitive's render function as a model draw does; the first call of a run starts
  // as the first primitive of a model.
  static void Render(QelGL::GeoPrim* prim) { prim->m_renderMethod->GetRenderFunction()(prim); }
  static void StartModel() {
    QelGL::GeoPrim::gLastIdentifier = nullptr;
    QelGL::GeoPrim::gLastCompBlockIdx = -1;
  }

  // The graphics calls one render call makes.
  static std::vector<std::string> Logged(QelGL::GeoPrim* prim) {
    GXHostSetCallLog(true);
    GXHostClearCallLog();
    Render(prim);
    std::vector<std::string> log = GXHostCallLog();
    GXHostSetCallLog(false);
    GXHostClearCallLog();
    return log;
  }

  static int Count(const std::vector<std::string>& log, const std::string& prefix) {
    return int(std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
  }
  static bool Has(const std::vector<std::string>& log, const std::string& line) {
    return std::find(log.begin(), log.end(), line) != log.end();
  }

  QelGL::Device* m_device = nullptr;
  tools::ModelRecordsLayout m_layout;
  std::span<uint8_t> m_file;
  std::unique_ptr<QelGL::DynamicLoader> m_loader;
};

}  // namespace worldtest
