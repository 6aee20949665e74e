// Model files of mesh, skinned, particle and UI member primitives, loaded on a started device,
// with what the tests read back: the call log and the bytes written to the write-gather port.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "corelib/byteorder.h"
#include "gfxlib/drawarray.h"
#include "gfxlib/gcbuffer.h"
#include "gfxlib/pcode.h"
#include "gfxlib/rendercontext.h"
#include "testing/low_memory.h"
#include "worldfixture.h"
#include "writers/membergeoprim.h"

namespace membertest {

inline constexpr const char* kModelViewMatrix = "QelGL::ViewPort::gpModelViewMatrix";

// The computation-index variable lies at the start of the scratch room.
inline tools::MemberGeoPrimDesc Prim(const std::string& member, std::vector<tools::MemberVertex> vertices) {
  tools::MemberGeoPrimDesc p;
  p.member = member;
  p.vertices = std::move(vertices);
  p.external = {{"MVMatrix", kModelViewMatrix}};
  p.modelVariables = {{"ComputationIndex", worldtest::kIndexScratch}};
  return p;
}

inline std::vector<tools::MemberVertex> Vertices(size_t n) {
  std::vector<tools::MemberVertex> v(n);
  for (size_t i = 0; i < n; ++i) v[i].position[0] = float(i % 64);
  return v;
}

class MemberFixture : public worldtest::WorldFixture {
 protected:
  static constexpr uint32_t kScratchBytes = 256;

  // A volatile buffer of the frame, for the copies and the lit-colour buffer the pcode makes.
  void SetUp() override {
    worldtest::WorldFixture::SetUp();
    constexpr uint32_t kVolatileSize = 256 * 1024;
    m_volatile.mbegin = tools::LowBlock(kVolatileSize).data();
    m_volatile.mcurrent = m_volatile.mbegin;
    m_volatile.msize = kVolatileSize;
    m_savedVolatile = QelGL::RenderContextExtension::gVolatileBuffers[0];
    QelGL::RenderContextExtension::gVolatileBuffers[0] = &m_volatile;
    QelGL::RenderContextExtension::gCurrentVolatileBuffer = 0;
  }
  void TearDown() override {
    QelGL::RenderContextExtension::gVolatileBuffers[0] = m_savedVolatile;
    QelGL::gpDisplayList = nullptr;
    QelGL::gDisplayListSize = 0;
    QelGLInternal::CurrentVariation = 0;
    worldtest::WorldFixture::TearDown();
  }

  // One flat model of the primitives (render methods renamed where `methods` gives a name). Any
  // further `variables` of the model keep their data in the scratch room, then kScratchBytes
  // long; its first 64 bytes stay the computation index's.
  void LoadMembers(const std::vector<tools::MemberGeoPrimDesc>& prims, const std::vector<std::string>& methods = {},
                   const std::vector<tools::ModelVariableDesc>& variables = {}) {
    tools::ModelRecordsDesc desc;
    desc.scratchBytes = variables.empty() ? 64 : kScratchBytes;
    tools::ModelRecordDesc model;
    std::vector<int> list;
    for (size_t i = 0; i < prims.size(); ++i) {
      list.push_back(int(desc.prims.size()));
      desc.prims.push_back(tools::MemberGeoPrim(prims[i]));
      if (i < methods.size() && !methods[i].empty()) desc.prims.back().renderMethod = methods[i];
    }
    model.parts = {list};
    model.variables = {tools::ScratchVariable(tools::kComputationIndexVariable, worldtest::kIndexScratch)};
    model.variables.insert(model.variables.end(), variables.begin(), variables.end());
    desc.models = {model};
    m_loader.reset();
    const std::vector<uint8_t> file = tools::WriteModelRecords(desc, &m_layout);
    m_file = tools::LowCopy(file);
    m_loader = std::make_unique<QelGL::DynamicLoader>(m_file.data(), uint32_t(m_file.size()), nullptr);
    ASSERT_TRUE(m_loader->IsValid());
  }

  // Lends an index list of `size` bytes, not yet built, as an immediate array drawer does.
  void LendIndexList(uint32_t size) {
    m_list = tools::LowBlock(size);
    std::memset(m_list.data(), 0xFF, m_list.size());
    QelGL::gpDisplayList = m_list.data();
    QelGL::gDisplayListSize = size;
  }

  struct Sent {
    std::vector<std::string> log;
    std::vector<uint8_t> fifo;  // what went through the write-gather port
  };
  static Sent Draw(QelGL::GeoPrim* prim) {
    Sent s;
    std::vector<uint8_t> pipe(65536, 0xEE);
    GXHostSetCallLog(true);
    GXHostClearCallLog();
    GXRedirectWriteGatherPipe(pipe.data(), uint32_t(pipe.size()));
    Render(prim);
    GXRestoreWriteGatherPipe();
    s.log = GXHostCallLog();
    GXHostSetCallLog(false);
    GXHostClearCallLog();
    size_t n = pipe.size();
    while (n > 0 && pipe[n - 1] == 0xEE) --n;
    s.fifo.assign(pipe.begin(), pipe.begin() + long(n));
    return s;
  }

  std::span<uint8_t> m_list;
  QelGL::GCBuffer m_volatile{"member tests"};
  QelGL::GCBuffer* m_savedVolatile = nullptr;
};

}  // namespace membertest
