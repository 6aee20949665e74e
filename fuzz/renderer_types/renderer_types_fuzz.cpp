// A resource stream from arbitrary bytes read through the handlers of the renderer's resource
// types, which file what it carries into their definition tables; resources of other types become
// the assets those definitions name (sprite images, font data, particle textures and meshes).
// Every filled sprite definition is made into a sprite, so its image archive goes through the
// archive checks, every particle definition is looked up and read, every projector type makes a
// projector that sets up its pass, every decal type takes a decal, the seeds' billboard types
// make billboards, every glare type is fixed up and makes glares until the pool is full, and every
// strip type makes a set that lays, ages and draws a ribbon. The tables and the assets are freed
// after each input.
#include <cstddef>
#include <cstdint>

#include "display/projector.h"
#include "fuzz_seeds.h"
#include "fuzz_stream.h"
#include "gamerecords/level.h"
#include "gamerecords/leveldata.h"
#include "gfx/billboardmanager.h"
#include "gfx/decalmanager.h"
#include "gfx/font.h"
#include "gfx/glare.h"
#include "gfx/particletypes.h"
#include "gfx/psmanager.h"
#include "gfx/sprite.h"
#include "gfx/stripmanager.h"
#include "loading/resourcemanager/defaulttype.h"
#include "loading/resourcemanager/resourcemanager.h"
#include "loading/resourcemanager/streamfile.h"
#include "platform/os/persistent.h"
#include "system/assettable.h"
#include "system/registry.h"
#include "testing/draw_context.h"
#include "volume/collision.h"
#include "writers/resourcestream.h"
#include "writers/shpg.h"
#include "writers/standardfont.h"

using Reader = Velmora::ResourceManager;

namespace {

// A type no handler takes: its resources are filed as assets.
constexpr uint32_t kAssetType = 0x5E5E0101;

// The handlers register once, as at program start, with the settings block the sprites' choice of
// language reads. Further renderer types join here.
void RegisterHandlers() {
  OSHostMapPersistent(nullptr);
  Reader::Initialize();
  System::Registry::Manager::InitClass();
  System::AssetTable::InitClass();
  Loading::ResourceManager::DefaultType::InitClass();
  SpriteHandler::InitClass();
  FontHandler::InitClass();
  CPSManager::InitClass(nullptr);
  CProjector::InitClass();
  CDecalManager::InitClass();
  CBillboardManager::InitClass();
  CGlare::InitClass();
  CStripManager::InitClass();
  Level::InitClass();  // the level data that sizes the strips' pool
}

// The billboard types of the seeds: each makes a billboard when it can, and its definition is read.
constexpr uint32_t kBillboardIds[] = {0x810, 0x820, 0x830};

float TouchBillboards() {
  float sum = 0.0f;
  CBillboardManager::Init();
  for (uint32_t id : kBillboardIds) {
    if (const CBillboardDef* def = CBillboardManager::GetHandler()->FindDef(id))
      sum += def->Get().uvCycleLength + def->Get().axis.z + float(def->Get().colorEndMax[0]);
    if (CBillboard* billboard = CBillboardManager::GetSingleton().CreateBillboard(id, _Mat_Data))
      sum += billboard->GetSceneNode() ? 1.0f : 0.0f;
  }
  return sum;
}

// Makes a projector of every projector type and sets up its pass; places a decal of every
// decal type.
float TouchProjectorsAndDecals() {
  float sum = 0.0f;
  const ProjectorTypeHandler& projectors = *CProjector::GetHandler();
  for (int32_t i = 0; i < projectors.GetNumDefs(); ++i) {
    CProjector* p = CProjector::Create(projectors.GetDef(i)->m_id, false);
    if (!p) continue;
    p->UpdateEaseInOutAlpha(1.0f);
    p->StateSetup();
    sum += g_ProjInfo[3];
    CProjector::Destroy(p);
  }
  if (CDecalManagerPrivate* decals = CDecalManagerPrivate::Get()) {
    SClsnContact contact{};
    contact.m_vNormal = CVector3(0.0f, 0.0f, 1.0f);
    for (int i = 0; i < decals->GetNumSets(); ++i) decals->AddDecal(decals->GetSet(i)->m_typeId, contact, false);
    sum += float(decals->GetLiveCount());
  }
  return sum;
}

// Makes a set of every strip type over a small pool and lays, cuts, ages and draws its ribbon.
float TouchStrips() {
  CStripManagerPrivate* strips = CStripManagerPrivate::Get();
  Level::LevelSpecificData* level = Level::GetLevelData();
  if (!strips || !level) return 0.0f;
  level->m_stripPoolSize = 8;
  strips->Init();
  float sum = 0.0f;
  tools::TestDrawContext context;
  for (int i = 0; i < strips->GetNumTypes(); ++i) {
    CStripSet* set = strips->AllocateStripSet(strips->GetType(i)->m_typeId);
    if (!set) continue;
    const CVector3 up(0.0f, 0.0f, 1.0f);
    for (int k = 0; k < 6; ++k) {
      if (k == 3) set->CutStrip();
      set->AddStrip(CVector3(float(k), 0.0f, 0.0f), CVector3(float(k), 1.0f, 0.0f), up, true);
      set->MoveLastStrip(CVector3(float(k), 0.5f, 0.0f), CVector3(float(k), 1.5f, 0.0f), up, true);
      set->BeginUpdate(1.0f);
    }
    auto* own = static_cast<CStripSetPrivate*>(set);
    own->ExecuteDraw(context);
    sum += set->GetStripWidth() + float(own->GetNumStrips());
    strips->FreeStripSet(set);
  }
  return sum;
}

// Reads every particle definition through the manager's look-up.
template <class Handler>
float TouchParticleDefinitions(const Handler& handler) {
  float sum = 0.0f;
  for (int32_t i = 0; i < handler.GetNumFilled(); ++i) {
    const CParticleDef* def = CPSManager::FindDefinition(handler.GetDef(i)->GetId());
    if (!def) continue;
    if (const CProcParticleDef* proc = def->AsProcDef())
      sum += proc->Get().uvCycleLength + float(proc->Get().renderType) + (proc->GetTexture() ? 1.0f : 0.0f);
    if (const CMeshParticleDef* mesh = def->AsMeshDef()) sum += mesh->Get().drag + mesh->Get().endColor[3];
  }
  return sum;
}

// Fixes up every glare type as a level start does and fills the pool with glares of each.
float TouchGlares() {
  float sum = 0.0f;
  CGlare::Init();
  CGlareManager& glares = *g_pGlareManager;
  for (int i = 0; i < glares.GetNumResources(); ++i) {
    const CGlareResource& type = *glares.GetResource(i);
    sum += type.m_radius + type.m_fadeStart + type.m_fadeEnd + type.m_innerAngle + type.m_outerAngle;
    for (int n = 0; n < 40; ++n)
      if (CGlare* glare = CGlare::Create(type.m_resourceId, false)) sum += float(glare->GetId());
  }
  return sum;
}

// Makes a sprite of every sprite definition and reads every font definition's last byte, so a bad
// one shows under the sanitizers.
int TouchDefinitions() {
  int sum = 0;
  const CDefinitionTable<SpriteDefinition>& sprites = g_SpriteHandler->GetTable();
  for (int i = 0; i < sprites.GetFilled(); ++i) {
    CSprite sprite(sprites.At(i)->id);
    sum += sprite.GetWidth() + sprite.GetHeight();
  }
  const CDefinitionTable<FontDefinition>& fonts = g_FontHandler->GetTable();
  for (int i = 0; i < fonts.GetFilled(); ++i) {
    const FontDefinition* font = fonts.At(i);
    if (font->data && font->size > 0) sum += static_cast<const uint8_t*>(font->data)[font->size - 1];
  }
  sum += int(TouchParticleDefinitions(*CPSManager::g_pProcParticleHandler));
  sum += int(TouchParticleDefinitions(*CPSManager::g_pMeshParticleHandler));
  sum += int(TouchProjectorsAndDecals());
  sum += int(TouchBillboards());
  sum += int(TouchGlares());
  sum += int(TouchStrips());
  return sum;
}

std::vector<uint8_t> Image(int width) {
  tools::ShpgImage image;
  image.id = 0x16;  // RGBA8
  image.width = width;
  image.height = 4;
  image.pixels.assign(size_t(width) * 4 * 4, 0x80);
  return tools::WriteShpg({image});
}

}  // namespace

// Seeds: sprite definitions with the default and language images in both orders, also in a stream
// announcing fewer than it holds; font definitions over the built-in font; procedural and mesh
// particle definitions, one without its texture, also undercounted; projector and decal types, one
// of each without its texture, also undercounted; billboard types, one without its texture and one
// id twice, also undercounted; glare types, one without its texture, one with negative
// distances and angles past their limits, also undercounted; strip types, one without its texture
// and with a limit of 0, also undercounted.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  const uint32_t spriteType = Reader::CreateID("SpriteType").GetValue();
  const uint32_t spanish = SpriteHandler::kLanguageFields[0].id;
  const uint32_t french = SpriteHandler::kLanguageFields[2].id;
  const std::vector<tools::StreamResource> sprites = {
      {0x11, kAssetType, {tools::AssetField(1, Image(4))}},
      {0x12, kAssetType, {tools::AssetField(1, Image(8))}},
      {0x13, kAssetType, {tools::AssetField(1, Image(4))}},
      {0x14, kAssetType, {tools::AssetField(1, Image(8))}},
      {0x300, spriteType, {tools::CRCField(SpriteHandler::kFieldFile, 0x11), tools::CRCField(spanish, 0x12)}},
      {0x100, spriteType, {tools::CRCField(french, 0x14), tools::CRCField(SpriteHandler::kFieldFile, 0x13)}},
      {0x200, spriteType, {tools::CRCField(french, 0x12)}},
  };
  fuzzseeds::Write(folder, "sprites", tools::WriteResourceStream(sprites));
  fuzzseeds::Write(folder, "sprites_undercounted",
                   tools::WriteResourceStream({{kAssetType, 4}, {spriteType, 1}}, sprites));
  const uint32_t fontType = Reader::CreateID("FontType").GetValue();
  fuzzseeds::Write(folder, "fonts",
                   tools::WriteResourceStream({{0x21, kAssetType, {tools::AssetField(1, tools::StandardFontFile())}},
                                               {0x40, fontType, {tools::CRCField(FontHandler::kFieldFile, 0x21)}},
                                               {0x20, fontType, {tools::IntField(0x1234, 7)}}}));
  const uint32_t procType = Reader::CreateID("ProcParticleType").GetValue();
  const uint32_t meshType = Reader::CreateID("MeshParticleType").GetValue();
  auto field = [](const char* type, const char* name) { return tools::RendererFieldId(type, name); };
  const std::vector<tools::StreamResource> particles = {
      {0x31, kAssetType, {tools::AssetField(1, Image(4))}},
      {0x510,
       procType,
       {tools::CRCField(field("ProcParticleType", "TextureName"), 0x31),
        tools::IntField(field("ProcParticleType", "RenderType"), 5),
        tools::FloatField(field("ProcParticleType", "HeightMaxClip"), 3.0f),
        tools::TextField(field("ProcParticleType", "FileName"), "fx/smoke.pfx"), tools::IntField(0x1234, 7)}},
      {0x520, procType, {tools::CRCField(field("ProcParticleType", "TextureName"), 0x99)}},  // no such texture
      {0x530,
       meshType,
       {tools::CRCField(field("MeshParticleType", "Mesh"), 0x31),
        tools::FloatField(field("MeshParticleType", "Drag"), 2.0f)}},
      {0x540, meshType, {tools::FloatField(field("MeshParticleType", "EndColorAlpha"), 300.0f)}},
  };
  fuzzseeds::Write(folder, "particles", tools::WriteResourceStream(particles));
  fuzzseeds::Write(folder, "particles_undercounted",
                   tools::WriteResourceStream({{kAssetType, 1}, {procType, 1}, {meshType, 1}}, particles));
  const uint32_t projectorType = Reader::CreateID("ProjectorType").GetValue();
  const uint32_t decalType = Reader::CreateID("DecalType").GetValue();
  auto projectorField = [&](const char* name) { return field("ProjectorType", name); };
  auto decalField = [&](const char* name) { return field("DecalType", name); };
  const std::vector<tools::StreamResource> effects = {
      {0x41, kAssetType, {tools::AssetField(1, Image(4))}},
      {0x610,
       projectorType,
       {tools::IntField(projectorField("ObjectType"), 0x77), tools::CRCField(projectorField("TextureName"), 0x41),
        tools::FloatField(projectorField("Width"), 0.6f), tools::FloatField(ProjectorTypeHandler::kFieldEaseIn, 1.0f),
        tools::IntField(0x1234, 7)}},
      {0x620, projectorType, {tools::CRCField(projectorField("TextureName"), 0x99)}},  // no such texture
      {0x710,
       decalType,
       {tools::IntField(decalField("ObjectType"), 0x88), tools::CRCField(decalField("decal"), 0x41),
        tools::FloatField(decalField("width"), -3.0f), tools::IntField(decalField("horizCount"), 4)}},
      {0x720, decalType, {tools::CRCField(decalField("decal"), 0x99), tools::IntField(0x1234, 7)}},
  };
  fuzzseeds::Write(folder, "effects", tools::WriteResourceStream(effects));
  fuzzseeds::Write(folder, "effects_undercounted",
                   tools::WriteResourceStream({{kAssetType, 1}, {projectorType, 1}, {decalType, 1}}, effects));
  const uint32_t stripType = Reader::CreateID("StripType").GetValue();
  auto stripField = [&](const char* name) { return field("StripType", name); };
  const std::vector<tools::StreamResource> strips = {
      {0x61, kAssetType, {tools::AssetField(1, Image(4))}},
      {0x910,
       stripType,
       {tools::IntField(stripField("ObjectType"), 0x99), tools::CRCField(stripField("strip"), 0x61),
        tools::FloatField(stripField("width"), 0.5f), tools::IntField(stripField("maxStrips"), 4),
        tools::FloatField(stripField("lifetime"), 0.05f), tools::IntField(0x1234, 7)}},
      {0x920, stripType, {tools::CRCField(stripField("strip"), 0x99), tools::IntField(stripField("maxStrips"), 0)}},
  };
  fuzzseeds::Write(folder, "strips", tools::WriteResourceStream(strips));
  fuzzseeds::Write(folder, "strips_undercounted",
                   tools::WriteResourceStream({{kAssetType, 1}, {stripType, 1}}, strips));
  const uint32_t billboardType = Reader::CreateID("BillboardType").GetValue();
  auto billboardField = [&](const char* name) { return field("BillboardType", name); };
  const std::vector<tools::StreamResource> billboards = {
      {0x51, kAssetType, {tools::AssetField(1, Image(8))}},
      {kBillboardIds[0],
       billboardType,
       {tools::CRCField(billboardField("TextureName"), 0x51), tools::IntField(billboardField("ColorR"), 255),
        tools::IntField(CBillboardTypeHandler::kFieldAxis, 2),
        tools::IntField(CBillboardTypeHandler::kFieldHorizCount, 2),
        tools::FloatField(CBillboardTypeHandler::kFieldUVAnimRate, 4.0f), tools::IntField(0x1234, 7)}},
      {kBillboardIds[1], billboardType, {tools::CRCField(billboardField("TextureName"), 0x99)}},  // no such texture
      {kBillboardIds[0], billboardType, {tools::IntField(billboardField("Alpha"), 9)}},  // the first of an id wins
      {kBillboardIds[2], billboardType, {tools::FloatField(billboardField("FarFade"), -2.0f)}},
  };
  fuzzseeds::Write(folder, "billboards", tools::WriteResourceStream(billboards));
  fuzzseeds::Write(folder, "billboards_undercounted",
                   tools::WriteResourceStream({{kAssetType, 1}, {billboardType, 1}}, billboards));
  const uint32_t glareType = Reader::CreateID("GlareType").GetValue();
  auto glareField = [&](const char* name) { return field("GlareType", name); };
  const std::vector<tools::StreamResource> glares = {
      {0x61, kAssetType, {tools::AssetField(1, Image(8))}},
      {0x910,
       glareType,
       {tools::CRCField(glareField("TextureName"), 0x61), tools::FloatField(glareField("Radius"), 4.0f),
        tools::FloatField(glareField("FadeDistStart"), -10.0f), tools::FloatField(glareField("FadeDistEnd"), 5.0f),
        tools::FloatField(glareField("FadeAngleStart"), 95.0f), tools::FloatField(glareField("FadeAngleEnd"), 5.0f),
        tools::IntField(0x1234, 7)}},
      {0x920, glareType, {tools::CRCField(glareField("TextureName"), 0x99)}},  // no such texture
      {0x930, glareType, {tools::CRCField(glareField("TextureName"), 0x61)}},
  };
  fuzzseeds::Write(folder, "glares", tools::WriteResourceStream(glares));
  fuzzseeds::Write(folder, "glares_undercounted",
                   tools::WriteResourceStream({{kAssetType, 2}, {glareType, 2}}, glares));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool s_registered = (RegisterHandlers(), true);
  (void)s_registered;
  fuzzseeds::ReadAndTerminateStream(data, size);
  CSprite::Startup();
  CFont::Startup();
  CPSManager::Startup();
  volatile int sink = TouchDefinitions();
  (void)sink;
  CSprite::Shutdown();
  CFont::Shutdown();
  // The billboards' systems go first, so the billboards go without touching them.
  CPSManager::Reset();
  CBillboardManager::Shutdown();
  CPSManager::Shutdown();
  CProjector::Shutdown();
  CDecalManager::Shutdown();
  CGlare::Shutdown();
  CStripManager::Shutdown();
  // After the definitions: they point into the assets.
  System::AssetTable::Shutdown();
  System::AssetTable::InitClass();
  Loading::ResourceManager::DefaultType::Shutdown();
  return 0;
}
