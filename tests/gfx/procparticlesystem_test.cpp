// Procedural particle systems: emission arithmetic, the pool's admission, determinism of the
// quad stream, deactivation and termination, state-based rings, culling of moving emitters, the
// view filter, observer events, and pictures the software processor draws of smoke, sparks with
// trails and a state-based emitter.
#include "gfx/procparticlesystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "particle_fixture.h"

namespace {

using namespace particletest;

// ---- Emission arithmetic.

TEST_F(ParticleSystemTest, EmissionRateDelayAndLifeFollowTheDefinition) {
  // The particles in a group are half the rate, rounded up in these cases: 1 gives 1, 2 gives 1
  // and 3 gives 2.
  const struct {
    int emitRate;
    int perGroup;
  } rates[] = {{1, 1}, {2, 1}, {3, 2}};
  for (const auto& c : rates) {
    CProcParticleDef def;
    def.SetEmitRate(c.emitRate);
    CParticleSystem* system = CParticleSystem::Create(def);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->GetEmissionRate(), c.perGroup) << "EmitRate " << c.emitRate;
    // A system made by Create holds a pool slot until it is released, so each round hands its slot
    // back.
    CParticleSystem::ReleaseSystem(*system);
  }
  CProcParticleDef def;
  def.SetPartLifetime(1.0f, 1.0f);
  def.SetEmitDelay(3);
  CParticleSystem system(def);
  // The delay is doubled into ticks, 3 giving 6. The particle lifetime comes out as 1.0 / 1.75 =
  // 0.5714286.
  EXPECT_EQ(system.GetEmissionDelay(), 6);
  EXPECT_FLOAT_EQ(system.GetParticleLifetime(), 0.5714286f);
  EXPECT_FALSE(system.IsDying());
}

TEST_F(ParticleSystemTest, EmitDelayThreeStartsAGroupEverySixTicks) {
  CProcParticleDef def;
  Textured(def, kSmokeTexture);
  // The long lifetime keeps the first group alive through all 18 ticks, so the number of begins
  // equals the number of groups started.
  def.SetPartLifetime(5.0f, 1.0f);
  def.SetEmitDelay(3);
  def.SetSizeMax(1.0f, 1.0f);
  def.SetAlpha(128, 128, 128);
  CParticleSystem system(def);
  Run(system, 13);
  EXPECT_EQ(CountBegins(RecordStream(system)), 3) << "groups at ticks 0, 6 and 12";
  // This brings the age to 18, exactly the start of the next group: 0, 6, 12 and 18 make four.
  Run(system, 5);
  EXPECT_EQ(CountBegins(RecordStream(system)), 4);
}

TEST_F(ParticleSystemTest, TrailLengthGivesItsPasses) {
  // A length of 0 still draws the particles once, and the second pass appears only at length 4.
  const struct {
    int length;
    int passes;
  } cases[] = {{0, 1}, {1, 1}, {3, 1}, {4, 2}};
  for (const auto& c : cases) {
    CProcParticleDef def;
    Textured(def, kSparkTexture);
    def.SetPartLifetime(5.0f, 1.0f);
    // A delay of 100 means 200 ticks between groups, far beyond the 10 run here, so each begin
    // counted is one pass of the same group.
    def.SetEmitDelay(100);  // one group in the run
    def.SetTrailLength(c.length);
    CParticleSystem system(def);
    Run(system, 10);
    EXPECT_EQ(CountBegins(RecordStream(system)), c.passes) << "TrailLength " << c.length;
  }
}

TEST_F(ParticleSystemTest, FreezeAgeHoldsTheAge) {
  CProcParticleDef def;
  CParticleSystem system(def);
  system.SetFreezeAge(true);
  for (int i = 0; i < 3; ++i) {
    Run(system, 7);
    // The frozen age is 14.985 ticks, a quarter of a second at 59.94 ticks a second. It must stay
    // the same however many ticks are run.
    EXPECT_FLOAT_EQ(system.GetAge(), 14.985f);
  }
}

TEST_F(ParticleSystemTest, RenderTypeAndBinOrderChooseTheBin) {
  // The order matters as well as the type: type 0 goes to bin 17 with order 2 but to bin 26 with
  // order 1.
  const struct {
    int renderType;
    int binOrder;
    int bin;
  } cases[] = {{9, 0, 6}, {0, 2, 17}, {2, 0, 18}, {5, 0, 26}, {3, 1, 21}, {0, 1, 26}, {7, 0, 30}, {8, 2, 31}};
  for (const auto& c : cases) {
    CProcParticleDef def;
    def.SetRenderType(c.renderType);
    // For types 4 to 6 the order is not set, so the 0 in the type 5 case is never passed on.
    if (c.renderType < 4 || c.renderType > 6) def.SetBinOrder(c.binOrder);
    CParticleSystem system(def);
    EXPECT_EQ(system.m_eRenderBin, c.bin) << "type " << c.renderType << " order " << c.binOrder;
    EXPECT_EQ(system.m_eSecondRenderBin, c.bin);
    // A type below the valid range falls to bin 18, the same bin that type 2 with order 0 gets.
    // This check does not depend on the case in hand.
    EXPECT_EQ(CParticleSystem::RenderBinFor(-1, 0), 18);
  }
}

// ---- The pool.

TEST_F(ParticleSystemTest, AdmissionKeepsTenSlotsForTheOrdinarySystems) {
  // The definition called ordinary keeps its default priority. Only that kind may take the last
  // ten slots; priority 1 is turned away earlier.
  CProcParticleDef ordinary, important, never;
  important.SetPriority(1);
  never.SetPriority(-1);
  EXPECT_EQ(CParticleSystem::Create(never), nullptr) << "below 0 is never made";
  // This fills 339 of the 350 slots. One system of priority 1 makes it 340, the next is refused
  // with 10 left, and ten ordinary ones then bring the pool to 350.
  for (int i = 0; i < CParticleSystem::kPoolSize - 11; ++i) ASSERT_NE(CParticleSystem::Create(ordinary), nullptr);
  EXPECT_NE(CParticleSystem::Create(important), nullptr) << "11 slots free";
  EXPECT_EQ(CParticleSystem::Create(important), nullptr) << "10 slots free";
  for (int i = 0; i < 10; ++i) ASSERT_NE(CParticleSystem::Create(ordinary), nullptr) << i;
  EXPECT_EQ(CParticleSystem::GetNumSystems(), 350);
  EXPECT_EQ(CParticleSystem::Create(ordinary), nullptr) << "the 351st";
  CParticleSystem::ResetSystem();
  EXPECT_EQ(CParticleSystem::GetNumSystems(), 0);
  EXPECT_NE(CParticleSystem::Create(important), nullptr) << "the slots came back";
}

TEST_F(ParticleSystemTest, DestroyGivesTheSlotBackAndTellsTheObservers) {
  CProcParticleDef def;
  CParticleSystem* system = CParticleSystem::Create(def);
  ASSERT_NE(system, nullptr);
  CScene::Add(static_cast<SceneNode&>(*system), nullptr);
  // Terminate only queues the system for destruction. Its slot stays taken until the queue is
  // cleared.
  system->Terminate();
  EXPECT_TRUE(CDestructorQueue::IsQueued(system));
  // The reset must pass over a queued system, which the destructor queue will release itself;
  // otherwise the slot would be given back twice.
  CParticleSystem::ResetSystem();
  EXPECT_EQ(CParticleSystem::GetNumSystems(), 1) << "the queue still holds it";
  CDestructorQueue::Clear();
  EXPECT_EQ(CParticleSystem::GetNumSystems(), 0);
}

// ---- Determinism.

// Smoke with most of what a definition can vary, from the seed given.
void SeededSmoke(CProcParticleDef& def, int seed) {
  // A seed of 0 means that none is fixed, which the determinism test uses to get two differing
  // systems from one definition.
  def.SetRandomSeed(seed);
  def.SetEmitRate(3);
  def.SetEmitDelay(4);
  def.SetPartLifetime(0.5f, 0.5f);
  def.SetLocMin(-1, 0, -1);
  def.SetLocMax(1, 0, 1);
  def.SetVelMin(-2, 0, 1);
  def.SetVelMax(2, 0, 3);
  def.SetSizeMin(0.5f, 0.5f);
  def.SetSizeMax(1.0f, 1.0f);
  def.SetColorStart(40, 50, 60);
  def.SetColorStartMax(90, 80, 70);
  def.SetColorEnd(10, 10, 10);
  def.SetAlpha(64, 128, 0);
  def.SetIndexUVType(2);
  def.SetHorizCount(2);
  def.SetVertCount(2);
}

TEST_F(ParticleSystemTest, ASeededDefinitionDrawsTheSameQuadsEveryTime) {
  CProcParticleDef def;
  Textured(def, kSmokeTexture);
  SeededSmoke(def, 1234);
  // Both systems share one definition and run for the same number of ticks, so equal streams show
  // that nothing but the seed and the age feeds the random choices.
  CParticleSystem first(def), second(def);
  Run(first, 20);
  Run(second, 20);
  const std::vector<std::string> a = RecordStream(first), b = RecordStream(second);
  EXPECT_EQ(a, b);

  // The stream as recorded once and read by eye.
  const std::string path = std::string(QRV_TEST_SOURCE_DIR) + "/golden/particle_quads.txt";
  // With QRV_UPDATE_GOLDEN set, the file is written and then read back, so the comparison below
  // tells something only in a run without it. The inner scope closes the output before the input
  // is opened.
  if (std::getenv("QRV_UPDATE_GOLDEN")) {
    std::ofstream out(path);
    for (const std::string& line : a) out << line << '\n';
  }
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  std::vector<std::string> golden;
  for (std::string line; std::getline(in, line);) golden.push_back(line);
  EXPECT_EQ(a, golden);

  CProcParticleDef unseeded;
  Textured(unseeded, kSmokeTexture);
  SeededSmoke(unseeded, 0);
  // Without a fixed seed each system takes its own, so even two made from the same definition must
  // draw different quads.
  CParticleSystem third(unseeded), fourth(unseeded);
  Run(third, 20);
  Run(fourth, 20);
  EXPECT_NE(RecordStream(third), RecordStream(fourth));
}

TEST_F(ParticleSystemTest, SkippingAGroupAdvancesTheSeedByItsDraws) {
  CProcParticleDef def;
  CParticleSystem system(def);
  const float seed = 1234.0f;
  // The seed is a float whose bit pattern serves as the generator's state, so both sides are
  // compared as integers rather than as rounded values.
  uint32_t state = std::bit_cast<uint32_t>(seed);
  // Two particles at 12 draws each give 24 steps. Skipping the group must leave the seed as if
  // they had been drawn, or every later group would change.
  for (int i = 0; i < 24; ++i) {
    // The product wraps modulo 2 to the 32nd, as unsigned arithmetic does.
    state = state * 0x41C64E6Du + 0x3039u;
    // Keeping the 23 mantissa bits and setting the exponent of 1.0 makes each state a float from 1
    // up to, but not including, 2.
    state = (state & 0x007FFFFFu) | 0x3F800000u;
  }
  EXPECT_EQ(std::bit_cast<uint32_t>(system.IncrementSeed(seed, 2)), state) << "12 draws a particle";
}

// ---- Life.

TEST_F(ParticleSystemTest, ADeactivatedSystemStopsEmittingAndEndsAfterItsLastParticles) {
  CProcParticleDef def;
  Textured(def, kSmokeTexture);
  def.SetPartLifetime(1.0f, 1.0f);  // 59.94 ticks
  def.SetEmitDelay(2);              // a group every 4 ticks
  def.SetSizeMax(1.0f, 1.0f);
  def.SetAlpha(128, 128, 128);
  CParticleSystem* system = CParticleSystem::Create(def);
  ASSERT_NE(system, nullptr);
  CScene::Add(static_cast<SceneNode&>(*system), nullptr);
  Run(*system, 10);
  const int groups = CountBegins(RecordStream(*system));
  system->DeActivate();
  EXPECT_FALSE(system->IsActive());
  // Deactivation turns the current age into the system's lifetime, and the wait for the last
  // particles is measured from there.
  EXPECT_FLOAT_EQ(system->GetLifetimeTicks(), 10.0f);
  // With a group every 4 ticks, three have started by tick 10, at 0, 4 and 8. A system still
  // emitting would show more by tick 30.
  Run(*system, 20);
  EXPECT_EQ(CountBegins(RecordStream(*system)), groups) << "no group after the stop";
  // Ends once 59.94 ticks have passed beyond the new lifetime of 10.
  Run(*system, 39);
  EXPECT_FALSE(CDestructorQueue::IsQueued(system)) << "69 ticks alive";
  Run(*system, 1);
  EXPECT_TRUE(CDestructorQueue::IsQueued(system)) << "70 ticks alive";
}

TEST_F(ParticleSystemTest, ASystemLifetimeDeactivatesTheSystem) {
  CProcParticleDef def;
  def.SetSysLifetime(0.5f);  // 29.97 ticks
  CParticleSystem system(def);
  EXPECT_FALSE(system.IsEternal());
  // The limit of 29.97 ticks falls between these two runs: 29 is still short of it, and 30 is past
  // it.
  Run(system, 29);
  EXPECT_TRUE(system.IsActive());
  Run(system, 1);
  EXPECT_FALSE(system.IsActive());
}

TEST_F(ParticleSystemTest, AStateRingWhoseDelayOutlastsTheLifeStillHoldsARecord) {
  CProcParticleDef def;
  Textured(def, kSmokeTexture);
  def.SetStateBased(true);
  def.SetPartLifetime(0.5f, 1.0f);  // 30 ticks
  // The doubled delay of 200 ticks is far longer than the life of 30, so dividing life by delay in
  // whole numbers would give a ring of 0 records. The capacity must stay at least 1.
  def.SetEmitDelay(100);
  def.SetEmitRate(3);
  def.SetSizeMax(1.0f, 1.0f);
  def.SetAlpha(128, 128, 128);
  CParticleSystem system(def);
  EXPECT_EQ(system.GetStateCapacity(), 1u);
  // The 500 ticks pass several emission times, so the one record is reused and is also drawn when
  // its particles are long dead.
  for (int i = 0; i < 10; ++i) {
    Run(system, 50);
    RecordStream(system);
  }
}

// ---- Render state by render type.

TEST_F(ParticleSystemTest, TheRenderTypeChoosesBlendingAndStages) {
  // In GX terms, type 0 adds light, type 1 subtracts, types 2 and 7 blend by alpha and type 9
  // replaces the pixel. Types 2 and 7 send the same blend and differ in the swap table. Type 9
  // writes depth, which type 0 does not.
  const struct {
    int renderType;
    const char* blend;   // the blend call the state sends
    const char* stages;  // texture stages
    const char* extra;   // a further call the type makes
  } cases[] = {
      {0, "GXSetBlendMode(1, 4, 1, 3)", "GXSetNumTevStages(1)", "GXSetZMode(1, 3, 0)"},
      {1, "GXSetBlendMode(3, 1, 1, 3)", "GXSetNumTevStages(2)", "GXSetTevColorIn(1, 15, 0, 1, 15)"},
      {2, "GXSetBlendMode(1, 4, 5, 3)", "GXSetNumTevStages(1)", "GXSetTevSwapMode(0, 0, 0)"},
      {7, "GXSetBlendMode(1, 4, 5, 3)", "GXSetNumTevStages(1)", "GXSetTevSwapMode(0, 1, 1)"},
      {9, "GXSetBlendMode(0, 1, 0, 3)", "GXSetNumTevStages(1)", "GXSetZMode(1, 3, 1)"},
  };
  for (const auto& c : cases) {
    CProcParticleDef def;
    Textured(def, kSmokeTexture);
    def.SetRenderType(c.renderType);
    def.SetSizeMax(1.0f, 1.0f);
    CParticleSystem system(def);
    Run(system, 2);
    const std::vector<std::string> log = RecordStream(system);
    // A call counts only if its whole text matches, arguments included. Its place in the stream is
    // not checked.
    auto has = [&](const char* call) { return std::find(log.begin(), log.end(), call) != log.end(); };
    EXPECT_TRUE(has(c.blend)) << "type " << c.renderType << ": " << c.blend;
    EXPECT_TRUE(has(c.stages)) << "type " << c.renderType << ": " << c.stages;
    EXPECT_TRUE(has(c.extra)) << "type " << c.renderType << ": " << c.extra;
    // With 7 fraction bits a byte of 128 is the texture coordinate 1.0, so a full frame edge fits
    // in one byte.
    EXPECT_TRUE(has("GXSetVtxAttrFmt(0, 13, 1, 0, 7)")) << "u8 coordinates, 7 fraction bits";
  }
}

// ---- Visibility.

TEST_F(ParticleSystemTest, AMovingEmittersParticlesKeepItInView) {
  CProcParticleDef def;
  Textured(def, kSparkTexture);
  def.SetPartLifetime(2.0f, 1.0f);  // 68 ticks
  def.SetSizeMax(0.2f, 0.2f);
  CParticleSystem still(def), moving(def);
  // At 60 units a second the emitter is about 60 units out after 60 ticks. Its particles live for
  // 68 ticks, so the groups along the whole way are still alive.
  moving.SetSystemInitialVelocity(CVector3(60.0f, 0.0f, 0.0f));
  EXPECT_TRUE(moving.IsMoving());
  Run(still, 60);
  Run(moving, 60);
  CViewport viewport(0, 0, float(kW), float(kH), 0);
  tools::TestDrawContext context(m_camera, viewport);
  SetSlab(context, 20.0f, 100.0f);
  EXPECT_FALSE(still.IsRenderNodeVisible(context)) << "its particles stay at the origin";
  EXPECT_TRUE(moving.IsRenderNodeVisible(context)) << "groups of the last second lie 20 to 60 units on";
  // A slab from 70 to 100 lies beyond the emitter and its particles alike, so the widened bounds
  // must not reach into it.
  SetSlab(context, 70.0f, 100.0f);
  EXPECT_FALSE(moving.IsRenderNodeVisible(context));
}

TEST_F(ParticleSystemTest, AMuzzleRestrictedToOnePlayerIsFiledOnlyInThatView) {
  CProcParticleDef def;
  Textured(def, kSparkTexture);
  def.SetSizeMax(1.0f, 1.0f);
  CParticleSystem system(def);
  Run(system, 2);
  IRenderNode* node = system.GetRenderNode();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->AsProceduralParticleSystemRN(), node);
  // The three fields work together: the filter is on, it admits a single viewport, and that
  // viewport is 1. The camera's player index tells which view is being drawn.
  node->m_bViewportFilter = 1;
  node->m_bOnlyInViewport = 1;
  node->m_uViewport = 1;
  m_camera.m_playerIndex = 0;
  EXPECT_EQ(DrawIn(system, system.m_eRenderBin), 0);
  m_camera.m_playerIndex = 1;
  EXPECT_EQ(DrawIn(system, system.m_eRenderBin), 1);
}

TEST_F(ParticleSystemTest, TheSubjectsLossActsByTheLossMode) {
  CProcParticleDef def;
  for (const auto mode : {CParticleSystem::kLossDestroy, CParticleSystem::kLossDeActivate, CParticleSystem::kLossDetach,
                          CParticleSystem::kLossNothing}) {
    CParticleSystem* system = CParticleSystem::Create(def);
    ASSERT_NE(system, nullptr);
    system->SetSubjectLossMode(mode);
    EXPECT_EQ(system->GetSubjectLossMode(), mode);
    // The event is handed over directly with a null sender, as the reaction rests on the mode
    // alone.
    system->HandleEvent(nullptr, SUBJECT_MARKED_FOR_DESTRUCTION);
    EXPECT_EQ(CDestructorQueue::IsQueued(system), mode == CParticleSystem::kLossDestroy) << mode;
    // A system queued for destruction still counts as active; only the deactivating mode clears
    // that state. Detaching and doing nothing leave both answers unchanged.
    EXPECT_EQ(system->IsActive(), mode != CParticleSystem::kLossDeActivate) << mode;
  }
}

// An oriented emitter turns its front to the first avatar whenever it moves; the turn sets its
// matrix, which runs the transform callback again, and ends there.
TEST_F(ParticleSystemTest, AnOrientedEmitterFacesTheFirstAvatar) {
  CProcParticleDef def;
  def.SetOrientEmitter(true);
  CParticleSystem system(def);
  SceneNode avatar;
  avatar.SetTMLocalToWorld(Frame({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 0, 0}));
  CScene::AddAvatar(&avatar);
  ASSERT_EQ(CScene::GetAvatarNode(0), &avatar);
  // A move by zero still runs the transform callback, which is enough to turn the emitter.
  system.Move(CVector3(0.0f, 0.0f, 0.0f));
  // The rows are right, front and up. With the avatar at x = 5 the front is (1, 0, 0), and its
  // cross product with the up (0, 0, 1) gives the right (0, -1, 0).
  const CMatrix& m = system.GetTMLocalToParent();
  EXPECT_NEAR(m.m[1][0], 1.0f, 1e-5f) << "front towards the avatar";
  EXPECT_NEAR(m.m[2][2], 1.0f, 1e-5f) << "up kept";
  EXPECT_NEAR(m.m[0][1], -1.0f, 1e-5f) << "right = front x up";
  // Straight above, the front meets the old up: another up is taken.
  system.Orient(CVector3(0.0f, 0.0f, 5.0f));
  EXPECT_NEAR(system.GetTMLocalToParent().m[1][2], 1.0f, 1e-5f);
  EXPECT_NEAR(system.GetTMLocalToParent().m[2][1], 1.0f, 1e-5f);
  // The scene holds the address of the local avatar, so it is emptied before that node goes out of
  // scope.
  CScene::Reset();
}

// ---- Pictures.

TEST_F(ParticleSystemTest, SmokePuffPicture) {
  CProcParticleDef def;
  Textured(def, kSmokeTexture);
  def.SetRenderType(2);
  // The picture can only be compared with a stored one because the seed is fixed.
  def.SetRandomSeed(77);
  def.SetEmitRate(3);
  def.SetEmitDelay(5);
  def.SetPartLifetime(2.0f, 0.6f);
  def.SetLocMin(-1, 0, -1);
  def.SetLocMax(1, 0, 1);
  def.SetVelMin(-3, 0, 2);
  def.SetVelMax(3, 0, 6);
  def.SetSizeMin(1.5f, 1.5f);
  def.SetSizeMax(2.5f, 2.5f);
  def.SetEndScaleX(2.5f);
  def.SetColorStart(110, 110, 110);
  def.SetColorStartMax(128, 128, 128);
  def.SetColorEnd(60, 60, 70);
  def.SetColorEndMax(70, 70, 80);
  def.SetAlpha(100, 128, 20);
  def.SetFadeInStop(0.1f);
  def.SetFadeOutStart(0.7f);
  def.SetIndexUVType(2);
  def.SetHorizCount(2);
  def.SetVertCount(2);
  def.SetUVAnimRate(20.0f);
  CParticleSystem system(def);
  // The delay of 5 starts a group of two every ten ticks, so the picture shows smoke of several
  // ages at once.
  Run(system, 50);
  EXPECT_EQ(DrawIn(system, RENDERBIN_TRANSLUCENT_SORTED), 1);
  tools::ExpectGolden("particle_smoke", tools::gxframe::FramePicture());
}

TEST_F(ParticleSystemTest, SparksWithTrailsPicture) {
  CProcParticleDef def;
  Textured(def, kSparkTexture);
  def.SetRenderType(0);  // added light
  def.SetRandomSeed(5);
  def.SetEmitRate(4);
  def.SetEmitDelay(8);
  def.SetPartLifetime(1.5f, 0.8f);
  def.SetVelMin(-12, 0, 4);
  def.SetVelMax(12, 0, 14);
  def.SetAccel(0, 0, -20);
  def.SetSizeMin(0.4f, 0.4f);
  def.SetSizeMax(0.5f, 0.5f);
  def.SetColorStart(128, 110, 60);
  def.SetColorStartMax(128, 128, 90);
  def.SetColorEnd(128, 40, 0);
  def.SetAlpha(128, 128, 60);
  // A length above 3 adds passes behind each spark, which is what this picture is there to show.
  def.SetTrailLength(10);
  def.SetTrailSpace(1.5f);
  CParticleSystem system(def);
  // The camera stands ten units back along y, as the sparks spread widely in x and z.
  m_camera.SetTMLocalToWorld(Frame({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, -10, 0}));
  Run(system, 40);
  EXPECT_EQ(DrawIn(system, RENDERBIN_TRANSLUCENT_SORTED), 1);
  tools::ExpectGolden("particle_sparks", tools::gxframe::FramePicture());
}

TEST_F(ParticleSystemTest, AStateBasedEmitterLeavesItsParticlesWhereTheyWereBorn) {
  CProcParticleDef def;
  Textured(def, kSmokeTexture);
  def.SetRenderType(2);
  def.SetStateBased(true);
  def.SetEmitDelay(3);
  def.SetPartLifetime(3.0f, 1.0f);
  def.SetVelMin(0, 0, 0.5f);
  def.SetVelMax(0, 0, 1.0f);
  def.SetSizeMin(0.8f, 0.8f);
  def.SetSizeMax(0.8f, 0.8f);
  // Equal start and end colours, one alpha and one size leave position as the only thing that sets
  // the particles apart.
  def.SetColorStart(128, 128, 128);
  def.SetColorEnd(128, 128, 128);
  def.SetAlpha(128, 128, 128);
  def.SetIndexUVType(1);  // the first frame alone: one disc
  def.SetHorizCount(2);
  def.SetVertCount(2);
  def.SetUVAnimRate(3000.0f);
  CParticleSystem system(def);
  // The emitter is placed before the first tick, so its first group is born at x = -6 and not at
  // the origin.
  system.SetTMLocalToWorld(Frame({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-6, 0, -2}));
  // Emits along a path: left to right, one unit every six ticks.
  for (int step = 0; step < 12; ++step) {
    Run(system, 6);
    system.Move(CVector3(1.0f, 0.0f, 0.0f));
  }
  EXPECT_EQ(DrawIn(system, RENDERBIN_TRANSLUCENT_SORTED), 1);
  tools::ExpectGolden("particle_state_trail", tools::gxframe::FramePicture());
}

}  // namespace
