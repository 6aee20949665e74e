#pragma once
// The particle tests' world: a scene, two textures (a 2 x 2 smoke atlas and a spark) as level
// assets, the particle class started, and a processor whose view puts the world's x-z plane on a
// small frame, with helpers that run, file and record a system.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "corelib/random.h"
#include "display/camera.h"
#include "display/viewport.h"
#include "gfx/particledef.h"
#include "gfx/procparticlesystem.h"
#include "gfx/psmanager.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/globalmatrices.h"
#include "gfxlib/tar.h"
#include "loading/resourcemanager/defaulttype.h"
#include "platform/gx/gx_host.h"
#include "scene/destructorqueue.h"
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

namespace particletest {

using Velmora::ResourceManager;

constexpr uint32_t kProcAssetType = 0x5A5A0301;
constexpr uint32_t kSmokeTexture = 0xB1;
constexpr uint32_t kSparkTexture = 0xB2;
constexpr u32 kW = 96, kH = 72;
constexpr GXColor kBackground = {30, 30, 40, 255};

// A 16 x 16 atlas of 2 x 2 frames: soft discs whose size grows frame by frame, each frame
// tinted so the picture shows which one a quad took.
inline std::vector<uint8_t> SmokeAtlas() {
  std::vector<uint8_t> rgba(16 * 16 * 4);
  const uint8_t tints[4][3] = {{255, 255, 255}, {255, 220, 180}, {180, 220, 255}, {200, 255, 200}};
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const int frame = (y / 8) * 2 + x / 8;
      const float dx = float(x % 8) - 3.5f, dy = float(y % 8) - 3.5f;
      const float radius = 2.0f + 0.5f * float(frame);
      const float d = std::sqrt(dx * dx + dy * dy);
      const float cover = d >= radius ? 0.0f : 1.0f - d / radius;
      uint8_t* p = &rgba[size_t(y * 16 + x) * 4];
      p[0] = tints[frame][0], p[1] = tints[frame][1], p[2] = tints[frame][2];
      p[3] = uint8_t(255.0f * cover);
    }
  return rgba;
}

inline std::vector<uint8_t> SparkImage() {
  std::vector<uint8_t> rgba(8 * 8 * 4);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool core = x >= 2 && x <= 5 && y >= 2 && y <= 5;
      uint8_t* p = &rgba[size_t(y * 8 + x) * 4];
      p[0] = 255, p[1] = core ? 240 : 180, p[2] = core ? 160 : 60, p[3] = core ? 255 : 90;
    }
  return rgba;
}

inline tools::StreamResource ImageAsset(uint32_t id, const std::vector<uint8_t>& rgba, int side) {
  tools::ShpgImage image;
  image.id = 0x16;  // RGBA8
  image.width = image.height = side;
  image.pixels = tools::EncodeGXTexture(GX_TF_RGBA8, rgba, side, side);
  return {id, kProcAssetType, {tools::AssetField(1, tools::WriteShpg({image}))}};
}

inline CMatrix Frame(const CVector3& right, const CVector3& front, const CVector3& up, const CVector3& position) {
  CMatrix m;
  m.GetSlot(0);
  m.SetRight(right);
  m.SetFront(front);
  m.SetUp(up);
  m.SetPos(position);
  return m;
}

inline CMatrix Placed(float x, float y, float z) {
  CMatrix m;
  m.BuildTrans(CVector3(x, y, z));
  return m;
}

// Planes that keep x within [lo, hi] and let everything else through.
inline void SetSlab(CDrawContext& context, float lo, float hi) {
  CPlane planes[CDrawContext::kNumFrustumPlanes] = {};
  planes[0] = {CVector3(-1.0f, 0.0f, 0.0f), 0.0f, -lo};
  planes[1] = {CVector3(1.0f, 0.0f, 0.0f), 0.0f, hi};
  for (int i = 2; i < CDrawContext::kNumFrustumPlanes; ++i) planes[i] = {CVector3(0.0f, 0.0f, 1.0f), 0.0f, 1e6f};
  context.SetFrustumPlanes(planes);
}

// A scene, the two textures as level assets, the particle class started, and a processor whose
// view puts the world's x-z plane on the frame: 6 pixels a unit, the origin at the centre, a
// camera ten units back looking along +y.
class ParticleSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CDestructorQueue::InitClass();
    CScene::SetHooks(SSceneHooks());
    CScene::Reset();
    mallocinit();
    ASSERT_TRUE(System::Registry::Manager::InitClass());
    ASSERT_TRUE(System::AssetTable::InitClass());
    Loading::ResourceManager::DefaultType::InitClass();
    ResourceManager::RegisterDefault(*Loading::ResourceManager::DefaultType::GetSingleton());
    ASSERT_TRUE(tools::ReadWholeStream(tools::WriteResourceStream(
        {ImageAsset(kSmokeTexture, SmokeAtlas(), 16), ImageAsset(kSparkTexture, SparkImage(), 8)})));
    MathFunSRandom(12345);  // the state-based systems' shared seed comes from it
    ASSERT_TRUE(CParticleSystem::InitClass(nullptr));
    CPSManager::g_numCurrentTicks = 1000.0;

    tools::gxframe::ResetFrame(kBackground, kW, kH);
    std::memcpy(m_savedView, QelGLInternal::gGlobalViewMatrix, sizeof m_savedView);
    const float worldToFrame[4][4] = {{6, 0, 0, 0}, {0, 0, 0, 0}, {0, -6, 0, 0}, {48, 36, -0.5f, 1}};
    std::memcpy(QelGLInternal::gGlobalViewMatrix, worldToFrame, sizeof worldToFrame);
    // The processor was started afresh: whatever the library remembers sending (an earlier
    // test's vertex descriptor above all) is gone, so a draw must not skip sending it again.
    QelGL::GeoPrimStateExtension::gStateInitialized = false;
    QelGL::GeoPrimStateExtension::gVertexFormat = 0;
    QelGL::GeoPrimStateExtension::gVertexDataType = 0;
    m_camera.SetTMLocalToWorld(Frame({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, -10, 0}));
    m_camera.m_playerIndex = 0;
  }
  void TearDown() override {
    GXHostSetCallLog(false);
    GXHostClearCallLog();
    GXHostSetVertexCapture(false);
    GXHostClearCapturedVertices();
    CParticleSystem::ResetSystem();
    CDestructorQueue::Clear();
    CParticleSystem::ResetSystem();
    std::memcpy(QelGLInternal::gGlobalViewMatrix, m_savedView, sizeof m_savedView);
    tools::gxframe::ResetFrame({0, 0, 0, 255});
    System::AssetTable::Shutdown();
    Loading::ResourceManager::DefaultType::Shutdown();
    CScene::Reset();
    CDestructorQueue::Clear();
  }

  // A definition drawing with the texture; particles live `life` seconds (x 0.5714286).
  static void Textured(CProcParticleDef& def, uint32_t texture) {
    uint32_t size = 0;
    const void* data = Loading::ResourceManager::DefaultType::FindAsset(texture, &size);
    ASSERT_NE(data, nullptr);
    def.SetTexture(texture, data);
    ASSERT_TRUE(def.Initialize());
    def.GetTexture()->SetFilterMode(QelGL::FM_POINT);
  }

  // Updates the system `ticks` single ticks with the particle clock running alongside.
  static void Run(CParticleSystem& system, int ticks) {
    for (int i = 0; i < ticks; ++i) {
      CPSManager::Update(1.0f);
      system.BeginUpdate(1.0f);
      system.PostUpdate(1.0f);
    }
  }

  // Files the system's command in a view of the camera and runs the bins; the commands filed.
  int DrawIn(CParticleSystem& system, int bin) {
    CViewport viewport(0, 0, float(kW), float(kH), 0);
    tools::TestDrawContext context(m_camera, viewport);
    context.InitCommands(CDrawContext::COMMANDS_ALL_BINS);
    system.Draw(context);
    const int filed = context.GetNumCommands(bin);
    context.ExecCommands(CDrawContext::COMMANDS_ALL_BINS);
    return filed;
  }

  // The calls and vertices one Render writes, as text.
  std::vector<std::string> RecordStream(CParticleSystem& system) {
    CViewport viewport(0, 0, float(kW), float(kH), 0);
    tools::TestDrawContext context(m_camera, viewport);
    GXHostClearCallLog();
    GXHostClearCapturedVertices();
    GXHostSetCallLog(true);
    GXHostSetVertexCapture(true);
    system.Render(context);
    GXDrawDone();
    GXHostSetCallLog(false);
    GXHostSetVertexCapture(false);
    std::vector<std::string> lines = GXHostCallLog();
    for (const GXHostVertex& v : GXHostCapturedVertices()) {
      char line[160];
      std::snprintf(line, sizeof line, "vertex %.3f %.3f %.3f  %02x%02x%02x%02x  %.4f %.4f", v.pos[0], v.pos[1],
                    v.pos[2], v.clr0[0], v.clr0[1], v.clr0[2], v.clr0[3], v.tex0[0], v.tex0[1]);
      lines.emplace_back(line);
    }
    return lines;
  }

  static int CountBegins(const std::vector<std::string>& lines) {
    int n = 0;
    for (const std::string& line : lines) n += line.rfind("GXBegin(", 0) == 0;
    return n;
  }

  CCamera m_camera;
  float m_savedView[4][4];
};

}  // namespace particletest
