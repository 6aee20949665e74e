// Rendering units, bitmaps and masks over a started device: units found by their decimal names,
// texture matrices scaled by the bitmap's power-of-two size, the shared colour variables, and
// the depth-buffer masks as the graphics layer's call log shows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "gfxlib/dynamicloader.h"
#include "graphics.h"
#include "uimovie/vyxrenderingcontext.h"
#include "writers/shpg.h"

namespace {

using vyxaux_test::DataVariable;
using vyxaux_test::GraphicsTest;
using vyxaux_test::IdentityBytes;
using vyxaux_test::Quad;
using vyxaux_test::UnitDef;
using vyxaux_test::UnitsFile;

// Drives the graphics layer's free functions directly, over small archives built in memory and
// made resident first. Unit, Image and MatrixOf are the helpers: the first two supply geometry and
// bitmaps, the last reads a matrix back out of the loaded model, so a test sees what binding a
// bitmap really changed. Drawing is judged by shared variables and by counted lines of the host's
// call log. The mask tests share the global mask table and count, so each of them releases what it
// pushed before it ends.
constexpr uint8_t kRed[4] = {255, 0, 0, 255};

UnitDef Unit(const std::string& name, std::vector<tools::ModelVariableDesc> variables = {}) {
  return {name, std::move(variables), Quad(0, 0, 8, 8, 0, kRed)};
}

// The 4 x 4 matrix of a unit's variable.
std::vector<float> MatrixOf(void* unit, const char* name) {
  const QelGL::Model::VariableTable variables = static_cast<QelGL::Model*>(unit)->GetVariables();
  const auto it = variables.find(name);
  std::vector<float> m;
  // A missing variable gives an empty vector, so a caller checks the size before it trusts an
  // index.
  if (it == variables.end()) return m;
  // The model data is big-endian whatever the host is; element i lies at byte 4 * i, so m[5] comes
  // from byte 20.
  for (int i = 0; i < 16; ++i) m.push_back(corelib::LoadBE<float>(static_cast<uint8_t*>(it->GetData()) + 4 * i));
  return m;
}

tools::ShpgImage Image(const std::string& name, int width, int height) {
  tools::ShpgImage image;
  image.name = name;
  image.id = 0x16;  // RGBA8
  image.width = width;
  image.height = height;
  image.tiled = false;
  // Four bytes a pixel: 100 x 1 gives 400 bytes. The casts come before the product, so it is not
  // computed in int.
  image.pixels.assign(size_t(width) * size_t(height) * 4, 0x80);
  return image;
}

class UnitsTest : public GraphicsTest {};

TEST_F(UnitsTest, UnitsAreFoundByTheirDecimalNames) {
  // "shape" is no decimal number; it shows that such a name may stand beside numbered units.
  VyxAuxLayerInfo* record = Resident(Archive(UnitsFile({Unit("3"), Unit("17"), Unit("shape")})));
  ASSERT_NE(record, nullptr);
  ASSERT_NE(record->linker, nullptr);
  void* unit = loadRenderingUnit(record, 17);
  EXPECT_NE(unit, nullptr);
  EXPECT_NE(loadRenderingUnit(record, 3), unit);
  // Unit 17 was asked for before unit 3, so this is the highest number and not merely the last one
  // loaded.
  EXPECT_EQ(record->highestUnitId, 17);
  EXPECT_EQ(loadRenderingUnit(record, 4), nullptr);
  // A lookup that finds nothing leaves the highest number alone.
  EXPECT_EQ(record->highestUnitId, 17);

  // An archive without units is still resident, with a null linker, and asking it for a unit must
  // give null.
  VyxAuxLayerInfo* bare = Resident(Archive({}));
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->linker, nullptr);
  EXPECT_EQ(loadRenderingUnit(bare, 3), nullptr);
}

TEST_F(UnitsTest, GeometryThatDoesNotLinkGivesNoUnits) {
  std::vector<uint8_t> broken = UnitsFile({Unit("3")});
  // Half a file cannot be linked. The record itself stays usable, but neither linker nor
  // allocation may be left pointing at the failed geometry.
  broken.resize(broken.size() / 2);
  VyxAuxLayerInfo* record = Resident(Archive(broken));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->linker, nullptr);
  EXPECT_EQ(record->geometryAllocation, nullptr);
  EXPECT_EQ(loadRenderingUnit(record, 3), nullptr);
}

TEST_F(UnitsTest, TextureSizeIsTheSmallestPowerOfTwoNotBelow) {
  // Each pair is a size and its texture size. Zero gives 1, so the reciprocal used as a matrix
  // scale never divides by zero; 128 stays while 257 goes up to 512.
  const int cases[][2] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {100, 128}, {128, 128}, {256, 256}, {257, 512}};
  for (const auto& c : cases) EXPECT_EQ(VyxAuxTextureSize(c[0]), c[1]) << c[0];
}

TEST_F(UnitsTest, BindingABitmapScalesItsTextureMatricesByThePowerOfTwoSize) {
  tools::VyxArchiveDef def = Archive(UnitsFile({
      Unit("3", {DataVariable("Matrix::5::TextureMatrix", IdentityBytes()),
                 DataVariable("Matrix::7::TextureMatrix", IdentityBytes())}),
      // Past the 512 units that take bitmaps: left alone.
      Unit("600", {DataVariable("Matrix::5::TextureMatrix", IdentityBytes())}),
  }));
  // Bitmap 5 rounds up to a 128 x 1 texture, while 7 is already a power of two both ways.
  def.bitmaps = tools::WriteShpg({Image("5", 100, 1), Image("7", 128, 64)});
  VyxAuxLayerInfo* record = Resident(def);
  ASSERT_NE(record, nullptr);
  void* unit = loadRenderingUnit(record, 3);
  void* high = loadRenderingUnit(record, 600);
  ASSERT_TRUE(unit && high);

  void* narrow = loadTexture(record, 5);
  ASSERT_NE(narrow, nullptr);
  // The loaded shape keeps the bitmap's own width, so the 128 in the scale below comes from
  // rounding at the binding.
  EXPECT_EQ(static_cast<SHAPE*>(narrow)->width.get(), 100);
  bindTexture(record, 5, narrow);
  std::vector<float> m = MatrixOf(unit, "Matrix::5::TextureMatrix");
  ASSERT_EQ(m.size(), 16u);
  // Elements 0, 5 and 10 are the diagonal, the scales in x, y and z. A width of 100 becomes 128,
  // hence 1/128 in x.
  EXPECT_FLOAT_EQ(m[0], 1.0f / 128);
  EXPECT_FLOAT_EQ(m[5], 1.0f) << "a bitmap 1 pixel high keeps its texture height";
  EXPECT_FLOAT_EQ(m[10], 1.0f);
  EXPECT_FLOAT_EQ(MatrixOf(unit, "Matrix::7::TextureMatrix")[0], 1.0f) << "another bitmap's matrix";
  EXPECT_FLOAT_EQ(MatrixOf(high, "Matrix::5::TextureMatrix")[0], 1.0f);

  void* square = loadTexture(record, 7);
  ASSERT_NE(square, nullptr);
  bindTexture(record, 7, square);
  // MatrixOf returns a copy, so the matrix has to be read again after the second binding.
  m = MatrixOf(unit, "Matrix::7::TextureMatrix");
  EXPECT_FLOAT_EQ(m[0], 1.0f / 128);
  EXPECT_FLOAT_EQ(m[5], 1.0f / 64);

  EXPECT_EQ(loadTexture(record, 6), nullptr);
}

TEST_F(UnitsTest, BitmapArchiveWhoseSizePassesItsMemberIsRefused) {
  tools::VyxArchiveDef def = Archive({});
  def.bitmaps = tools::WriteShpg({Image("5", 4, 4)});
  // The size at byte 4 is set 64 bytes past the real data. Only the bitmaps are refused for it:
  // the record still becomes resident.
  corelib::StoreLE<uint32_t>(def.bitmaps->data() + 4, uint32_t(def.bitmaps->size() + 64));
  VyxAuxLayerInfo* record = Resident(def);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(loadTexture(record, 5), nullptr);
}

TEST_F(UnitsTest, DrawingAUnitSetsTheSharedColourWithAlphaAtMost1) {
  VyxAuxLayerInfo* record = Resident(Archive(UnitsFile({Unit("3")})));
  void* unit = loadRenderingUnit(record, 3);
  ASSERT_NE(unit, nullptr);
  // Both rows hold alpha first: the factors, then the amounts added.
  VyxCXForm t{{1.5f, 2.0f, 0.5f, 0.25f}, {0.75f, 0.1f, 0.2f, 0.3f}};
  SetColourTransform(&t);
  // The shared variables are checked only after a draw, with the transform set before it.
  drawRenderingUnit(unit, kVyxMaskNone);
  // Alpha moves from first to last and 1.5 is held to 1; red keeps its 2.0, as only alpha is
  // limited.
  const float modulator[4] = {2.0f, 0.5f, 0.25f, 1.0f};
  const float translate[4] = {0.1f, 0.2f, 0.3f, 0.75f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(gfColourModulator[i], modulator[i]) << i;
    EXPECT_FLOAT_EQ(gfColourTranslate[i], translate[i]) << i;
  }
  bool found = false;
  // The name must lead to the very array the layer writes, not to a copy, or a model linked by
  // name would miss later colours.
  EXPECT_EQ(QelGL::DynamicLoader::GetRegisteredVar("ColourModulator", found), gfColourModulator);
  EXPECT_TRUE(found);
  EXPECT_EQ(QelGL::DynamicLoader::GetRegisteredVar("ColourTranslate", found), gfColourTranslate);
  EXPECT_TRUE(found);
  EXPECT_NE(QelGL::DynamicLoader::GetRegisteredVar("rm_GouraudVyx", found), nullptr);
  EXPECT_TRUE(found);
  EXPECT_NE(QelGL::DynamicLoader::GetRegisteredVar("rm_TextureVyx", found), nullptr);
  EXPECT_TRUE(found);
}

// Matches whole log lines, so the spelling of the arguments counts, 0x90 against 144 for instance.
int LoggedCount(const std::string& line) {
  return int(std::count(GXHostCallLog().begin(), GXHostCallLog().end(), line));
}

TEST_F(UnitsTest, MasksLiveInTheDepthBuffer) {
  const std::vector<tools::ModelVariableDesc> states = {
      DataVariable("GeoPrimState::State", tools::DefaultGeoPrimState())};
  VyxAuxLayerInfo* record = Resident(Archive(UnitsFile({Unit("1", states), Unit("2", states)})));
  void* first = loadRenderingUnit(record, 1);
  void* second = loadRenderingUnit(record, 2);
  ASSERT_TRUE(first && second);
  // Logging starts after the units are loaded, and each step clears the log, so a count covers one
  // step only.
  GXHostSetCallLog(true);

  // A push fills the viewport's depth and draws the mask depth-only.
  GXHostClearCallLog();
  drawRenderingUnit(first, kVyxMaskWrite);
  drawRenderingUnit(second, kVyxMaskWrite);
  EXPECT_EQ(nMaskModels, 2);
  // Each push: colour writes off, the full-viewport fill at the mask depth, colour writes on.
  EXPECT_EQ(LoggedCount("GXBegin(0x90, 1, 6)"), 2);
  EXPECT_EQ(LoggedCount("GXSetColorUpdate(0)"), 2);
  EXPECT_EQ(LoggedCount("GXSetColorUpdate(1)"), 2);
  // The mask's own render state drew with depth test 7 and is back at 3, depth writes on.
  const QelGL::Model::VariableTable variables = static_cast<QelGL::Model*>(first)->GetVariables();
  // The iterator points into the local table, which therefore has to live on until the check after
  // the first release.
  const auto state = variables.find("GeoPrimState::State");
  ASSERT_NE(state, variables.end());
  EXPECT_EQ(corelib::LoadBE<int32_t>(static_cast<uint8_t*>(state->GetData()) + 4), 3);
  EXPECT_EQ(corelib::LoadBE<int32_t>(static_cast<uint8_t*>(state->GetData()) + 44), 1);

  // Popping the first leaves the second, drawn again into a freshly filled depth buffer.
  GXHostClearCallLog();
  drawRenderingUnit(first, kVyxMaskRelease);
  ASSERT_EQ(nMaskModels, 1);
  // The remaining mask moves down into slot 0, so the table has no gaps.
  EXPECT_EQ(aMaskInfo[0].object, second);
  EXPECT_EQ(LoggedCount("GXBegin(0x90, 1, 6)"), 1);
  EXPECT_EQ(LoggedCount("GXSetColorUpdate(0)"), 1);
  EXPECT_EQ(corelib::LoadBE<int32_t>(static_cast<uint8_t*>(state->GetData()) + 4), 3);

  // After the last pop the depth buffer is cleared.
  GXHostClearCallLog();
  drawRenderingUnit(second, kVyxMaskRelease);
  EXPECT_EQ(nMaskModels, 0);
  EXPECT_EQ(LoggedCount("GXSetZMode(1, 7, 1)"), 1);
  // The primitive may be logged in hexadecimal or decimal; 0x80 is 128, so both spellings are
  // counted and their sum must be one.
  EXPECT_EQ(LoggedCount("GXBegin(0x80, 5, 4)") + LoggedCount("GXBegin(128, 5, 4)"), 1)
      << ::testing::PrintToString(GXHostCallLog());
}

TEST_F(UnitsTest, MasksPastTheSixteenAreRefused) {
  // The objects are invented, distinct addresses, 0x1000 to 0x1010, which serve only to tell the
  // masks apart.
  for (int i = 0; i < 17; ++i) CommonDraw(reinterpret_cast<void*>(uintptr_t(0x1000 + i)), 1, kVyxMaskWrite);
  EXPECT_EQ(nMaskModels, 16);
  // The last slot still holds 0x100F: the seventeenth push did not overwrite it.
  EXPECT_EQ(aMaskInfo[15].object, reinterpret_cast<void*>(uintptr_t(0x1000 + 15)));
  // The refused mask's release leaves the sixteen that are active.
  CommonDraw(reinterpret_cast<void*>(uintptr_t(0x1000 + 16)), 1, kVyxMaskRelease);
  EXPECT_EQ(nMaskModels, 16);
  EXPECT_EQ(aMaskInfo[15].object, reinterpret_cast<void*>(uintptr_t(0x1000 + 15)));
  // The mask table outlives the test, so it is emptied here.
  for (int i = 0; i < 16; ++i) CommonDraw(reinterpret_cast<void*>(uintptr_t(0x1000 + i)), 1, kVyxMaskRelease);
  EXPECT_EQ(nMaskModels, 0);
}

TEST_F(UnitsTest, StageIsTheViewportAndTheBackgroundTurnsToRedGreenBlueAlpha) {
  EXPECT_EQ(getStageWidth(), 64.0f);
  EXPECT_EQ(getStageHeight(), 48.0f);
  // The argument has alpha in its top byte: 0x80112233 is alpha 0x80, then 0x11, 0x22 and 0x33 for
  // red, green and blue.
  SetBackgroundColour(0x80112233u);
  const QelGL::Colour c = m_view->GetBackgroundColour();
  EXPECT_EQ(c.r, 0x11);
  EXPECT_EQ(c.g, 0x22);
  EXPECT_EQ(c.b, 0x33);
  EXPECT_EQ(c.a, 0x80);
}

}  // namespace
