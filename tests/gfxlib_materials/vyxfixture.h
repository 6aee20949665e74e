// Primitives of the two UI movie members with the objects their models bind: the colour
// transform the movie player registers ("ColourModulator", "ColourTranslate") and a model-view
// matrix, registered in host order; the shape's material colour and texture matrix are its own
// stored data.
#pragma once

#include <string>
#include <vector>

#include "corelib/byteorder.h"
#include "gfxlib/dynamicloader.h"
#include "memberfixture.h"

namespace vyxtest {

inline constexpr const char* kTextured = "TextureVyx";
inline constexpr const char* kFlat = "GouraudVyx";
inline constexpr const char* kModelViewName = "VyxTest::ModelView";

struct Variables {
  float modulator[4];
  float translate[4];
  float modelView[4][4];  // row-vector form: row 3 is the translation
};
inline Variables g_vyx;

inline const worldtest::Registered kVariables[] = {
    {"ColourModulator", g_vyx.modulator},
    {"ColourTranslate", g_vyx.translate},
    {kModelViewName, g_vyx.modelView},
};

// A rectangle as two triangles; vertex 0 at depth z0, the others at z.
inline std::vector<tools::MemberVertex> Quad(float x0, float y0, float x1, float y1, float z0 = 0, float z = 0) {
  const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  std::vector<tools::MemberVertex> v;
  for (int corner : {0, 1, 2, 0, 2, 3}) {
    tools::MemberVertex m;
    m.position[0] = corners[corner][0], m.position[1] = corners[corner][1], m.position[2] = z;
    v.push_back(m);
  }
  v[0].position[2] = z0;
  return v;
}

inline tools::ModelFieldDesc Own(std::vector<uint8_t> bytes) {
  tools::ModelFieldDesc f;
  f.count = 1;
  f.data = std::move(bytes);
  return f;
}

// Row-vector form, stored big-endian.
inline tools::ModelFieldDesc StoredMatrix(const float (&m)[4][4]) {
  std::vector<uint8_t> bytes(64);
  for (int i = 0; i < 16; ++i) corelib::StoreBE<float>(bytes.data() + 4 * i, m[i / 4][i % 4]);
  return Own(bytes);
}

// Texture coordinates (s, t) = ((x - x0) / w, (y - y0) / h).
inline tools::ModelFieldDesc TextureMatrixOver(float x0, float y0, float w, float h) {
  const float m[4][4] = {{1 / w, 0, 0, 0}, {0, 1 / h, 0, 0}, {0, 0, 1, 0}, {-x0 / w, -y0 / h, 0, 1}};
  return StoredMatrix(m);
}

inline tools::MemberGeoPrimDesc Shape(const std::string& member, std::vector<tools::MemberVertex> vertices,
                                      GXColor material = {255, 255, 255, 255},
                                      tools::ModelFieldDesc textureMatrix = TextureMatrixOver(0, 0, 1, 1)) {
  tools::MemberGeoPrimDesc p = membertest::Prim(member, std::move(vertices));
  p.external = {
      {"MVMatrix", kModelViewName}, {"ColourModulator", "ColourModulator"}, {"ColourTranslate", "ColourTranslate"}};
  p.fields = {{"MatDiffuseColour", Own({material.r, material.g, material.b, material.a})},
              {"GeomName_TextureMatrix", std::move(textureMatrix)}};
  return p;
}

class VyxFixture : public membertest::MemberFixture {
 protected:
  void SetUp() override {
    MemberFixture::SetUp();
    g_vyx = {{1, 1, 1, 1}, {0, 0, 0, 0}, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, -0.5f, 1}}};
    for (const worldtest::Registered& r : kVariables) QelGL::DynamicLoader::RegisterVar(r.name, r.data);
  }
  void TearDown() override {
    for (const worldtest::Registered& r : kVariables) QelGL::DynamicLoader::UnRegisterVar(r.name);
    QelGL::RenderMethod::gCleanUpFunction = nullptr;
    QelGL::GeoPrimStateExtension::DisableCoPlanarZMode();
    MemberFixture::TearDown();
  }

  void BindTexture(size_t prim, QelGL::TAR* texture) {
    PrimAt(prim)->GetFields()[tools::MemberFieldSlot(kTextured, "Texture")].data.Set(texture);
  }

  // One model draw of the primitives in order, each one's calls apart.
  std::vector<std::vector<std::string>> DrawModel(const std::vector<size_t>& prims) {
    StartModel();
    std::vector<std::vector<std::string>> logs;
    for (size_t i : prims) logs.push_back(Logged(PrimAt(i)));
    return logs;
  }
};

}  // namespace vyxtest
