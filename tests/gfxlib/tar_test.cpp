// Texture references: formats by image type, wrap rules, level-of-detail states, the texture
// records of model files and texture arrays from property text.
#include "gfxlib/tar.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "corelib/byteorder.h"
#include "gfxlib/dynamicloader.h"
#include "gfxlib/rendercontextbase.h"
#include "gfxlib/services.h"
#include "gfxlib/typehooks.h"
#include "platform/gx/gx_host.h"
#include "platform/gx/gx_state.h"
#include "sizecheckinghooks.h"
#include "system/alloc.h"
#include "writers/modelfile.h"
#include "writers/shpg.h"

namespace {

using QelGL::TAR;
using QelGL::TARExtension;

// An image of the given type in arena memory (below 4 GiB), with a 16-bit palette for the
// colour-index types.
class Image {
 public:
  Image(uint8_t id, int width, int height, unsigned mipLevels = 0) {
    mallocinit();
    const bool indexed = id == 0x18 || id == 0x19 || id == 0x1A;
    m_shape = SHAPE_create(width, height, 32, 0, 0, 0);
    // Colour-index types need a palette, so the 32-bit image is replaced by an 8-bit one with
    // 16-bit palette colours.
    if (indexed) {
      SHAPE_destroy(m_shape);
      m_shape = SHAPE_create(width, height, 8, 16, 0, 0);
    }
    // The type is overwritten after creation, so the pixel storage is sized for 32 or 8 bits
    // whatever the type says. The tests using this class read settings and addresses, not pixels.
    m_shape->id = id;
    // `mipLevels` counts the levels below the full-size one: 3 here is reported as 4 by MipLevels
    // for a 64 x 64 image. The OR relies on those flag bits being zero after creation.
    m_shape->flags = uint32_t(m_shape->flags) | (mipLevels << SHAPE_FLAG_MIPSHIFT);
  }
  ~Image() { SHAPE_destroy(m_shape); }
  // The destructor frees the shape, so a copy would free it a second time.
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  SHAPE* get() const { return m_shape; }

 private:
  SHAPE* m_shape;
};

// Returns a decoded snapshot. Call it again after each Use or setter, since an earlier result does
// not follow later changes.
gxi::TexObj Obj(const TAR& tar) { return gxi::ReadTexObj(tar.Extension().TexObj()); }

TEST(TAR, FormatAndPaletteByImageType) {
  struct Case {
    uint8_t id;
    u32 format;
    bool palettised;
  };
  // Type 0x05 shares GX_TF_CMPR with 0x1E. The three colour-index types are the palettised ones.
  const Case cases[] = {
      {0x10, GX_TF_I4, false},     {0x11, GX_TF_I8, false},     {0x12, GX_TF_IA4, false},   {0x13, GX_TF_IA8, false},
      {0x14, GX_TF_RGB565, false}, {0x15, GX_TF_RGB5A3, false}, {0x16, GX_TF_RGBA8, false}, {0x18, GX_TF_C4, true},
      {0x19, GX_TF_C8, true},      {0x1A, GX_TF_C14X2, true},   {0x1E, GX_TF_CMPR, false},  {0x05, GX_TF_CMPR, false},
  };
  for (const Case& c : cases) {
    Image image(c.id, 16, 16);
    TAR tar(image.get());
    EXPECT_EQ(tar.Extension().Format(), c.format) << int(c.id);
    EXPECT_EQ(tar.Extension().IsPalettised(), c.palettised) << int(c.id);
    EXPECT_EQ(Obj(tar).format, c.format) << int(c.id);
    // The texture object keeps a 32-bit address, so the comparison holds only because the image
    // lies in low arena memory.
    EXPECT_EQ(Obj(tar).image, uint32_t(uintptr_t(SHAPE_data(image.get()))));
    if (c.palettised) {
      const gxi::TlutObj palette = gxi::ReadTlutObj(tar.Extension().TlutObj());
      EXPECT_EQ(palette.format, uint32_t(GX_TL_RGB565));
      // The count comes from the palette stored with the image, not from the index width: even
      // GX_TF_C4, whose 4-bit indices reach 16 colours, reports the 256 created by Image.
      EXPECT_EQ(palette.entries, 256);
      EXPECT_EQ(palette.lut, uint32_t(uintptr_t(SHAPE_data(SHAPE_clut(image.get())))));
    }
  }
}

TEST(TAR, WrapRulesFollowPowersOfTwo) {
  // 64 is a power of two and 48 is not, so the two axes can be told apart. With one unsuitable
  // side, both axes start clamped.
  Image image(0x16, 64, 48);
  TAR tar(image.get());
  EXPECT_EQ(tar.ClampModeU(), GX_CLAMP);
  EXPECT_EQ(tar.ClampModeV(), GX_CLAMP);
  // The request is accepted and returns true, yet both axes stay clamped: this setter looks at the
  // two sides together.
  EXPECT_TRUE(tar.SetClampMode(QelGL::CM_WRAP));
  EXPECT_EQ(tar.ClampModeU(), GX_CLAMP);
  EXPECT_EQ(tar.ClampModeV(), GX_CLAMP);
  // The extension's setters judge each axis alone, so U repeats over its 64 texels while V stays
  // clamped over its 48. The texture object shows the change without a call to Use.
  tar.Extension().SetClampModeU(QelGL::GCCM_WRAP);
  tar.Extension().SetClampModeV(QelGL::GCCM_WRAP);
  EXPECT_EQ(tar.ClampModeU(), GX_REPEAT);
  EXPECT_EQ(tar.ClampModeV(), GX_CLAMP);
  EXPECT_EQ(Obj(tar).wrapS, GX_REPEAT);
  EXPECT_EQ(Obj(tar).wrapT, GX_CLAMP);

  // With both sides powers of two, the reference starts out repeating and accepts mirroring.
  Image square(0x16, 64, 64);
  TAR wrapped(square.get());
  EXPECT_EQ(wrapped.ClampModeU(), GX_REPEAT);
  wrapped.SetClampMode(QelGL::CM_MIRROR);
  EXPECT_EQ(Obj(wrapped).wrapT, GX_MIRROR);
}

// A model's texture object takes another image (a swapped skin) and keeps its wrap.
TEST(TAR, SwapShapeReplacesTheImageAndKeepsTheWrap) {
  // Both sizes are powers of two, so mirroring is allowed before and after the swap, and the kept
  // wrap is not a result of the size rule.
  Image first(0x16, 64, 64), second(0x16, 32, 32);
  TAR tar(first.get());
  tar.SetClampMode(QelGL::CM_MIRROR);
  EXPECT_TRUE(tar.SwapShape(second.get()));
  EXPECT_EQ(tar.GetShape(), second.get());
  EXPECT_EQ(Obj(tar).wrapS, GX_MIRROR);
  EXPECT_EQ(Obj(tar).wrapT, GX_MIRROR);
}

TEST(TAR, LevelsFiltersAndBias) {
  // Three smaller levels are stored, but a height of 48 is not a power of two, so only the
  // full-size level is used: the largest level of detail is 0 and the filter is plain linear.
  Image tall(0x16, 64, 48, 3);
  TAR one(tall.get());
  EXPECT_EQ(one.Extension().MipLevels(), 1u);
  one.Use();
  EXPECT_EQ(Obj(one).maxLod, 0.0f);
  EXPECT_EQ(Obj(one).minFilter, GX_LINEAR);

  Image square(0x16, 64, 64, 3);
  TAR four(square.get());
  // The full-size level plus three smaller ones makes 4, and the largest level of detail after Use
  // is 4 - 1 = 3.
  EXPECT_EQ(four.Extension().MipLevels(), 4u);
  four.Use();
  EXPECT_EQ(Obj(four).maxLod, 3.0f);
  EXPECT_EQ(Obj(four).minFilter, GX_LIN_MIP_LIN);
  EXPECT_TRUE(four.SetMIPMAPMode(QelGL::MMM_OFF));
  // The filter and level-of-detail state is read after Use, which brings the texture object in
  // line with the modes set before it.
  four.Use();
  EXPECT_EQ(Obj(four).maxLod, 0.0f);
  EXPECT_TRUE(four.SetFilterMode(QelGL::FM_POINT));
  four.Use();
  EXPECT_EQ(Obj(four).minFilter, GX_NEAR);
  // A refused mode leaves the earlier one in place, as the FM_POINT read back below shows.
  EXPECT_FALSE(four.SetFilterMode(QelGL::FM_INVALID));
  int filter = 0;
  EXPECT_TRUE(four.GetFilterMode(filter));
  EXPECT_EQ(filter, QelGL::FM_POINT);

  // Above the range, the call returns false but still stores the nearest limit: 5.0 becomes 3.99.
  // The lower limit of -4.0 is itself accepted, while -4.5 returns false and the bias reads -4.0.
  EXPECT_FALSE(four.SetMIPMAPLODBias(5.0f));
  EXPECT_FLOAT_EQ(four.MIPMAPLODBias(), 3.99f);
  EXPECT_TRUE(four.SetMIPMAPLODBias(-4.0f));
  EXPECT_FLOAT_EQ(four.MIPMAPLODBias(), -4.0f);
  EXPECT_FALSE(four.SetMIPMAPLODBias(-4.5f));
  EXPECT_FLOAT_EQ(four.MIPMAPLODBias(), -4.0f);
  four.Extension().SetLODBiasClamp(true);
  four.SetFilterMode(QelGL::FM_ANISOTROPIC);
  // Carries the bias, its clamp flag and the anisotropic filter into the texture object together.
  four.Use();
  EXPECT_FLOAT_EQ(Obj(four).lodBias, -4.0f);
  EXPECT_EQ(Obj(four).biasClamp, 1);
  EXPECT_EQ(Obj(four).maxAniso, GX_ANISO_4);
}

TEST(TAR, ColourIndexImagesRefuseFilteringModes) {
  Image image(0x19, 16, 16);
  TAR tar(image.get());
  // For a colour-index image the setters return false, and the level-of-detail mode stays at
  // MMM_NEAREST.
  EXPECT_FALSE(tar.SetFilterMode(QelGL::FM_POINT));
  EXPECT_FALSE(tar.SetMIPMAPMode(QelGL::MMM_LINEAR));
  EXPECT_EQ(tar.MIPMAPMode(), QelGL::MMM_NEAREST);
  auto& filterOverride = QelGL::RenderContextExtensionBase::gOverrideFilterMode;
  // The override is global, so it is set just for this Use and put back to -1 straight after,
  // before it can affect another test.
  filterOverride = QelGL::FM_ANISOTROPIC;
  tar.Use();
  filterOverride = -1;
  // Even the override does not bring anisotropic filtering to a palettised image.
  EXPECT_EQ(Obj(tar).maxAniso, GX_ANISO_1);  // bilinear
  EXPECT_EQ(Obj(tar).minFilter, GX_LINEAR);
  // Use without arguments takes palette slot 0.
  EXPECT_EQ(Obj(tar).tlut, 0);
}

TEST(TAR, ThirtyTwoBitPalettesUseTwoSlotsAndMaps) {
  mallocinit();
  // 4-bit indices with a palette of 32-bit colours, which has to be loaded as two halves of 16-bit
  // entries.
  SHAPE* s = SHAPE_create(8, 8, 4, 32, 0, 0);
  ASSERT_NE(s, nullptr);
  TAR tar(s);
  TARExtension::Use(&tar, GX_TEXMAP2, 4);
  // The first half goes to slot 4 as asked and the second to 4 + 1 = 5. The reference's texture
  // object is left on the second.
  EXPECT_EQ(Obj(tar).tlut, 5);
  SHAPE_destroy(s);
}

// 20 colours: the second half starts at byte 64 of the palette's 80, so 8 of its colours fit.
TEST(TAR, TheSecondHalfOfA32BitPaletteStaysInsideThePalette) {
  mallocinit();
  tools::ShpgImage picture;
  picture.name = "odd";
  picture.id = 0x18;
  picture.width = picture.height = 8;
  // 8 x 8 texels at 4 bits each take 32 bytes.
  picture.pixels.assign(32, 0);
  picture.paletteId = 0x33;
  picture.paletteEntries = 20;
  // 20 colours of 4 bytes each. One half takes 20 x 2 = 40 bytes, and the next 32-byte boundary is
  // 64, which leaves 80 - 64 = 16 bytes, or 8 entries, for the second half.
  picture.palette.assign(80, 0x44);
  const std::vector<uint8_t> bytes = tools::WriteShpg({picture});
  auto* archive = static_cast<uint8_t*>(ZNK_allocalign(ZNK_LABEL, bytes.size(), 32, ZNK_ALLOC_STD));
  std::memcpy(archive, bytes.data(), bytes.size());
  TAR tar(SHAPE_image(archive, 0));
  // The log is emptied first and recording is on only around Use, so the palette loads compared
  // below come from this one call.
  GXHostClearCallLog();
  GXHostSetCallLog(true);
  tar.Use();
  GXHostSetCallLog(false);
  std::vector<std::string> loads;
  // Keeps the lines that begin with a palette load and drops the other calls. The lines are
  // copied, so they outlast the clearing of the log below.
  for (const std::string& line : GXHostCallLog())
    if (line.rfind("GXLoadTlut(", 0) == 0) loads.push_back(line);
  GXHostClearCallLog();
  EXPECT_EQ(loads, (std::vector<std::string>{"GXLoadTlut(0, fmt 0, 20 entries)", "GXLoadTlut(1, fmt 0, 8 entries)"}));
  ZNK_free(archive);
}

TEST(TAR, ALoneReferenceComesFromTheLibraryHooksWithItsRecordSize) {
  Image image(0x16, 16, 16);
  SizeCheckingHooks::Scope hooks;
  TAR* tar = new TAR(image.get());
  ASSERT_EQ(SizeCheckingHooks::Live().count(tar), 1u);
  // The same 88 bytes that a texture record takes in a model file, as the record test below lays
  // them out.
  EXPECT_EQ(SizeCheckingHooks::Live()[tar], 88u);
  EXPECT_EQ(tar->GetShape(), image.get());
  // Deleting must hand the same size back to the hooks, or it would count as a bad free.
  delete tar;
  EXPECT_TRUE(SizeCheckingHooks::Live().empty());
  EXPECT_EQ(SizeCheckingHooks::BadFrees(), 0);
}

TEST(TAR, TexCoordGeneratorsAreRecordedAndReset) {
  // Generator 2 gets settings that differ from the defaults checked below, so the loop shows that
  // the reset really restores them.
  TARExtension::SetTexCoordGen(2, GX_TG_MTX3x4, GX_TG_POS, 30, true, 64);
  EXPECT_EQ(TARExtension::gTexGens[2].source, uint32_t(GX_TG_POS));
  EXPECT_TRUE(TARExtension::gTexGens[2].normalise);
  TARExtension::ResetTexCoordGens();
  for (int i = 0; i < TARExtension::kNumTexGens; ++i) {
    EXPECT_EQ(TARExtension::gTexGens[i].type, uint32_t(GX_TG_MTX2x4));
    // After a reset, generator i reads texture coordinate i: generator 2 goes from GX_TG_POS back
    // to the source GX_TG_TEX0 + 2.
    EXPECT_EQ(TARExtension::gTexGens[i].source, uint32_t(GX_TG_TEX0 + i));
    EXPECT_EQ(TARExtension::gTexGens[i].matrix, uint32_t(GX_IDENTITY));
    EXPECT_EQ(TARExtension::gTexGens[i].postMatrix, uint32_t(GX_PTIDENTITY));
  }
  TARExtension::SetNumTexGens(3);
  EXPECT_EQ(TARExtension::gNumTexGens, 3);
}

// An archive whose one image is registered under a name with trailing spaces dropped.
class Registered {
 public:
  Registered() {
    mallocinit();
    tools::ShpgImage image;
    image.name = "ab";
    image.id = 0x14;
    image.width = image.height = 4;
    // 4 x 4 texels at 16 bits each take 32 bytes.
    image.pixels = std::vector<uint8_t>(32, 0x33);
    const std::vector<uint8_t> bytes = tools::WriteShpg({image});
    m_archive = static_cast<uint8_t*>(ZNK_allocalign(ZNK_LABEL, bytes.size(), 32, ZNK_ALLOC_STD));
    std::memcpy(m_archive, bytes.data(), bytes.size());
    QelGL::DynamicLoader::RegisterShapes(m_archive);
  }
  ~Registered() {
    // Unregister before freeing: the symbol pool holds a pointer to the image inside this archive.
    QelGL::DynamicLoader::UnRegisterShapes(m_archive);
    ZNK_free(m_archive);
  }
  // Points into the archive, so it is valid only while this object lives.
  SHAPE* image() const { return SHAPE_image(m_archive, 0); }

 private:
  uint8_t* m_archive;
};

// A model file's texture record links to a registered image by its 4-character name; a record
// whose image is missing shows the fallback image.
TEST(TARHooks, ModelTextureRecordsLinkToImages) {
  Registered set;
  ASSERT_NE(set.image(), nullptr);
  bool found = false;
  // The pool's key is the image name with "shape_" in front and without the padding that the
  // record below carries in its 4-character name.
  EXPECT_EQ(QelGL::DynamicLoader::gSymbolPool.Search("shape_ab", found), set.image());

  std::vector<uint8_t> records(88 * 2, 0);
  // A marker in the first word of the record. Linking must leave it alone, which is checked after
  // loading.
  corelib::StoreBE<uint32_t>(records.data(), 0xC0DE);
  std::memcpy(records.data() + 4, "ab  ", 4);
  // The wrap for U: 1 comes out as GX_REPEAT below, while V, left at zero, comes out as GX_CLAMP.
  // The record decides here, since a fresh reference to a 4 x 4 image would repeat on both axes.
  corelib::StoreBE<uint32_t>(records.data() + 28, 1);
  std::memcpy(records.data() + 88 + 4, "none", 4);
  tools::ModelFileDesc desc;
  desc.sections = {{".data", records}};
  // The last two numbers place the records at offsets 0 and 88, each 88 bytes long.
  desc.symbols = {{"wall", "QelGL::TAR", 0, 0, 88}, {"lost", "QelGL::TAR", 0, 88, 88}};
  tools::ModelFileLayout layout;
  const std::vector<uint8_t> file = tools::WriteModelFile(desc, &layout);
  auto* image = static_cast<uint8_t*>(ZNK_allocalign(ZNK_LABEL, file.size(), 32, ZNK_ALLOC_STD));
  std::memcpy(image, file.data(), file.size());

  // Registered before the loader is built, which looks up the constructor for the records by this
  // type name. It is removed only after the block below has destroyed the loader.
  QelGL::DynamicLoader::gConsPool.AddType("QelGL::TAR", QelGLInternal::TARConstructor, QelGLInternal::TARDestructor);
  {
    QelGL::DynamicLoader loader(image, uint32_t(file.size()), nullptr);
    ASSERT_TRUE(loader.IsValid());
    // The records are turned into texture references in place, so they are read straight from the
    // file image, which must outlive the loader.
    const auto* wall = reinterpret_cast<const TAR*>(image + layout.dataOffsets[0]);
    const auto* lost = reinterpret_cast<const TAR*>(image + layout.dataOffsets[0] + 88);
    EXPECT_EQ(wall->GetShape(), set.image());
    EXPECT_EQ(wall->ClampModeU(), GX_REPEAT);
    EXPECT_EQ(wall->ClampModeV(), GX_CLAMP);
    EXPECT_EQ(corelib::LoadBE<uint32_t>(image + layout.dataOffsets[0]), 0xC0DEu);
    EXPECT_EQ(lost->GetShape(), QelGLInternal::FailedShape());
    // Rules out that the comparison above matched two null pointers.
    ASSERT_NE(QelGLInternal::FailedShape(), nullptr);
  }
  QelGL::DynamicLoader::gConsPool.RemoveType("QelGL::TAR");
  ZNK_free(image);
}

TEST(TARHooks, PropertyTextBuildsArrays) {
  Registered set;
  int count = 0;
  bool destroy = false;
  // The settings apply in the order of the text, and SHAPENAME gives both the image and the number
  // of elements. The GCEXTOBJ_ prefix reaches a setter of the extension.
  void* array = QelGLInternal::RuntimeAllocTARConstructor(
      "SetFilterMode=QelGL::FM_POINT;SHAPENAME=ab,3;UID=7;SetMIPMAPLODBias=1.5;"
      "GCEXTOBJ_SetClampModeU=QelGL::GCCM_MIRROR;SetMIPMAPMode=QelGL::MMM_OFF",
      nullptr, count, destroy, "arr");
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(count, 3);
  EXPECT_TRUE(destroy);
  for (int i = 0; i < 3; ++i) {
    // Array elements lie 96 bytes apart, not the 88 of a lone reference, so each is addressed by
    // bytes.
    const auto* tar = reinterpret_cast<const TAR*>(static_cast<uint8_t*>(array) + i * 96);
    EXPECT_EQ(tar->GetShape(), set.image()) << i;
    EXPECT_EQ(tar->FilterMode(), QelGL::FM_BILINEAR) << i;  // set before the image: no effect
    EXPECT_FLOAT_EQ(tar->MIPMAPLODBias(), 1.5f) << i;
    EXPECT_EQ(tar->ClampModeU(), GX_MIRROR) << i;
    EXPECT_EQ(tar->MIPMAPMode(), QelGL::MMM_OFF) << i;
  }
  QelGLInternal::RuntimeAllocTARDestructor(array, count);

  struct Case {
    const char* text;
    bool built;
    int count;
  };
  // Without SHAPENAME there is nothing to build. A count of 99999999999 does not fit in 32 bits
  // and is refused, while an unknown mode name does not stop the array from being built.
  const Case cases[] = {
      {"SHAPENAME=zz,0", true, 1},  // a missing image falls back; a count below 1 counts as 1
      {"SHAPENAME=ab", true, 1},
      {"SetFilterMode=QelGL::FM_POINT", false, 0},
      {"SHAPENAME=ab,99999999999", false, 0},
      {"SHAPENAME=ab,1;SetClampMode=QelGL::NOPE", true, 1},
  };
  for (const Case& c : cases) {
    // Reset for each case, so that a refused text cannot pass or fail on the count of the case
    // before.
    count = 0;
    testing::internal::CaptureStdout();
    void* built = QelGLInternal::RuntimeAllocTARConstructor(c.text, nullptr, count, destroy, "arr");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(built != nullptr, c.built) << c.text;
    EXPECT_EQ(count, c.count) << c.text;
    // The count to pass is the one the constructor returned, not the one in the text: "zz,0" asks
    // for 0 but builds 1 element.
    if (built) QelGLInternal::RuntimeAllocTARDestructor(built, count);
  }
}

}  // namespace
