// Primitives of the two skinned character members with the objects their models bind (the
// skeleton's palette, the irradiance block, the character alpha, the normal-matrix scratch, the
// model matrix), registered under the tests' own names in host order.
#pragma once

#include <bit>
#include <string>
#include <vector>

#include "corelib/byteorder.h"
#include "corelib/coords.h"
#include "gfxlib/dynamicloader.h"
#include "memberfixture.h"

namespace skintest {

inline constexpr const char* kSkin = "Qrv3_Skin_LitTextureObjectFog";
inline constexpr const char* kPlayer = "Qrv3_PlayerSkin_LitTextureObjectFog";
inline constexpr uint32_t kPaletteMatrices = 4;

struct SkinVariables {
  MATRIX4 palette[kPaletteMatrices];  // column-vector form: rows are the output coordinates
  float irradiance[40];
  float alpha[4];
  MATRIX4 normals[10];
  MATRIX4 model;  // row-vector form
};
inline SkinVariables g_skin;

inline const worldtest::Registered kSkinVariables[] = {
    {"SkinTest::Palette", g_skin.palette},    {"SkinTest::Irradiance", g_skin.irradiance},
    {"SkinTest::Alpha", g_skin.alpha},        {"SkinTest::NrmMatrices", g_skin.normals},
    {"SkinTest::ModelMatrix", &g_skin.model},
};

inline MATRIX4 Identity() {
  MATRIX4 m{};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  return m;
}

// One weight record: three weights and the palette matrices they take.
struct Record {
  float w[3];
  uint8_t i[3];
};

// A weight as the "Weights" field stores it: its palette index in the low 8 bits.
inline uint32_t WeightWord(float w, uint8_t index) { return (std::bit_cast<uint32_t>(w) & ~0xFFu) | index; }

inline tools::ModelFieldDesc Records(const std::vector<Record>& records) {
  tools::ModelFieldDesc f;
  f.count = uint32_t(records.size());
  f.data.assign(16 * records.size(), 0);
  for (size_t r = 0; r < records.size(); ++r)
    for (int k = 0; k < 3; ++k)
      corelib::StoreBE<uint32_t>(f.data.data() + 16 * r + 4 * k, WeightWord(records[r].w[k], records[r].i[k]));
  return f;
}

inline tools::ModelFieldDesc Bytes(std::vector<uint8_t> bytes) {
  tools::ModelFieldDesc f;
  f.count = uint32_t(bytes.size());
  f.data = std::move(bytes);
  return f;
}

// The member's primitive: `records` and each vertex's record in `mtxIndices`.
inline tools::MemberGeoPrimDesc SkinPrim(const std::string& member, std::vector<tools::MemberVertex> vertices,
                                         const std::vector<Record>& records, std::vector<uint8_t> mtxIndices) {
  tools::MemberGeoPrimDesc p = membertest::Prim(member, std::move(vertices));
  tools::ModelFieldDesc palette;
  palette.count = kPaletteMatrices;
  palette.external = "SkinTest::Palette";
  p.fields = {{"Weights", Records(records)}, {"MtxIndices", Bytes(std::move(mtxIndices))}, {"PalletMatrix", palette}};
  p.external.insert(p.external.end(), {{"IrradBlock", "SkinTest::Irradiance"},
                                       {"QRVCharacterAlpha", "SkinTest::Alpha"},
                                       {"NrmMatrices", "SkinTest::NrmMatrices"},
                                       {"ModelMatrix", "SkinTest::ModelMatrix"},
                                       {"FogParams", "CFog::fogParams"},
                                       {"FogTexture", "CFog::fogTexture"}});
  return p;
}

class SkinFixture : public membertest::MemberFixture {
 protected:
  void SetUp() override {
    MemberFixture::SetUp();
    g_skin = {};
    for (MATRIX4& m : g_skin.palette) m = Identity();
    for (MATRIX4& m : g_skin.normals) m = Identity();
    g_skin.model = Identity();
    for (float& a : g_skin.alpha) a = 1.0f;
    for (const worldtest::Registered& r : kSkinVariables) QelGL::DynamicLoader::RegisterVar(r.name, r.data);
  }
  void TearDown() override {
    for (const worldtest::Registered& r : kSkinVariables) QelGL::DynamicLoader::UnRegisterVar(r.name);
    worldtest::g_engine = worldtest::EngineVariables{};
    MemberFixture::TearDown();
  }

  // The graphics calls of the first draw of a model through block 000. The lit colours reach
  // their buffer through the write-gather pipe, so the pipe is not captured here.
  std::vector<std::string> DrawFirst(size_t prim = 0) {
    m_volatile.mcurrent = m_volatile.mbegin;  // a new frame: the lit colours at the buffer's start
    SetComputationIndex(0);
    StartModel();
    return Logged(PrimAt(prim));
  }

  // Lit colour i as the block wrote it: (red, green, blue, alpha) from the top byte down.
  uint32_t LitWord(uint32_t i) const {
    const auto* base =
        reinterpret_cast<const uint8_t*>((reinterpret_cast<uintptr_t>(m_volatile.mbegin) + 31) & ~uintptr_t(31));
    return corelib::LoadBE<uint32_t>(base + 4 * i);
  }
};

}  // namespace skintest
