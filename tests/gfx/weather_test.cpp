// Weather: each slot's two systems in turn (the third ends the first), exterior weather riding on
// the avatar, interior weather at its nodes, repeated requests that change nothing, placed
// "WeatherNode" objects, and a split screen where each player's weather falls in its own view.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ai_script/propertycreationcallbackobject.h"
#include "corelib/crc32.h"
#include "gfx/procparticlesystem.h"
#include "gfx/psmanager.h"
#include "gfx/weathermanager.h"
#include "gfxlib/globalmatrices.h"
#include "levelobjects_fixture.h"
#include "particle_fixture.h"
#include "scene/destructorqueue.h"

namespace {

using particletest::kSmokeTexture;

// Sends weather requests for several players to the weather manager and checks which particle
// systems it makes, keeps, fades or queues for destruction. The fixture streams in four
// definitions built by Weather, then starts the particle manager and the weather manager, so tests
// can ask for weather by these ids. Results are read through State(player), where each slot has a
// primary and a secondary holder, each with a current and a previous system. The last test steps
// two systems by hand, draws them in both players' views and compares the frame with a stored
// picture.
constexpr uint32_t kRain = 0x7A1, kSnow = 0x7A2, kDust = 0x7A3, kMist = 0x7A4;

uint32_t ProcField(const char* name) { return tools::RendererFieldId("ProcParticleType", name); }

// Tinted streaks of the atlas's first (white) frame falling from a band 6 units wide.
tools::StreamResource Weather(uint32_t id, int red, int green, int blue, float vz) {
  const uint32_t type = Velmora::ResourceManager::CreateID("ProcParticleType").GetValue();
  // The id doubles as the random seed, so each definition repeats its own sequence from run to
  // run. Start and end colours match, as do the two alphas, so a streak keeps its tint for its
  // whole life. Equal minimum and maximum velocities make every streak of one definition fall at
  // exactly vz.
  return {id,
          type,
          {tools::CRCField(ProcField("TextureName"), kSmokeTexture),
           tools::IntField(ProcField("RandomSeed"), int(id)),
           tools::IntField(ProcField("IndexUVType"), 1),
           tools::IntField(ProcField("HorizCount"), 2),
           tools::IntField(ProcField("VertCount"), 2),
           tools::FloatField(ProcField("UVAnimRate"), 3000.0f),
           tools::IntField(ProcField("RenderType"), 2),
           tools::IntField(ProcField("EmitRate"), 5),
           tools::FloatField(ProcField("PartLifetime"), 1.0f),
           tools::FloatField(ProcField("LocMinX"), -3.0f),
           tools::FloatField(ProcField("LocMaxX"), 3.0f),
           tools::FloatField(ProcField("LocMinZ"), 3.0f),
           tools::FloatField(ProcField("LocMaxZ"), 4.0f),
           tools::FloatField(ProcField("VelMinZ"), vz),
           tools::FloatField(ProcField("VelMaxZ"), vz),
           tools::FloatField(ProcField("SizeMaxWidth"), 0.4f),
           tools::FloatField(ProcField("SizeMaxHeight"), 1.0f),
           tools::IntField(ProcField("ColorStartR"), red),
           tools::IntField(ProcField("ColorStartG"), green),
           tools::IntField(ProcField("ColorStartB"), blue),
           tools::IntField(ProcField("ColorEndR"), red),
           tools::IntField(ProcField("ColorEndG"), green),
           tools::IntField(ProcField("ColorEndB"), blue),
           tools::IntField(ProcField("AlphaStart"), 128),
           tools::IntField(ProcField("AlphaEnd"), 128)}};
}

class WeatherTest : public particletest::ParticleSystemTest {
 protected:
  void SetUp() override {
    ParticleSystemTest::SetUp();
    // The definitions are read between InitClass and Startup, and the weather manager starts last
    // because its requests name those definitions.
    CPSManager::InitClass(nullptr);
    ASSERT_TRUE(tools::ReadWholeStream(
        tools::WriteResourceStream({Weather(kRain, 30, 70, 128, -8.0f), Weather(kSnow, 128, 128, 128, -2.0f),
                                    Weather(kDust, 110, 90, 50, -1.0f), Weather(kMist, 90, 90, 90, -1.0f)})));
    CPSManager::Startup();
    WeatherManager::Startup();
    m_weather = WeatherManager::GetSingleton();
    // A fatal failure here stops the test body from running with a null manager; TearDown still
    // runs.
    ASSERT_NE(m_weather, nullptr);
  }
  void TearDown() override {
    // Undoes SetUp from the top down: the weather manager goes while the scene, the systems and
    // the particle manager still exist, and the base fixture goes last.
    WeatherManager::Shutdown();
    CScene::Reset();
    CParticleSystem::ResetSystem();
    CDestructorQueue::Clear();
    CPSManager::Shutdown();
    ParticleSystemTest::TearDown();
  }

  const WeatherState& State(int player) const { return m_weather->GetState(player); }
  // Passes null through, so one ASSERT_NE on the result also covers a system that was never made.
  static CParticleSystem* Proc(IParticleSystem* system) {
    return system ? system->AsProceduralParticleSystem() : nullptr;
  }
  // The state between running and ended: deactivated but not yet queued for destruction. A null or
  // queued system gives false, so a test can tell a system left to fade from one that was
  // terminated.
  static bool Fading(IParticleSystem* system) {
    return system && !system->IsActive() && !CDestructorQueue::IsQueued(system);
  }
  // All three parts must hold: the filter is on, it restricts to one viewport rather than some
  // other use, and that viewport is the player's.
  static bool ShownOnlyTo(IParticleSystem* system, int player) {
    IRenderNode* node = system ? system->GetRenderNode() : nullptr;
    return node && node->m_bViewportFilter && node->m_bOnlyInViewport && node->m_uViewport == player;
  }

  WeatherManager* m_weather = nullptr;
  SceneNode m_avatar;  // outlives the scene's reset
};

// Slot 0 moves through rain, snow and dust. After snow, rain is fading as the previous system;
// after dust, rain is queued, snow has become the previous one and dust is current. A holder thus
// keeps two systems at most in this sequence.
TEST_F(WeatherTest, TheThirdExteriorSystemEndsTheFirstAndTheSecondFadesOut) {
  SceneNode& avatar = m_avatar;
  CScene::AddAvatar(&avatar);
  m_weather->SetExteriorWeather(0, kRain, 0);
  IParticleSystem* first = State(0).m_primary[0].GetCurrent();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetParent(), &avatar) << "it follows the avatar";
  EXPECT_EQ(first->m_eInherit, InheritFromParent::POSITION_ONLY);
  EXPECT_TRUE(ShownOnlyTo(first, 0));
  EXPECT_EQ(State(0).m_mode, WeatherState::kExterior);

  m_weather->SetExteriorWeather(0, kSnow, 0);
  IParticleSystem* second = State(0).m_primary[0].GetCurrent();
  EXPECT_TRUE(Fading(first));
  m_weather->SetExteriorWeather(0, kDust, 0);
  IParticleSystem* third = State(0).m_primary[0].GetCurrent();
  ASSERT_NE(third, nullptr);
  EXPECT_TRUE(CDestructorQueue::IsQueued(first)) << "terminated when the third was made";
  EXPECT_TRUE(Fading(second));
  EXPECT_TRUE(third->IsActive());
  EXPECT_EQ(State(0).m_primaryIds[0], kDust);
  EXPECT_EQ(State(0).m_primary[0].GetPrevious(), second);
}

// Both pointers are taken after the first request, so the comparisons catch a system replaced by
// an identical one, which ids alone would not show.
TEST_F(WeatherTest, TheSameExteriorRequestTwiceChangesNothing) {
  m_weather->SetExteriorWeather(1, kRain, kSnow);
  IParticleSystem* primary = State(1).m_primary[0].GetCurrent();
  IParticleSystem* secondary = State(1).m_secondary[0].GetCurrent();
  ASSERT_NE(primary, nullptr);
  ASSERT_NE(secondary, nullptr);
  EXPECT_EQ(primary->GetParent(), CScene::GetRoot()) << "no avatar: it stays where it was made";
  m_weather->SetExteriorWeather(1, kRain, kSnow);
  EXPECT_EQ(State(1).m_primary[0].GetCurrent(), primary);
  EXPECT_EQ(State(1).m_secondary[0].GetCurrent(), secondary);
  EXPECT_TRUE(primary->IsActive());
  EXPECT_TRUE(secondary->IsActive());
  // Had the repeat made new systems, the old pair would still be fading beside them and the count
  // would be 4.
  EXPECT_EQ(CParticleSystem::GetNumSystems(), 2);
  // Only the secondary changes: the primary keeps running.
  m_weather->SetExteriorWeather(1, kRain, kDust);
  // Primary and secondary are judged separately: rain is asked for again and stays, while snow
  // gives way to dust.
  EXPECT_EQ(State(1).m_primary[0].GetCurrent(), primary);
  EXPECT_TRUE(Fading(secondary));
}

TEST_F(WeatherTest, NoneAtAllDeactivatesEverySlotAndClearsTheMode) {
  // The first argument is the key a request uses to find the node. Plain 1 and 2 serve here in
  // place of name checksums.
  m_weather->_AddWeatherNode(1, {particletest::Placed(0, 0, 0), kRain, kSnow});
  m_weather->_AddWeatherNode(2, {particletest::Placed(9, 0, 0), kDust, 0});
  // After the player come five node keys, one per slot. Node 1 fills slot 0 with rain and snow,
  // and node 2 fills slot 2 with dust alone, which makes the three systems collected below.
  m_weather->SetInteriorWeather(2, 1, 0, 2, 0, 0);
  ASSERT_EQ(State(2).m_mode, WeatherState::kInterior);
  IParticleSystem* systems[] = {State(2).m_primary[0].GetCurrent(), State(2).m_secondary[0].GetCurrent(),
                                State(2).m_primary[2].GetCurrent()};
  for (IParticleSystem* system : systems) ASSERT_NE(system, nullptr);
  EXPECT_EQ(systems[2]->GetTMLocalToWorld().m[3][0], 9.0f) << "at its node";
  EXPECT_TRUE(ShownOnlyTo(systems[2], 2));

  // Two zero ids ask for no weather, so the mode ends as kNone rather than kExterior.
  m_weather->SetExteriorWeather(2, 0, 0);
  EXPECT_EQ(State(2).m_mode, WeatherState::kNone);
  for (IParticleSystem* system : systems) EXPECT_TRUE(Fading(system));
  // Every slot is checked because exterior weather shows up in slot 0, while the interior request
  // also filled slot 2.
  for (int slot = 0; slot < WeatherState::kNumSlots; ++slot) {
    EXPECT_EQ(State(2).m_primaryIds[slot], 0u);
    EXPECT_EQ(State(2).m_secondaryIds[slot], 0u);
  }
}

TEST_F(WeatherTest, InteriorWeatherChangesOnlyWithItsNodes) {
  m_weather->_AddWeatherNode(Qel::CRC32::CalcString("hallA"), {particletest::Placed(1, 0, 0), kMist, 0});
  m_weather->_AddWeatherNode(Qel::CRC32::CalcString("hallB"), {particletest::Placed(2, 0, 0), kDust, kSnow});
  // 0x999 is none of the four ids loaded in SetUp, so this node can be found but its definition
  // cannot.
  m_weather->_AddWeatherNode(Qel::CRC32::CalcString("nowhere"), {particletest::Placed(3, 0, 0), 0x999, 0});
  const uint32_t a = Qel::CRC32::CalcString("hallA"), b = Qel::CRC32::CalcString("hallB");

  m_weather->SetInteriorWeather(3, a, 0, 0, 0, 0);
  IParticleSystem* mist = State(3).m_primary[0].GetCurrent();
  ASSERT_NE(mist, nullptr);
  m_weather->SetInteriorWeather(3, a, 0x12345, 0, 0, 0);  // an unknown node is no node
  EXPECT_EQ(State(3).m_primary[0].GetCurrent(), mist);
  EXPECT_TRUE(mist->IsActive());

  // Slot 0 goes from hallA to hallB: mist fades, dust appears at x = 2, and snow joins it as the
  // secondary.
  m_weather->SetInteriorWeather(3, b, 0, 0, 0, 0);
  EXPECT_TRUE(Fading(mist));
  ASSERT_NE(State(3).m_primary[0].GetCurrent(), nullptr);
  EXPECT_EQ(State(3).m_primary[0].GetCurrent()->GetTMLocalToWorld().m[3][0], 2.0f);
  EXPECT_EQ(State(3).m_secondaryIds[0], kSnow);

  // A definition the particle manager does not know: no system, but interior weather was asked.
  m_weather->SetInteriorWeather(3, 0, 0, 0, 0, Qel::CRC32::CalcString("nowhere"));
  EXPECT_EQ(State(3).m_mode, WeatherState::kInterior);
  // The fifth key belongs to slot 4. Its id stays 0 because no system was made, even though the
  // mode is interior.
  EXPECT_EQ(State(3).m_primaryIds[4], 0u);
  m_weather->SetExteriorWeather(4, kRain, 0);  // no such player
  // Mist, dust and snow: systems that have been replaced still count while they fade, and neither
  // the unknown definition nor player 4 adds one.
  EXPECT_EQ(CParticleSystem::GetNumSystems(), 3);
}

TEST_F(WeatherTest, PlacedNodesAreFiledByNameAndTheFirstOfANameWins) {
  // Has to come before the objects are loaded, since loading is what runs the callback that files
  // the nodes.
  PropertyCreationCallbackObject::InitClass();
  gfxtest::LevelObjects objects({tools::PropFieldRecord("porch", "WeatherNode")
                                     .At(5.0f, 6.0f, 7.0f)
                                     .String(0x2DC72F83u, "fx/weather/rain.ps")
                                     .String(0xB4CE7E39u, "snow"),
                                 tools::PropFieldRecord("porch", "WeatherNode").String(0x2DC72F83u, "dust")});
  // Both objects load, so the second porch is turned away when nodes are filed, not earlier; its
  // dust must not replace rain.
  ASSERT_EQ(objects.size(), 2u);  // loading them ran the class's callback for each
  const WeatherNode* node = m_weather->_FindWeatherNode(Qel::CRC32::CalcString("porch"));
  ASSERT_NE(node, nullptr);
  // Directory and extension do not count: "fx/weather/rain.ps" must give the same checksum as
  // plain "rain".
  EXPECT_EQ(node->GetParticleDefCrc1(), GetBaseNameCRC("rain"));
  EXPECT_EQ(node->GetParticleDefCrc2(), GetBaseNameCRC("snow"));
  EXPECT_EQ(node->GetWorldTrans().m[3][2], 7.0f);
  // Key 0 finds nothing, which is what lets a request use 0 for an empty slot.
  EXPECT_EQ(m_weather->_FindWeatherNode(0), nullptr);

  // The restart makes the manager again, without nodes.
  WeatherManager::Reset();
  // The pointer must be fetched again, because the one from SetUp refers to the manager that Reset
  // replaced.
  m_weather = WeatherManager::GetSingleton();
  EXPECT_EQ(m_weather->_FindWeatherNode(Qel::CRC32::CalcString("porch")), nullptr);
}

// Two players side by side: player 0's blue rain and player 1's white snow, each drawn in both
// views and shown only in its own half.
TEST_F(WeatherTest, SplitScreenPicture) {
  m_weather->SetExteriorWeather(0, kRain, 0);
  m_weather->SetExteriorWeather(1, kSnow, 0);
  CParticleSystem* rain = Proc(State(0).m_primary[0].GetCurrent());
  CParticleSystem* snow = Proc(State(1).m_primary[0].GetCurrent());
  ASSERT_NE(rain, nullptr);
  ASSERT_NE(snow, nullptr);
  for (int tick = 0; tick < 50; ++tick) {
    CPSManager::Update(1.0f);
    // The test steps each system itself, after the particle manager's update in every tick.
    for (CParticleSystem* system : {rain, snow}) {
      system->BeginUpdate(1.0f);
      system->PostUpdate(1.0f);
    }
  }
  // At 6 units of picture per world unit, x from -3 to 3 covers 6 to 42 around 24 and 54 to 90
  // around 72, so the two bands do not overlap.
  const float halfCentres[2] = {24.0f, 72.0f};
  int filed[2][2] = {};
  for (int player = 0; player < 2; ++player) {
    // Points are row vectors with the translation in the last row: x becomes 6x + centre and y
    // becomes 48 - 6z, so z = 4 lands at 24 and z = 3 lower down at 30. World y is dropped and
    // depth is fixed at -0.5.
    const float worldToHalf[4][4] = {{6, 0, 0, 0}, {0, 0, 0, 0}, {0, -6, 0, 0}, {halfCentres[player], 48, -0.5f, 1}};
    std::memcpy(QelGLInternal::gGlobalViewMatrix, worldToHalf, sizeof worldToHalf);
    // Selects whose view is being drawn; the viewport filter set on each system is tested against
    // it.
    m_camera.m_playerIndex = int8_t(player);
    filed[player][0] = DrawIn(*rain, rain->m_eRenderBin);
    filed[player][1] = DrawIn(*snow, snow->m_eRenderBin);
  }
  // Indexed by player, then by system (0 rain, 1 snow). Each system is offered to both views but
  // may be filed only in its owner's.
  EXPECT_EQ(filed[0][0], 1);
  EXPECT_EQ(filed[0][1], 0);
  EXPECT_EQ(filed[1][0], 0);
  EXPECT_EQ(filed[1][1], 1);
  tools::ExpectGolden("weather_split_screen", tools::gxframe::FramePicture());
}

}  // namespace
