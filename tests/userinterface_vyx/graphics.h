#pragma once
// The platform layer over a started graphics device, and movie archives whose rendering units
// are model files and whose bitmaps are shape archives.

#include <cstring>
#include <string>
#include <vector>

#include "corelib/byteorder.h"
#include "fixture.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/materials/materials.h"
#include "gfxlib/model.h"
#include "gfxlib/viewport.h"
#include "tests/gfxlib_materials/memberfixture.h"
#include "writers/membergeoprim.h"
#include "writers/modelfile.h"
#include "writers/vyxunits.h"
#include "writers/worldgeoprim.h"

namespace vyxaux_test {

inline constexpr float kStageW = 64, kStageH = 48;

// The big-endian bytes of a 4 x 4 matrix.
inline std::vector<uint8_t> MatrixBytes(const float (&m)[4][4]) {
  std::vector<uint8_t> bytes(64);
  for (int i = 0; i < 16; ++i) corelib::StoreBE<float>(bytes.data() + 4 * i, m[i / 4][i % 4]);
  return bytes;
}
inline std::vector<uint8_t> IdentityBytes() {
  const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  return MatrixBytes(identity);
}

// A flat-coloured quad from (x0, y0) to (x1, y1) at depth z, in the mesh colour member.
inline tools::MemberGeoPrimDesc Quad(float x0, float y0, float x1, float y1, float z, const uint8_t (&rgba)[4]) {
  return tools::VyxFlatRectangle(x0, y0, x1, y1, z, rgba);
}

using UnitDef = tools::VyxUnitDef;

// One model per unit, each drawing its own primitive.
inline std::vector<uint8_t> UnitsFile(const std::vector<UnitDef>& units) { return tools::WriteVyxUnits(units); }

inline tools::ModelVariableDesc DataVariable(const std::string& name, std::vector<uint8_t> data) {
  tools::ModelVariableDesc v;
  v.name = name;
  v.data.data = std::move(data);
  return v;
}

// The device, the engine variables and a volatile buffer of the member tests, a 64 x 48 screen
// viewport, and the platform layer over it.
class GraphicsTest : public membertest::MemberFixture, protected Platform {
 protected:
  void SetUp() override {
    MemberFixture::SetUp();
    QelGLMaterials::ReferenceAll();
    m_screen = m_device->NewRenderContext();
    m_screen->SetSize(kStageW, kStageH);
    m_view = m_screen->NewViewPort();
    m_view->SetShape(0, 0, kStageW, kStageH, 0, 1);
    m_view->SetOrthographicScreenSpace(0, 1);
    StartPlatform(m_view, nullptr);
  }
  void TearDown() override {
    StopPlatform();
    MemberFixture::TearDown();
  }

  // A resident movie "m" of these members, its archive in a block the platform layer frees.
  VyxAuxLayerInfo* Resident(const tools::VyxArchiveDef& def) {
    const std::vector<uint8_t> archive = tools::BuildVyxArchive(def);
    auto* image = static_cast<uint8_t*>(SlotAlloc(unsigned(archive.size())));
    std::memcpy(image, archive.data(), archive.size());
    void *movie, *constants;
    uint32_t movieSize, constantsSize;
    VyxAuxLayerInfo* record = VyxAuxQelGLVANT_ResolveData(image, uint32_t(archive.size()), def.name.c_str(), &movie,
                                                          &movieSize, &constants, &constantsSize);
    EXPECT_NE(record, nullptr);
    if (record) record->ownsImage = 1;
    return record;
  }
  static tools::VyxArchiveDef Archive(std::vector<uint8_t> geometry) {
    tools::VyxArchiveDef def;
    def.name = "m";
    def.image = ShapeMovie().image;
    def.constants = ShapeMovie().constants;
    def.geometry = std::move(geometry);
    return def;
  }

  QelGL::RenderContext* m_screen = nullptr;
  QelGL::ViewPort* m_view = nullptr;
};

}  // namespace vyxaux_test
