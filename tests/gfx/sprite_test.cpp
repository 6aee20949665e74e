// Sprites: their images from archives, files, lent buffers and the level's sprite definitions
// (with the choice of the game language's image), the vertices their draws send and where they
// land, and a quad and a polygon against their golden picture.
#include "gfx/sprite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "corelib/crc32.h"
#include "corelib/filesys.h"
#include "gamerecords/gamesettings.h"
#include "gfxlib/tar.h"
#include "loading/resourcemanager/defaulttype.h"
#include "platform/dvd/dvd.h"
#include "platform/dvd/dvd_host.h"
#include "platform/os/persistent.h"
#include "system/assettable.h"
#include "system/registry.h"
#include "testing/memorystreamfile.h"
#include "testing/picture.h"
#include "testing/resourcestream.h"
#include "testing/tempdisc.h"
#include "twod_fixture.h"
#include "writers/gxtexture.h"
#include "writers/resourcestream.h"
#include "writers/shpg.h"

namespace {

using twod::TwoDTest;
using Velmora::ResourceManager;

// An archive of one RGBA8 image of w x h texels: a checker of white and `dark`, lit at (0, 0).
std::vector<uint8_t> Archive(int w, int h, uint8_t dark = 90) {
  std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
      // The checks are two texels wide and high: (1, 1) gives 0 + 0 and is white, (2, 0) gives 1 +
      // 0 and is dark, (2, 2) gives 1 + 1 and is white again.
      p[0] = p[1] = p[2] = (x / 2 + y / 2) % 2 ? dark : 255;
      p[3] = 255;
    }
  tools::ShpgImage image;
  image.id = 0x16;  // RGBA8
  image.width = w;
  image.height = h;
  // The texels above are laid out row by row, while a GX texture stores them in tiles, so they are
  // encoded before they go into the archive.
  image.pixels = tools::EncodeGXTexture(GX_TF_RGBA8, rgba, w, h);
  return tools::WriteShpg({image});
}

// Callers pass temporary vectors, so the pointer must lead into the copy that LowCopy makes and
// not into `bytes`, which is gone while the sprite still uses its image.
ShapeFile* InLowMemory(const std::vector<uint8_t>& bytes) {
  return reinterpret_cast<ShapeFile*>(tools::LowCopy(bytes).data());
}

// Adds an 8 x 8 checker sprite to the 2D fixture, with helpers that build runs of vertices and
// reduce captured ones to their x. As Run gives each vertex its index as x, the captured list
// shows directly which vertices were sent and in what order.
class SpriteTest : public TwoDTest {
 protected:
  void SetUp() override {
    TwoDTest::SetUp();
    CSprite::InitClass(nullptr);
    m_sprite = std::make_unique<CSprite>(InLowMemory(Archive(8, 8)));
    ASSERT_NE(m_sprite->GetTexture(), nullptr);
  }
  void TearDown() override {
    // The sprite is released before the base fixture goes down. Left to the member's destructor it
    // would outlive TearDown, and with it what the base had set up.
    m_sprite.reset();
    TwoDTest::TearDown();
  }

  // x of each vertex sent, in order.
  static std::vector<float> Xs(const std::vector<GXHostVertex>& v) {
    std::vector<float> xs;
    for (const GXHostVertex& vertex : v) xs.push_back(vertex.pos[0]);
    return xs;
  }
  // A run of vertices whose x is their index.
  static std::vector<_spritepolyvert> Run(int count) {
    // The one entry beyond `count` gives an empty run real storage to point at. It is not part of
    // the run and must not show up in a capture.
    std::vector<_spritepolyvert> v(size_t(count) + 1);
    // The first two fields are the texture coordinates and the next three the position, so the
    // index goes in third.
    for (int i = 0; i < count; ++i) v[size_t(i)] = {0.0f, 0.0f, float(i), 1.0f, 0.0f, {255, 255, 255, 255}};
    return v;
  }

  std::unique_ptr<CSprite> m_sprite;
};

TEST_F(SpriteTest, AnArchiveGivesItsFirstImageClamped) {
  EXPECT_EQ(m_sprite->GetWidth(), 8);
  EXPECT_EQ(m_sprite->GetHeight(), 8);
  EXPECT_EQ(m_sprite->GetTexture()->ClampModeU(), int(GX_CLAMP));
  EXPECT_EQ(m_sprite->GetTexture()->ClampModeV(), int(GX_CLAMP));

  // An archive whose directory points past its end gives an empty sprite.
  std::vector<uint8_t> bad = Archive(4, 4);
  // This is the top byte of the offset, which becomes at least 0x7F000000, far beyond the few
  // bytes of a 4 x 4 image.
  bad[20] = 0x7F;  // first image offset, big-endian
  CSprite empty(InLowMemory(bad));
  EXPECT_EQ(empty.GetTexture(), nullptr);
  const COORD4 corners[4] = {};
  const QelGL::Colour colours[4] = {};
  const COORD2 uvs[4] = {};
  // Drawing with an empty sprite is allowed and sends no vertices.
  EXPECT_TRUE(Capture([&] { empty.DrawQuad(corners, colours, uvs); }).empty());
  EXPECT_TRUE(CSprite(static_cast<ShapeFile*>(nullptr)).GetTexture() == nullptr);
}

// A polygon's outline becomes a strip by taking vertices from its two ends in turn: five vertices
// go out as 0, 4, 1, 3, 2, which fills a convex shape with one primitive. The other types keep the
// order they were given. Counts of 0 and 1 have to work as well.
TEST_F(SpriteTest, PolygonsAreSentAsAZigzagStrip) {
  struct Case {
    int count;
    CSprite::EPolyPrimType type;
    u32 primitive;
    std::vector<float> xs;
  } cases[] = {
      {4, CSprite::POLY_POLYGON, GX_TRIANGLESTRIP, {0, 3, 1, 2}},
      {5, CSprite::POLY_POLYGON, GX_TRIANGLESTRIP, {0, 4, 1, 3, 2}},
      {1, CSprite::POLY_POLYGON, GX_TRIANGLESTRIP, {0}},
      {0, CSprite::POLY_POLYGON, GX_TRIANGLESTRIP, {}},
      {3, CSprite::POLY_POINTS, GX_POINTS, {0, 1, 2}},
      {4, CSprite::POLY_LINES, GX_LINES, {0, 1, 2, 3}},
      {3, CSprite::POLY_LINESTRIP, GX_LINESTRIP, {0, 1, 2}},
      {3, CSprite::POLY_TRIANGLES, GX_TRIANGLES, {0, 1, 2}},
      {4, CSprite::POLY_TRIANGLESTRIP, GX_TRIANGLESTRIP, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    const std::vector<_spritepolyvert> run = Run(c.count);
    const std::vector<GXHostVertex> v = Capture([&] { m_sprite->DrawPoly(run.data(), c.count, c.type); });
    EXPECT_EQ(Xs(v), c.xs) << c.count << " of type " << int(c.type);
    for (const GXHostVertex& vertex : v) EXPECT_EQ(vertex.prim, c.primitive);
  }
  const std::vector<_spritepolyvert> run = Run(3);
  // A type that is none of the six above sends nothing and does not fall back to some primitive.
  EXPECT_TRUE(Capture([&] { m_sprite->DrawPoly(run.data(), 3, CSprite::EPolyPrimType(6)); }).empty());
}

// A run that is too long is cut and not refused: 230 vertices are asked for and 200 arrive. Points
// are used because any number of them is a valid primitive.
TEST_F(SpriteTest, TwoHundredVerticesAtMost) {
  const std::vector<_spritepolyvert> run = Run(230);
  EXPECT_EQ(Capture([&] { m_sprite->DrawPoly(run.data(), 230, CSprite::POLY_POINTS); }).size(), 200u);
}

TEST_F(SpriteTest, QuadCornersColoursAndScaledTextureCoordinates) {
  const COORD4 corners[4] = {{1, 2, 0, 1}, {11, 2, 0, 1}, {11, 12, 0, 1}, {1, 12, 0, 1}};
  // Red numbers the corners 1 to 4, so a colour that lost its corner in the reordering would show.
  const QelGL::Colour colours[4] = {{1, 0, 0, 255}, {2, 0, 0, 255}, {3, 0, 0, 255}, {4, 0, 0, 255}};
  const COORD2 uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // Unequal factors would reveal swapped axes: (1, 1) has to arrive as (0.5, 2).
  m_sprite->SetUVScale(0.5f, 2.0f);
  const std::vector<GXHostVertex> v = Capture([&] { m_sprite->DrawQuad(corners, colours, uvs); });
  ASSERT_EQ(v.size(), 4u);
  // The corners run round the quad, whereas a strip needs the last two exchanged to make two
  // triangles that cover it.
  const int order[4] = {0, 1, 3, 2};
  for (int i = 0; i < 4; ++i) {
    const int k = order[i];
    EXPECT_EQ(v[i].prim, u32(GX_TRIANGLESTRIP));
    EXPECT_EQ(v[i].pos[0], corners[k].x);
    EXPECT_EQ(v[i].pos[1], corners[k].y);
    EXPECT_EQ(v[i].clr0[0], colours[k].r);
    EXPECT_EQ(v[i].tex0[0], uvs[k].x * 0.5f);
    EXPECT_EQ(v[i].tex0[1], uvs[k].y * 2.0f);
  }
}

// A quad whose corners match the screen's within a small tolerance keeps its exact position even
// with snapping on. An offset of 0.00005 still counts as full screen and 0.001 no longer does.
TEST_F(SpriteTest, AFullScreenQuadIsNeverSnapped) {
  CScreen::m_2dXScale = 0.9f;
  CScreen::m_2dXDisp = 3.2f;
  CScreen::m_2dYScale = 0.8f;
  CScreen::m_2dYDisp = 4.7f;
  m_sprite->SetSnap(true, true);
  const QelGL::Colour colours[4] = {};
  const COORD2 uvs[4] = {};
  const float w = float(kW), h = float(kH);
  struct Case {
    float offset;
    bool snapped;
  } cases[] = {{0.0f, false}, {0.00005f, false}, {0.001f, true}};
  for (const Case& c : cases) {
    const float o = c.offset;
    const COORD4 corners[4] = {{o, o, 0, 1}, {w + o, o, 0, 1}, {w + o, h + o, 0, 1}, {o, h + o, 0, 1}};
    const std::vector<GXHostVertex> v = Capture([&] { m_sprite->DrawQuad(corners, colours, uvs); });
    ASSERT_EQ(v.size(), 4u);
    // Snapping applies the 2D scale and displacement and then rounds to a whole pixel with
    // floor(value + 0.5). The full-screen quad skips the scale and displacement too, so it is
    // expected at w + o itself.
    const float x = c.snapped ? std::floor((w + o) * 0.9f + 3.2f + 0.5f) : w + o;
    const float y = c.snapped ? std::floor((h + o) * 0.8f + 4.7f + 0.5f) : h + o;
    // Because of the strip order the fourth vertex sent is corner 2, the one at (w + o, h + o).
    EXPECT_FLOAT_EQ(v[3].pos[0], x) << o;
    EXPECT_FLOAT_EQ(v[3].pos[1], y) << o;
  }
  // A polygon snaps whatever it covers.
  std::vector<_spritepolyvert> run = Run(1);
  run[0].x = 10.2f;
  run[0].y = 0.0f;
  const std::vector<GXHostVertex> v = Capture([&] { m_sprite->DrawPoly(run.data(), 1, CSprite::POLY_POINTS); });
  ASSERT_EQ(v.size(), 1u);
  // 10.2 * 0.9 + 3.2 is 12.38, which snaps to 12. In y, 0 * 0.8 + 4.7 snaps to 5.
  EXPECT_EQ(v[0].pos[0], std::floor(10.2f * 0.9f + 3.2f + 0.5f));
  EXPECT_EQ(v[0].pos[1], 5.0f);
}

// A position has the viewport's origin taken off and is then scaled by the screen's size over the
// viewport's. Nothing is clipped here: (20, 30) in the viewport at (32, 24) lands at (-24, 12),
// left of the frame.
TEST_F(SpriteTest, VerticesMapIntoTheCurrentViewport) {
  struct Case {
    const char* what;
    // The first four arguments are left, top, right and bottom, so (10, 5, 10, 40) has no width.
    // That case turns scaling off for y as well, although the height is 35: 30 - 5 stays 25.
    CViewport viewport;
    float x, y;  // where (20, 30) lands
  } cases[] = {
      {"the whole screen", CViewport(0, 0, float(kW), float(kH), 0), 20, 30},
      {"a quarter at (32, 24)", CViewport(32, 24, 64, 48, 11), (20 - 32) * 2.0f, (30 - 24) * 2.0f},
      {"zero width: scale 1, origin still taken off", CViewport(10, 5, 10, 40, 0), 10, 25},
  };
  std::vector<_spritepolyvert> run = Run(1);
  run[0].x = 20.0f;
  run[0].y = 30.0f;
  for (Case& c : cases) {
    g_viewport = &c.viewport;
    const std::vector<GXHostVertex> v = Capture([&] { m_sprite->DrawPoly(run.data(), 1, CSprite::POLY_POINTS); });
    ASSERT_EQ(v.size(), 1u) << c.what;
    EXPECT_EQ(v[0].pos[0], c.x) << c.what;
    EXPECT_EQ(v[0].pos[1], c.y) << c.what;
  }
  // The cases live on this function's stack, so the global has to point at the fixture's viewport
  // again before they go.
  g_viewport = &m_viewport;
}

// A draw wants a margin of free space in the volatile buffer. With 20000 bytes left it starts the
// buffer over and still draws, but when the whole buffer is only 4096 bytes a rewind cannot help
// and the draw is dropped.
TEST_F(SpriteTest, ANearlyFullVolatileBufferRewindsOrSkips) {
  const std::vector<_spritepolyvert> run = Run(3);
  auto draw = [&] { return Capture([&] { m_sprite->DrawPoly(run.data(), 3, CSprite::POLY_TRIANGLES); }).size(); };
  // Past the rewind margin: the processor is waited for and the buffer starts over.
  m_volatile.mcurrent = m_volatile.mbegin + kVolatileSize - 20000;
  // The rewind does not cost the draw: all three vertices arrive, and the write position is then
  // found at the start of the buffer.
  EXPECT_EQ(draw(), 3u);
  EXPECT_EQ(m_volatile.mcurrent, m_volatile.mbegin);
  // A buffer too small to leave room skips the draw.
  m_volatile.msize = 4096;
  EXPECT_EQ(draw(), 0u);
  // The buffer belongs to the fixture, so its true size goes back before teardown.
  m_volatile.msize = kVolatileSize;
}

TEST_F(SpriteTest, AQuadAndAPolygon) {
  const COORD4 corners[4] = {{4, 4, 0, 1}, {28, 4, 0, 1}, {28, 40, 0, 1}, {4, 40, 0, 1}};
  // The last corner is partly transparent, which brings blending with the background into the
  // picture.
  const QelGL::Colour colours[4] = {{255, 60, 60, 255}, {60, 255, 60, 255}, {60, 60, 255, 255}, {255, 255, 255, 160}};
  const COORD2 uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  m_sprite->DrawQuad(corners, colours, uvs);
  // A pentagon around (46, 24).
  std::vector<_spritepolyvert> pentagon(5);
  for (int i = 0; i < 5; ++i) {
    // Steps of 72 degrees, turned back by 90 so that the first vertex is the top one: (46, 24 -
    // 15) = (46, 9).
    const float a = float(i) * 6.2831853f / 5.0f - 1.5707963f;
    const float c = std::cos(a), s = std::sin(a);
    // The texture coordinates follow a circle of radius 0.5 about the texture's centre, so the
    // checker keeps its proportions. The first vertex gets (0.5, 0).
    pentagon[size_t(i)] = {0.5f + c * 0.5f,
                           0.5f + s * 0.5f,
                           46.0f + c * 15.0f,
                           24.0f + s * 15.0f,
                           0.0f,
                           {255, 220, uint8_t(100 + 30 * i), 255}};
  }
  m_sprite->DrawPoly(pentagon.data(), 5, CSprite::POLY_POLYGON);
  tools::ExpectGolden("sprite_quad_and_polygon", tools::gxframe::FramePicture());
}

// ---- Files and lent buffers, over a disc root made here.

class SpriteFileTest : public SpriteTest {
 protected:
  void SetUp() override {
    SpriteTest::SetUp();
    // The disc and file system are started once for the whole process, while the files are made
    // and mounted again for each test.
    static bool started = false;
    if (!started) {
      started = true;
      DVDInit();
      FILESYS_setmemcallbacks(ZNK_alloc, ZNK_free);
      FILESYS_init(0, 1500, 0);
    }
    ASSERT_TRUE(m_disc.Make("sprite_test"));
    // The bytes are kept so that a test can compare what was loaded with what was written.
    m_file = Archive(8, 4);
    ASSERT_TRUE(m_disc.Write("hud.gsh", m_file));
    ASSERT_TRUE(m_disc.Mount());
  }
  void TearDown() override {
    m_disc.Remove();
    SpriteTest::TearDown();
  }
  tools::TempDisc m_disc;
  std::vector<uint8_t> m_file;
};

TEST_F(SpriteFileTest, AWholeFileIsLoadedAndOwned) {
  CSprite sprite("hud.gsh", SPRITE_LOAD_DEFAULT);
  ASSERT_NE(sprite.GetTexture(), nullptr);
  EXPECT_EQ(sprite.GetWidth(), 8);
  EXPECT_EQ(sprite.GetHeight(), 4);
  EXPECT_EQ(CSprite("missing.gsh", SPRITE_LOAD_DEFAULT).GetTexture(), nullptr);
  EXPECT_EQ(CSprite(static_cast<const char*>(nullptr), SPRITE_LOAD_DEFAULT).GetTexture(), nullptr);
}

// The image is placed at the next 32-byte boundary inside the lent memory, so the padding counts
// against the capacity and is part of the size reported as used. A load that does not fit or finds
// no file reports 0 and leaves the memory alone.
TEST_F(SpriteFileTest, ALentBufferIsFilledOnlyWhenTheFileFits) {
  const std::span<u8> lent = tools::LowBlock(4096);
  // Being 5 bytes past a boundary it needs 5 + 27 = 32, so a capacity of 27 + size is the smallest
  // that works.
  void* odd = lent.data() + 5;  // 27 bytes short of the next 32-byte boundary
  const int size = int(m_file.size());
  struct Case {
    const char* what;
    const char* name;
    int capacity;
    int used;
    bool image;
  } cases[] = {
      {"room to spare", "hud.gsh", 4000, 27 + size, true},
      {"exactly enough", "hud.gsh", 27 + size, 27 + size, true},
      {"one byte short", "hud.gsh", 27 + size - 1, 0, false},
      {"no such file", "missing.gsh", 4000, 0, false},
  };
  for (const Case& c : cases) {
    // The pattern shows whether a refused load wrote anything at the place where the image would
    // have gone.
    std::fill(lent.begin(), lent.end(), 0xEE);
    // Starts at a value no case expects, so a constructor that left it unset on failure would be
    // noticed.
    int used = -1;
    CSprite sprite(c.name, SPRITE_LOAD_DEFAULT, odd, c.capacity, used);
    EXPECT_EQ(used, c.used) << c.what;
    EXPECT_EQ(sprite.GetTexture() != nullptr, c.image) << c.what;
    if (c.image) {
      // Offset 32 from the block is offset 27 from `odd`, the aligned address.
      EXPECT_EQ(std::memcmp(lent.data() + 32, m_file.data(), m_file.size()), 0) << c.what;
    } else {
      EXPECT_EQ(lent[32], 0xEE) << c.what << ": nothing was read";
    }
  }
}

// ---- The level's sprite definitions.

const uint32_t kFile = tools::RendererFieldId("SpriteType", "File");
// RendererFieldId gives 0 for a name it does not know, so a misspelt name here would quietly build
// definitions with a field 0.
const uint32_t kSpanish = tools::RendererFieldId("SpriteType", "SpanishTexture");
const uint32_t kFrench = tools::RendererFieldId("SpriteType", "FrenchTexture");
constexpr uint32_t kSpriteAssetType = 0x5A5A0001;  // a type of its own: the default handler keeps it

// Sets up what a level's stream needs and reads it in: image assets go to the default handler,
// where HasAsset can look them up, and sprite definitions to the sprite handler. The tests then
// check both sides, which sprites can be found and which images are left.
class SpriteDefinitionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mallocinit();
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    // The language is set before a stream is read, since it decides which of a definition's images
    // is kept.
    g_GameSettings.SetLanguage(LANGUAGE_SPANISH);
    ASSERT_TRUE(System::Registry::Manager::InitClass());
    ASSERT_TRUE(System::AssetTable::InitClass());
    Loading::ResourceManager::DefaultType::InitClass();
    ResourceManager::RegisterDefault(*Loading::ResourceManager::DefaultType::GetSingleton());
    CSprite::InitClass(nullptr);
  }
  void TearDown() override {
    // Sprites go down first, while the asset table and the handler holding their images are still
    // up.
    CSprite::Shutdown();
    System::AssetTable::Shutdown();
    Loading::ResourceManager::DefaultType::Shutdown();
    OSHostUnmapPersistent();
  }
  // Startup comes after the whole stream has been read, and the tests look sprites up only after
  // both.
  static void Read(const std::vector<uint8_t>& image) {
    EXPECT_TRUE(tools::ReadWholeStream(image));
    CSprite::Startup();
  }
  static tools::StreamResource Asset(uint32_t id, int width) {
    return {id, kSpriteAssetType, {tools::AssetField(1, Archive(width, 4))}};
  }
  // The fields are written in the order given, which lets a test put the default image before or
  // after the language's.
  static tools::StreamResource Sprite(uint32_t id, std::vector<std::pair<uint32_t, uint32_t>> fields) {
    tools::StreamResource r{id, Crc32("SpriteType"), {}};
    for (const auto& [field, asset] : fields) r.fields.push_back(tools::CRCField(field, asset));
    return r;
  }
  static uint32_t Crc32(const char* text) { return ResourceManager::Id(text).GetValue(); }
  static bool HasAsset(uint32_t id) { return Loading::ResourceManager::DefaultType::FindAsset(id) != nullptr; }
};

TEST_F(SpriteDefinitionTest, TheGameLanguagesImageWinsAndTheOthersAreDeleted) {
  // Each image's width names it: 8 "File", 16 Spanish, 32 French.
  Read(tools::WriteResourceStream({
      Asset(0xA1, 8), Asset(0xA2, 16), Asset(0xB1, 8), Asset(0xB2, 16), Asset(0xC1, 8), Asset(0xC3, 32),
      Asset(0xD3, 32), Sprite(0x300, {{kFile, 0xA1}, {kSpanish, 0xA2}}),  // default first
      Sprite(0x100, {{kSpanish, 0xB2}, {kFile, 0xB1}}),                   // language first
      Sprite(0x200, {{kFile, 0xC1}, {kFrench, 0xC3}}),                    // another language
      Sprite(0x400, {{kFrench, 0xD3}, {0x12345678, 0}}),                  // another language only, and an unknown field
  }));
  struct Case {
    uint32_t id;
    int width;  // 0: no image
    std::vector<uint32_t> kept, deleted;
  } cases[] = {
      {0x300, 16, {0xA2}, {0xA1}},
      {0x100, 16, {0xB2}, {0xB1}},
      {0x200, 8, {0xC1}, {0xC3}},
      {0x400, 0, {}, {0xD3}},
  };
  for (const Case& c : cases) {
    // Existing is a matter of the definition and not of its image: 0x400 is found although its
    // only image was French and has been deleted.
    EXPECT_TRUE(CSprite::DoesSpriteExist(c.id)) << std::hex << c.id;
    CSprite sprite(c.id);
    EXPECT_EQ(sprite.GetTexture() != nullptr, c.width != 0) << std::hex << c.id;
    EXPECT_EQ(sprite.GetWidth(), c.width) << std::hex << c.id;
    for (uint32_t asset : c.kept) EXPECT_TRUE(HasAsset(asset)) << std::hex << asset;
    for (uint32_t asset : c.deleted) EXPECT_FALSE(HasAsset(asset)) << std::hex << asset;
  }
  // 0x250 lies between two ids in the table, so the search has to miss in the middle and not just
  // at an end.
  EXPECT_FALSE(CSprite::DoesSpriteExist(0x250));
  EXPECT_EQ(CSprite(0x250u).GetTexture(), nullptr);
  // Sorted as unsigned values.
  const CDefinitionTable<SpriteDefinition>& table = g_SpriteHandler->GetTable();
  // The stream lists 0x300, 0x100, 0x200 and 0x400, so rising ids show that the table was sorted
  // after reading.
  for (int i = 1; i < table.GetFilled(); ++i) EXPECT_LT(table.At(i - 1)->id, table.At(i)->id);
}

TEST_F(SpriteDefinitionTest, ExtraResourcesAreIgnoredAndANewStreamReplacesTheTable) {
  const uint32_t spriteType = Crc32("SpriteType");
  // The first list announces one asset and two sprites, but three sprites follow. The table has
  // room for the announced two, and the third is dropped.
  Read(tools::WriteResourceStream({{kSpriteAssetType, 1}, {spriteType, 2}},
                                  {Asset(0xA1, 8), Sprite(0x80000001, {{kFile, 0xA1}}), Sprite(0x2, {{kFile, 0xA1}}),
                                   Sprite(0x3, {{kFile, 0xA1}})}));
  EXPECT_EQ(g_SpriteHandler->GetTable().GetFilled(), 2);
  // With its top bit set this id would sort before 0x2 as a signed number. Both must be found, so
  // the sort and the search have to treat ids alike.
  EXPECT_TRUE(CSprite::DoesSpriteExist(0x80000001));
  EXPECT_TRUE(CSprite::DoesSpriteExist(0x2));
  EXPECT_FALSE(CSprite::DoesSpriteExist(0x3));

  // A second stream does not add to the table: one definition is left, and 0x2 is gone.
  Read(tools::WriteResourceStream({Asset(0xA5, 8), Sprite(0x5, {{kFile, 0xA5}})}));
  EXPECT_EQ(g_SpriteHandler->GetTable().GetFilled(), 1);
  EXPECT_TRUE(CSprite::DoesSpriteExist(0x5));
  EXPECT_FALSE(CSprite::DoesSpriteExist(0x2));
}

// The writer's field names are the ones the handlers read: each id is the CRC-32 of its name.
TEST(RendererFieldNamesTest, IdsAreTheNamesCrcAndTheHandlersIds) {
  for (const tools::StreamFieldName& f : tools::RendererFieldNames())
    EXPECT_EQ(f.id, ResourceManager::Id(std::string(f.field).c_str()).GetValue()) << f.field;
  EXPECT_EQ(tools::RendererFieldId("SpriteType", "File"), SpriteHandler::kFieldFile);
  const char* const languages[] = {"SpanishTexture", "ItalianTexture", "FrenchTexture", "SwedishTexture",
                                   "DanishTexture"};
  // The position in the list matters as well as the id: entry i has to match entry i of the
  // handler's language fields.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(tools::RendererFieldId("SpriteType", languages[i]), SpriteHandler::kLanguageFields[i].id);
  // An unlisted name gives 0 and not the CRC of its text.
  EXPECT_EQ(tools::RendererFieldId("SpriteType", "GermanTexture"), 0u);
}

}  // namespace
