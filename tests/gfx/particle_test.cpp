// Particle definitions read from resource streams, and the particle manager that finds them and
// makes systems of them.
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <string>
#include <vector>

#include "ai_script/flexprop.h"
#include "ai_script/propertyblock.h"
#include "ai_script/triggerobject.h"
#include "corelib/crc32.h"
#include "corelib/sysprint_host.h"
#include "gfx/meshparticlesystem.h"
#include "gfx/particledef.h"
#include "gfx/particletypes.h"
#include "gfx/procparticlesystem.h"
#include "gfx/psmanager.h"
#include "gfxlib/tar.h"
#include "loading/resourcemanager/defaulttype.h"
#include "scene/scene.h"
#include "scene/weakptr.h"
#include "system/alloc.h"
#include "system/assettable.h"
#include "system/registry.h"
#include "system/stringtable.h"
#include "testing/particlesystemdouble.h"
#include "testing/resourcestream.h"
#include "tests/ai_script/fixture.h"
#include "writers/propertyblock.h"
#include "writers/resourcestream.h"
#include "writers/shpg.h"

namespace {

using Velmora::ResourceManager;
using Values = CProcParticleDef::Values;

// Builds resource streams in memory, reads them through the registered handlers and checks the
// particle definitions that CPSManager then finds by id and the systems it makes from them. A test
// of the fixture passes bytes to Read, which fills the manager's tables and then calls Startup;
// lookups and Create come after that. The tables are shared static state, so a test that reads
// stream after stream calls Shutdown between them. The setter test for mesh definitions and the
// two ParticleManagerTest tests work without a stream.
constexpr uint32_t kAssetType = 0x5A5A0201;  // a type of its own: the default handler keeps it
// The id that Proc puts in TextureName by default. A test that passes another id, such as 0xBAD,
// gets a definition that is dropped because no such texture was read.
constexpr uint32_t kTexture = 0xA1;
constexpr uint32_t kUnknownField = 0x12345678;
const uint32_t kProcType = ResourceManager::Id("ProcParticleType").GetValue();
const uint32_t kMeshType = ResourceManager::Id("MeshParticleType").GetValue();

// The id is formed from the type name as well as the field name, so a procedural field goes
// through here and a mesh field through MeshField.
uint32_t ProcField(const char* name) { return tools::RendererFieldId("ProcParticleType", name); }
uint32_t MeshField(const char* name) { return tools::RendererFieldId("MeshParticleType", name); }

// The tests place this ahead of the definitions that name it.
tools::StreamResource TextureAsset(uint32_t id) {
  tools::ShpgImage image;
  image.id = 0x16;  // RGBA8
  image.width = 4;
  image.height = 4;
  // Four bytes for each of the 4 x 4 pixels, 64 in all, to match the width and height above.
  image.pixels.assign(4 * 4 * 4, 0x80);
  return {id, kAssetType, {tools::AssetField(1, tools::WriteShpg({image}))}};
}

// A procedural definition over the texture asset, with the fields given.
tools::StreamResource Proc(uint32_t id, std::vector<tools::StreamField> fields, uint32_t texture = kTexture) {
  // The texture goes in front, so the fields under test keep their own order after it. The vector
  // is a copy, so the caller's list stays as it was.
  fields.insert(fields.begin(), tools::CRCField(ProcField("TextureName"), texture));
  return {id, kProcType, std::move(fields)};
}

// Brings up what a stream read needs and takes it down again. Each test starts with a manager that
// holds no definitions of the test before.
class ParticleDefinitionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mallocinit();
    // An ASSERT that fails here makes gtest skip the test body, but TearDown still runs.
    ASSERT_TRUE(System::Registry::Manager::InitClass());
    ASSERT_TRUE(System::AssetTable::InitClass());
    Loading::ResourceManager::DefaultType::InitClass();
    // Needs the InitClass call above, since the singleton is dereferenced to register it.
    ResourceManager::RegisterDefault(*Loading::ResourceManager::DefaultType::GetSingleton());
    CPSManager::InitClass(nullptr);
  }
  // Also runs after tests that have already called CPSManager::Shutdown themselves, so Shutdown
  // has to bear a second call. Systems made by Create are not deleted in the tests; they are left
  // to this.
  void TearDown() override {
    CPSManager::Reset();
    CPSManager::Shutdown();
    System::AssetTable::Shutdown();
    Loading::ResourceManager::DefaultType::Shutdown();
  }
  // Reads the stream whole, then sorts as the level load does.
  static void Read(const std::vector<uint8_t>& image) {
    EXPECT_TRUE(tools::ReadWholeStream(image));
    // Has to follow the whole read: the order by signed id that a later test checks through
    // GetDef(0) is made here.
    CPSManager::Startup();
  }
  // The definition that one procedural resource with these fields makes.
  static const CProcParticleDef* ReadOne(const std::vector<tools::StreamField>& fields) {
    // Goes through the same handlers as a level's stream, so a case tests how a field id maps to
    // its setter as well as the setter's rule.
    Read(tools::WriteResourceStream({TextureAsset(kTexture), Proc(0x50, fields)}));
    CParticleDef* def = CPSManager::FindDefinition(0x50);
    // Null when the definition was dropped or is not procedural, so callers assert on it first.
    // The pointer leads into the manager's table and is good only until the next Shutdown or read.
    return def ? def->AsProcDef() : nullptr;
  }
};

// ---- Setter rules, through the fields that drive them.

struct RuleCase {
  // Shown by SCOPED_TRACE when a check fails, as the cases share one test.
  const char* what;
  // Read in this order, which matters where two bounds clash. Proc adds the texture.
  std::vector<tools::StreamField> fields;
  // Runs while the definition is still in the manager's table.
  std::function<void(const CProcParticleDef&)> check;
};

// 1.0f is 0x3F800000, so this is eight float steps above it: 1 + 8 * 2^-23, about 1.00000095. The
// expected values multiply by it to get a bound that lies just past another.
const float kJustAbove = std::bit_cast<float>(0x3F800008u);

// Each case gives only the fields its rule needs; the others keep their defaults. Choices out of
// range are not held at the nearest end: render type -3 gives 9, 12 gives 0, and bin order -1
// gives 2.
std::vector<RuleCase> RuleCases() {
  using tools::FloatField;
  using tools::IntField;
  auto I = [](const char* name, int v) { return IntField(ProcField(name), v); };
  auto F = [](const char* name, float v) { return FloatField(ProcField(name), v); };
  return {
      {"absent fields keep the defaults; delay and rate read 1",
       {},
       [](const CProcParticleDef& d) {
         const Values& v = d.Get();
         EXPECT_EQ(v.emitDelay, 1);
         EXPECT_EQ(v.emitRate, 1);
         // Compared as bits for an exact match. The fades are near -1e12 and 1e12 and each clip
         // lies 153 float steps outside its fade, so the default range takes in any ordinary
         // height while clip and fade still differ.
         EXPECT_EQ(std::bit_cast<uint32_t>(v.heightMinClip), 0xD368D53Eu);
         EXPECT_EQ(std::bit_cast<uint32_t>(v.heightMinFade), 0xD368D4A5u);
         EXPECT_EQ(std::bit_cast<uint32_t>(v.heightMaxFade), 0x5368D4A5u);
         EXPECT_EQ(std::bit_cast<uint32_t>(v.heightMaxClip), 0x5368D53Eu);
         EXPECT_EQ(v.horizCount, 1);
         EXPECT_FLOAT_EQ(v.uvCycleLength, 0.000001f);
         EXPECT_FLOAT_EQ(v.noiseFreq, 4.0f);
       }},
      {"emit delay and rate below 1 become 1",
       {I("EmitDelay", 0), I("EmitRate", -4)},
       [](const CProcParticleDef& d) {
         EXPECT_EQ(d.Get().emitDelay, 1);
         EXPECT_EQ(d.Get().emitRate, 1);
       }},
      {"alpha start maximum below the start is raised to it",
       {I("AlphaStart", 90), I("AlphaStartMax", 20), I("AlphaEnd", -5)},
       [](const CProcParticleDef& d) {
         EXPECT_EQ(d.Get().alphaStart, 90);
         // The start wins although the maximum comes later in the stream: 20 is raised to 90, and
         // 90 is not lowered to 20.
         EXPECT_EQ(d.Get().alphaStartMax, 90);
         EXPECT_EQ(d.Get().alphaEnd, 0);
       }},
      {"render type 5 is 1 in bin order 1",
       {I("RenderType", 5)},
       [](const CProcParticleDef& d) {
         EXPECT_EQ(d.Get().renderType, 1);
         // RenderType alone sets this; the case has no BinOrder field.
         EXPECT_EQ(d.Get().binOrder, 1);
       }},
      {"render type -3 is 9",
       {I("RenderType", -3)},
       [](const CProcParticleDef& d) { EXPECT_EQ(d.Get().renderType, 9); }},
      {"render type 12 is 0",
       {I("RenderType", 12)},
       [](const CProcParticleDef& d) { EXPECT_EQ(d.Get().renderType, 0); }},
      {"bin order -1 is 2", {I("BinOrder", -1)}, [](const CProcParticleDef& d) { EXPECT_EQ(d.Get().binOrder, 2); }},
      {"frame counts within 1 to 255; the UV cycle follows",
       {I("HorizCount", 0), I("VertCount", 300), F("UVAnimRate", 2.0f)},
       [](const CProcParticleDef& d) {
         EXPECT_EQ(d.Get().horizCount, 1);
         EXPECT_EQ(d.Get().vertCount, 255);
         // 1 x 255 frames times the rate of 2 is 510. The length comes from the counts after they
         // are held in range, not from the 0 and 300 in the stream.
         EXPECT_FLOAT_EQ(d.Get().uvCycleLength, 510.0f);
       }},
      {"axis type 2 without an axis faces up",
       {I("AxisType", 2)},
       [](const CProcParticleDef& d) {
         EXPECT_EQ(d.Get().axisType, AXIS_TYPE_2);
         // No axis field came, so (0, 0, 1) stands in for the missing direction.
         EXPECT_EQ(d.Get().axis.z, 1.0f);
         EXPECT_EQ(d.Get().axis.x, 0.0f);
       }},
      {"axis type 7 is 2",
       {I("AxisType", 7), F("AxisX", 1.0f)},
       [](const CProcParticleDef& d) {
         EXPECT_EQ(d.Get().axisType, AXIS_TYPE_2);
         EXPECT_EQ(d.Get().axis.x, 1.0f);
         // AxisType comes before AxisX here. The upward axis that stands in while no axis is known
         // must not remain in z once a real one arrives.
         EXPECT_EQ(d.Get().axis.z, 0.0f);
       }},
      {"an absent end scale Y reports the X scale",
       {F("SizeEndScale", 2.5f)},
       [](const CProcParticleDef& d) {
         CVector3 min, max;
         float x = 0, y = 0;
         d.GetParticleSize(min, max, x, y);
         EXPECT_EQ(x, 2.5f);
         // The X scale stands in only for a Y that never came. A Y given as -1 is held at 0
         // instead, as the case on floors shows.
         EXPECT_EQ(y, 2.5f);
       }},
      {"a size minimum above the maximum drags it",
       {F("SizeMaxWidth", 1.0f), F("SizeMinWidth", 3.0f), F("SizeMinHeight", -1.0f)},
       [](const CProcParticleDef& d) {
         CVector3 min, max;
         float x = 0, y = 0;
         d.GetParticleSize(min, max, x, y);
         EXPECT_EQ(min.x, 3.0f);
         // The bound that comes last wins: the maximum of 1 is already there when the minimum of 3
         // arrives and pulls it up.
         EXPECT_EQ(max.x, 3.0f);
         // Only the order of the bounds is enforced. A negative minimum is kept, since it lies
         // below the default maximum of 0.
         EXPECT_EQ(min.y, -1.0f);
         EXPECT_EQ(max.y, 0.0f);
       }},
      {"a location maximum below the minimum drags it",
       {F("LocMinZ", 5.0f), F("LocMaxZ", 2.0f)},
       [](const CProcParticleDef& d) {
         // The reverse of the size case: the maximum comes last, so it pulls the minimum of 5 down
         // to 2.
         EXPECT_EQ(d.Get().locMin.z, 2.0f);
         EXPECT_EQ(d.Get().locMax.z, 2.0f);
       }},
      {"rotation offsets within pi; the other bound follows",
       {F("RotOffsetMax", -9.0f), F("RotOffsetMin", 9.0f)},
       [](const CProcParticleDef& d) {
         // -9 is first held at -pi as the maximum; then 9 is held at pi as the minimum and takes
         // the maximum up with it.
         EXPECT_EQ(d.Get().rotOffsetMin, 3.1415927f);
         EXPECT_EQ(d.Get().rotOffsetMax, 3.1415927f);
       }},
      {"colour channels keep min <= max",
       {I("ColorStartMaxG", 40), I("ColorStartG", 200), I("ColorEndR", 30), I("ColorEndMaxR", 10)},
       [](const CProcParticleDef& d) {
         // Index 0 is red and 1 is green. The start of 200 comes after its maximum of 40 and
         // raises it; the end maximum of 10 comes after the end of 30 and lowers it.
         EXPECT_EQ(d.Get().colorStart[1], 200);
         EXPECT_EQ(d.Get().colorStartMax[1], 200);
         EXPECT_EQ(d.Get().colorEnd[0], 10);
         EXPECT_EQ(d.Get().colorEndMax[0], 10);
       }},
      {"a fade-out start below the fade-in stop drags it",
       {F("FadeInStop", 0.8f), F("FadeOutStart", 0.2f)},
       [](const CProcParticleDef& d) {
         // The later field wins here too: 0.2 pulls the earlier 0.8 down.
         EXPECT_FLOAT_EQ(d.Get().fadeInStop, 0.2f);
         EXPECT_FLOAT_EQ(d.Get().fadeOutStart, 0.2f);
       }},
      {"fades that do not pass their clips move just past them",
       {F("NearClip", 2.0f), F("NearFade", 1.0f), F("FarClip", 10.0f), F("FarFade", 20.0f)},
       [](const CProcParticleDef& d) {
         EXPECT_EQ(d.Get().nearClip, 2.0f);
         // On the near side the clip stays and the fade moves: 1 is not past 2, so it becomes
         // about 2.000002. On the far side the fade of 20 stays and the clip of 10 moves past it.
         EXPECT_EQ(d.Get().nearFade, 2.0f * kJustAbove);
         EXPECT_EQ(d.Get().farFade, 20.0f);
         EXPECT_EQ(d.Get().farClip, 20.0f * kJustAbove);
       }},
      {"clips at 0: the near fade is tiny, the far clip 0",
       {F("NearClip", -3.0f), F("NearFade", 0.0f), F("FarFade", -1.0f), F("FarClip", -2.0f)},
       [](const CProcParticleDef& d) {
         EXPECT_EQ(d.Get().nearClip, 0.0f);
         // A factor just above 1 cannot move a bound away from 0, so a small fixed value is used.
         // The far clip has no such step and stays at 0 together with its fade.
         EXPECT_EQ(d.Get().nearFade, 0.0000001f);
         EXPECT_EQ(d.Get().farFade, 0.0f);
         EXPECT_EQ(d.Get().farClip, 0.0f);
       }},
      {"height fades: clips kept, fades past them",
       {F("HeightMinClip", 0.0f), F("HeightMinFade", -1.0f), F("HeightMaxFade", 8.0f), F("HeightMaxClip", 4.0f)},
       [](const CProcParticleDef& d) {
         EXPECT_EQ(d.Get().heightMinClip, 0.0f);
         EXPECT_EQ(d.Get().heightMinFade, 0.0000001f);
         EXPECT_EQ(d.Get().heightMaxFade, 8.0f);
         // As with the far clip, it is the clip that moves at the upper end: the fade of 8 is kept
         // and the clip of 4 goes just past it.
         EXPECT_EQ(d.Get().heightMaxClip, 8.0f * kJustAbove);
       }},
      {"lifetimes, fog and noise floors",
       {F("PartLifetime", -1.0f), F("SysLifetime", -2.0f), F("FogMultiplier", 0.0f),
        FloatField(0x65EC8006, 5.0f),  // the lifetime's minimum ratio
        F("NoiseFreq", 0.0f), I("AlphaClip", -3), F("SizeEndScaleY", -1.0f)},
       [](const CProcParticleDef& d) {
         // A particle's lifetime has a floor above 0, while the system's lifetime below may be 0.
         EXPECT_EQ(d.Get().partLifetime, 0.0001f);
         EXPECT_EQ(d.Get().partLifetimeMinRatio, 1.0f);
         EXPECT_EQ(d.Get().sysLifetime, 0.0f);
         EXPECT_EQ(d.Get().fogMultiplier, 0.0001f);
         EXPECT_EQ(d.Get().noiseFreq, 0.01f);
         EXPECT_EQ(d.Get().alphaClip, 0);
         EXPECT_EQ(d.Get().endScaleY, 0.0f);
       }},
      {"state based forces world acceleration",
       {I("StateBased", 1), I("WorldAccel", 0)},
       [](const CProcParticleDef& d) {
         EXPECT_TRUE(d.Get().stateBased);
         // WorldAccel 0 comes after StateBased 1 and still does not switch it off.
         EXPECT_TRUE(d.Get().worldAccel);
       }},
  };
}

TEST_F(ParticleDefinitionTest, FieldsFollowTheSettersRules) {
  for (const RuleCase& c : RuleCases()) {
    SCOPED_TRACE(c.what);
    const CProcParticleDef* def = ReadOne(c.fields);
    // Ends the whole test, so the cases after a dropped definition do not run.
    ASSERT_NE(def, nullptr);
    c.check(*def);
    // Empties the tables for the next case, after the check has finished with the definition. No
    // InitClass is needed before the next read.
    CPSManager::Shutdown();
  }
}

// Each field of a vector changes its own component; the setter's rule then sees the whole, so
// the order the fields come in does not matter.
TEST_F(ParticleDefinitionTest, FieldsOfOneVectorInAnyOrderGiveTheSameDefinition) {
  auto F = [](const char* name, float v) { return tools::FloatField(ProcField(name), v); };
  // No group gives two clashing bounds of one min/max pair, because there the field that comes
  // last wins and the order would show. Near and far clips may clash with their fades, since which
  // of the two moves is fixed.
  const std::vector<std::vector<tools::StreamField>> groups = {
      {F("VelMinX", 1.0f), F("VelMinY", 2.0f), F("VelMinZ", 3.0f)},
      {F("AxisX", 0.0f), F("AxisY", 1.0f), tools::IntField(ProcField("AxisType"), 2)},
      {F("NearClip", 2.0f), F("NearFade", 1.0f), F("FarClip", 10.0f), F("FarFade", 20.0f)},
      {F("HeightMinClip", 5.0f), F("HeightMinFade", 3.0f), F("HeightMaxFade", 9.0f), F("HeightMaxClip", 12.0f)},
      {tools::IntField(ProcField("ColorEndMaxB"), 10), tools::IntField(ProcField("ColorEndG"), 7)},
  };
  for (const auto& group : groups) {
    std::vector<tools::StreamField> reversed(group.rbegin(), group.rend());
    const CProcParticleDef* forward = ReadOne(group);
    ASSERT_NE(forward, nullptr);
    // A copy, because the Shutdown below and the second read end the definition it comes from.
    const Values first = forward->Get();
    CPSManager::Shutdown();
    const CProcParticleDef* backward = ReadOne(reversed);
    ASSERT_NE(backward, nullptr);
    const Values& second = backward->Get();
    // Every group goes through all these comparisons; members that its fields do not touch just
    // compare defaults.
    EXPECT_EQ(first.velMin.x, second.velMin.x);
    EXPECT_EQ(first.velMin.z, second.velMin.z);
    EXPECT_EQ(first.axis.y, second.axis.y);
    EXPECT_EQ(first.axis.z, second.axis.z);
    EXPECT_EQ(first.nearFade, second.nearFade);
    EXPECT_EQ(first.farClip, second.farClip);
    EXPECT_EQ(first.heightMinFade, second.heightMinFade);
    EXPECT_EQ(first.heightMaxClip, second.heightMaxClip);
    EXPECT_EQ(first.colorEnd[2], second.colorEnd[2]);
    EXPECT_EQ(first.colorEndMax[1], second.colorEndMax[1]);
    CPSManager::Shutdown();
  }
}

// Calls the setters directly on a local definition. A variance is held between 0 and the value it
// varies, so value minus variance cannot fall below 0.
TEST(MeshParticleDefTest, SettersApplyTheirRules) {
  CMeshParticleDef d;
  EXPECT_GT(d.Get().emitDelay, 0.0f) << "a stream without the delay still emits now and then";
  EXPECT_GT(d.Get().particleLife, 0.0f);
  d.SetSystemLife(-1.0f, 5.0f);
  EXPECT_EQ(d.Get().systemLife, 0.0f);
  // The life is held at 0 first and then limits the variance, so 5 becomes 0 and not 5.
  EXPECT_EQ(d.Get().systemLifeVariance, 0.0f);
  d.SetParticleLife(0.0f, -1.0f);
  EXPECT_EQ(d.Get().particleLife, 0.001f);
  EXPECT_EQ(d.Get().particleLifeVariance, 0.0f);
  d.SetParticleLife(2.0f, 3.0f);
  // 3 is more than the life of 2 and is cut to it.
  EXPECT_EQ(d.Get().particleLifeVariance, 2.0f);
  d.SetEmission(0.0f, -2.0f);
  EXPECT_EQ(d.Get().emitDelay, 0.001f);
  EXPECT_EQ(d.Get().emitRate, 0.0f);
  d.SetStartBox(1.0f, 2.0f, -3.0f);  // width, height, depth
  EXPECT_EQ(d.Get().startBox.x, 1.0f);
  // The box is stored with depth in y and height in z, unlike the order of the arguments. The
  // depth of -3 is held at 0.
  EXPECT_EQ(d.Get().startBox.y, 0.0f);
  EXPECT_EQ(d.Get().startBox.z, 2.0f);
  d.SetAccel(0.0f, 0.0f, -9.8f, 1.5f);
  EXPECT_EQ(d.Get().drag, 1.0f);
  d.SetScale(2.0f, 5.0f, -1.0f, 1.0f);
  EXPECT_EQ(d.Get().startScaleVariance, 2.0f);
  EXPECT_EQ(d.Get().endScale, 0.0f);
  EXPECT_EQ(d.Get().endScaleVariance, 0.0f);
  d.SetEndColor(-5.0f, 300.0f, 10.0f, 255.0f);
  // The channels are floats on a scale of 0 to 255, each held in that range.
  EXPECT_EQ(d.Get().endColor[0], 0.0f);
  EXPECT_EQ(d.Get().endColor[1], 255.0f);
}

// ---- The handlers over a whole stream.

TEST_F(ParticleDefinitionTest, AStreamFillsBothTablesAndDropsWhatItCannotDraw) {
  // Five procedural and two mesh resources. The order matters: one definition is dropped between
  // good ones and another at the very end, so both a reused slot and an unused last slot are
  // covered.
  const std::vector<tools::StreamResource> resources = {
      TextureAsset(kTexture),
      Proc(0x30, {tools::IntField(ProcField("ObjectType"), 0x999)}),
      Proc(0x80000010, {tools::IntField(kUnknownField, 1)}),  // negative as a signed id
      Proc(0x20, {}, 0xBAD),                                  // its texture is not in the level
      Proc(0x10, {tools::IntField(ProcField("RenderType"), 3)}),
      {0x40,
       kMeshType,
       {tools::FloatField(MeshField("Drag"), 0.5f), tools::TextField(MeshField("FileName"), "fx/debris.mpfx")}},
      {0x41, kMeshType, {}},  // one more than announced
      Proc(0x60, {}, 0xBAD),  // dropped as the last one, its id left in the slot
  };
  // Gives the unknown field a name, which the message checked below prints in brackets after the
  // id.
  System::StringTable::AddCopy(int32_t(kUnknownField), "Wobble", System::StringTable::GAME_GLOBAL_TABLE);
  SysPrintMsgSetVerbose(true);
  // Only one capture can be open at a time, so it is closed straight after the read.
  testing::internal::CaptureStderr();
  // The counts are given by hand: all five procedural definitions are announced, but only one of
  // the two mesh definitions.
  Read(tools::WriteResourceStream({{kAssetType, 1}, {kProcType, 5}, {kMeshType, 1}}, resources));
  const std::string printed = testing::internal::GetCapturedStderr();
  SysPrintMsgSetVerbose(false);
  EXPECT_NE(printed.find("ProcParticleTypeHandler::ProcessField() - Unexpected field 0x12345678 (Wobble)"),
            std::string::npos)
      << printed;

  for (uint32_t id : {0x10u, 0x30u, 0x80000010u}) {
    CParticleDef* def = CPSManager::FindDefinition(id);
    ASSERT_NE(def, nullptr) << std::hex << id;
    ASSERT_NE(def->AsProcDef(), nullptr);
    EXPECT_EQ(def->GetId(), id) << "the resource id wins over ObjectType";
    EXPECT_NE(def->AsProcDef()->GetTexture(), nullptr);
  }
  EXPECT_EQ(CPSManager::FindDefinition(0x10)->AsProcDef()->Get().renderType, 3);
  // The first two have no texture, 0x41 goes past the announced count, and 0x999 was only an
  // ObjectType value.
  for (uint32_t id : {0x20u, 0x60u, 0x41u, 0x999u}) EXPECT_EQ(CPSManager::FindDefinition(id), nullptr) << id;
  // Five were announced and two dropped, so the count tells filled slots and not the table's size.
  EXPECT_EQ(CPSManager::g_pProcParticleHandler->GetNumFilled(), 3);
  // Signed order: the negative id first.
  EXPECT_EQ(CPSManager::g_pProcParticleHandler->GetDef(0)->GetId(), 0x80000010u);

  CParticleDef* mesh = CPSManager::FindDefinition(0x40);
  ASSERT_NE(mesh, nullptr);
  ASSERT_NE(mesh->AsMeshDef(), nullptr);
  EXPECT_EQ(mesh->AsMeshDef()->Get().drag, 0.5f);
  EXPECT_NE(mesh->AsMeshDef()->GetStaticMesh(), nullptr);
  const uint32_t name = Qel::CRC32::CalcIString("fx/debris.mpfx");
  EXPECT_EQ(mesh->AsMeshDef()->Get().nameId, name);
  // The file name is kept as text in the level's string table, under the same hash that the
  // definition holds as nameId.
  const char* text = System::StringTable::Find(int32_t(name), System::StringTable::GAME_LEVEL_TABLE);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "fx/debris.mpfx");

  // The next level's stream replaces both tables.
  Read(tools::WriteResourceStream({TextureAsset(kTexture), Proc(0x90, {})}));
  EXPECT_NE(CPSManager::FindDefinition(0x90), nullptr);
  EXPECT_EQ(CPSManager::FindDefinition(0x10), nullptr);
  EXPECT_NE(CPSManager::FindDefinition(0x40), nullptr) << "no mesh types in this stream: the mesh table stays";
  // The string tables are not part of the fixture's TearDown, so the test clears what it and the
  // stream added.
  System::StringTable::RemoveAll(System::StringTable::GAME_GLOBAL_TABLE);
  System::StringTable::RemoveAll(System::StringTable::GAME_LEVEL_TABLE);
}

// A dropped definition leaves nothing of itself in the slot the next one fills.
TEST_F(ParticleDefinitionTest, ADroppedDefinitionsFieldsDoNotReachTheNextOne) {
  // The dropped definition must come just before the good one, with a render type that differs
  // from the default.
  Read(tools::WriteResourceStream(
      {TextureAsset(kTexture), Proc(0x20, {tools::IntField(ProcField("RenderType"), 8)}, 0xBAD), Proc(0x21, {})}));
  CParticleDef* def = CPSManager::FindDefinition(0x21);
  ASSERT_NE(def, nullptr);
  // Would read 8 if the slot were not set back to its defaults.
  EXPECT_EQ(def->AsProcDef()->Get().renderType, 0);
}

// ---- The manager.

TEST_F(ParticleDefinitionTest, AnIdOfBothKindsFindsTheProceduralOne) {
  // The mesh definition comes first in the stream, so the result cannot come from the order of the
  // resources.
  Read(tools::WriteResourceStream({TextureAsset(kTexture), {0x55, kMeshType, {}}, Proc(0x55, {})}));
  CParticleDef* def = CPSManager::FindDefinition(0x55);
  ASSERT_NE(def, nullptr);
  EXPECT_NE(def->AsProcDef(), nullptr);

  IParticleSystem* system = CPSManager::Create(0x55, false);
  ASSERT_NE(system, nullptr);
  const CParticleSystem* procedural = system->AsProceduralParticleSystem();
  ASSERT_NE(procedural, nullptr);
  // The same address, not an equal copy: the system refers to the definition in the table, which
  // must therefore outlive it.
  EXPECT_EQ(&procedural->GetDefinition(), def);
  EXPECT_FALSE(CScene::IsNodeInScene(*system));
}

TEST_F(ParticleDefinitionTest, CreateMakesNothingForIdZeroOrAnUnknownId) {
  Read(tools::WriteResourceStream({TextureAsset(kTexture), Proc(0, {})}));
  // Shows that a definition with id 0 is there, so the null below comes from Create refusing the
  // id and not from a failed search.
  ASSERT_NE(CPSManager::FindDefinition(0), nullptr);
  EXPECT_EQ(CPSManager::Create(0u, true), nullptr) << "id 0 is never looked up";
  EXPECT_EQ(CPSManager::Create(0x1234u, true), nullptr);
  EXPECT_EQ(CParticleSystem::GetNumSystems(), 0) << "no system was made";
}

TEST_F(ParticleDefinitionTest, AMeshDefinitionMakesAMeshSystemAddedToTheScene) {
  // A mesh definition without any fields or texture is kept, whereas a procedural one without its
  // texture is dropped.
  Read(tools::WriteResourceStream({{0x66, kMeshType, {}}}));
  CParticleDef* def = CPSManager::FindDefinition(0x66);
  ASSERT_NE(def, nullptr);
  // This overload takes the definition itself, so no id is looked up.
  IParticleSystem* system = CPSManager::Create(*def, true);
  ASSERT_NE(system, nullptr);
  const MeshParticleSystem* mesh = system->AsMeshParticleSystem();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(&mesh->GetDefinition(), def->AsMeshDef());
  EXPECT_TRUE(CScene::IsNodeInScene(*system));
  EXPECT_EQ(MeshParticleSystem::GetNumSystemsInUse(), 1);
}

TEST_F(ParticleDefinitionTest, ALevelObjectsSystemTakesItsChildTypeAndPlacement) {
  Read(tools::WriteResourceStream({TextureAsset(kTexture), Proc(0x70, {})}));
  constexpr uint32_t kChildTypeKey = 0x021aa0f3;
  // The first id has a definition in the stream and the second has none.
  for (const uint32_t childType : {0x70u, 0x71u}) {
    tools::PropertyBlockWriter w;
    w.AddFieldRecord(tools::PropFieldRecord("smoke", "ParticleObject").At(1, 2, 3).Int(kChildTypeKey, int(childType)));
    ArenaBlock block(w.Build());
    ASSERT_TRUE(LoadPropertyBPD(block.data(), block.size(), nullptr, 0, false));
    TriggerObject object;
    // Each pass loads a block with a single record, so index 0 is the object written above.
    FlexPropDatabase::GetPropertyByIndex(0, object.m_prop);
    ASSERT_EQ(object.GetChildType(), childType);

    IParticleSystem* system = CPSManager::Create(&object, 0, false);
    if (childType == 0x70) {
      ASSERT_NE(system, nullptr);
      ASSERT_NE(system->AsProceduralParticleSystem(), nullptr);
      // Row 3 of the matrix holds the translation, here the x and z of At(1, 2, 3).
      EXPECT_EQ(system->GetTMLocalToWorld().m[3][0], 1.0f);
      EXPECT_EQ(system->GetTMLocalToWorld().m[3][2], 3.0f);
    } else {
      EXPECT_EQ(system, nullptr) << "the child type names no definition";
    }
    // Frees this pass's properties before the next pass loads its own block.
    FreePropertyMemory();
  }
}

TEST(ParticleManagerTest, AWeakPointerClearsWhenItsSystemIsDestroyedOnly) {
  auto* system = new tools::ParticleSystemDouble;
  WeakPtr<IParticleSystem, 8> weak;
  weak.Set(system);
  // The mark alone must not clear the pointer: the system still exists until it is deleted.
  system->NotifyObservers(SUBJECT_MARKED_FOR_DESTRUCTION);
  EXPECT_EQ(weak.Get(), system);
  delete system;  // tells its observers (8)
  EXPECT_EQ(weak.Get(), nullptr);
}

TEST(ParticleManagerTest, TheClockStillCountsSingleTicksAfterALongRun) {
  // From 2^25 on, neighbouring floats are 4 apart, so adding 1 to a float clock would round back
  // to the same value and the difference below would be 0.
  CPSManager::Update(33554432.0f);  // 2^25 ticks: past where a float clock stops counting single ticks
  // Measured as a difference because the clock is static and may already hold ticks from earlier
  // tests.
  const double before = CPSManager::GetCurrentTicks();
  CPSManager::Update(1.0f);
  EXPECT_EQ(CPSManager::GetCurrentTicks() - before, 1.0);
}

}  // namespace
