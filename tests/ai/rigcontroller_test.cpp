// Cover points judged against a threat, and rig controllers over a written level: locks with the
// rigs they overlap, rigs that go while held, the player's body rig, enter and exit events, alias
// choice and the soldier's special rigs; and soldiers of the cover tactic taking real covers.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "ai/coverpointtactic_local.h"
#include "ai/runtimerig.h"
#include "ai/runtimerigprivate.h"
#include "brain_fixture.h"
#include "corelib/crc32.h"
#include "game_logic/game.h"
#include "nav_fixture.h"
#include "testing/resourcestream.h"
#include "writers/runtimerigs.h"

namespace {

using AI::RuntimeRig::IRigInstance;
using AI::RuntimeRig::RigAlias;
using AI::RuntimeRig::RigManager;
using AI::RuntimeRig::RigManagerPrivate;
namespace rr = AI::RuntimeRig;

uint32_t RigcCrc(const char* text) { return Qel::CRC32::CalcString(text); }

const uint32_t kRigcCover = RigcCrc("rigc.cover");
const uint32_t kRigcLeftOnly = RigcCrc("rigc.leftonly");
constexpr uint32_t kRigcCoverProtocol = 0xe4e8e26f;
constexpr float kRigcCoverRadius = 1.5f;

RigManagerPrivate& RigcManager() { return static_cast<RigManagerPrivate&>(RigManager::GetSingleton()); }

tools::RigDesc RigcCover(const char* name, float x, const char* left, const char* right) {
  tools::RigDesc r;
  r.name = RigcCrc(name);
  r.collection = RigManagerPrivate::kHookedCollection;
  r.definition = kRigcCover;
  r.position = {x, 5.0f, 0.0f};
  r.placements = {RigcCrc("Left"), RigcCrc("Right")};
  r.leftNeighbour = left ? RigcCrc(left) : 0;
  r.rightNeighbour = right ? RigcCrc(right) : 0;
  return r;
}

// A cover definition with a right and a left entry, one with two left entries, the soldier's and
// the player's special rigs, and three chained covers along y = 5 four apart, facing +y.
std::vector<tools::StreamResource> RigcLevel() {
  tools::RigDefinitionDesc cover{kRigcCover, rr::kRigTypeCover,   0x40, kRigcCoverRadius, 2, 0,
                                 false,      {kRigcCoverProtocol}};
  tools::RigDefinitionDesc leftOnly{kRigcLeftOnly, rr::kRigTypeCover, 0x40, 0.0f, 2, 0, false, {kRigcCoverProtocol}};
  tools::RigDefinitionDesc fixed{
      rr::RigControllerNPC::kFixedFireRigDefinition, rr::kRigTypeFixedFire, 0x61, 0.0f, 0, 0, false, {0xf36a3367}};
  tools::RigDefinitionDesc third{
      rr::RigControllerNPC::kThirdRigDefinition, rr::kRigTypeHitReaction, 0x51, 0.0f, 0, 0, false, {0xb7c04189}};
  tools::RigDefinitionDesc melee{
      rr::RigControllerNPC::kMeleeRigDefinition, rr::kRigTypeMelee, 0x38, 0.0f, 0, 0, false, {}};
  tools::RigDefinitionDesc body{
      rr::RigControllerPlayer::kBodyRigDefinition, rr::kRigTypeMelee, 0x39, 1.0f, 0, 0, false, {}};
  return {tools::RigDefinitionResource(cover),
          tools::RigDefinitionResource(leftOnly),
          tools::RigDefinitionResource(fixed),
          tools::RigDefinitionResource(third),
          tools::RigDefinitionResource(melee),
          tools::RigDefinitionResource(body),
          tools::RigAliasResource(1, true, {kRigcCover, {1.0f, -1.0f, 0.0f}, {}, 0x11, 0x21, false}),
          tools::RigAliasResource(2, true, {kRigcCover, {-1.0f, -0.5f, 0.0f}, {}, 0x12, 0x22, false}),
          tools::RigAliasResource(3, true, {kRigcLeftOnly, {-1.0f, 0.0f, 0.0f}, {}, 0x13, 0x23, false}),
          tools::RigAliasResource(4, true, {kRigcLeftOnly, {-2.0f, 0.0f, 0.0f}, {}, 0x14, 0x24, false}),
          tools::RigCollectionResource({RigManagerPrivate::kHookedCollection, 0.0f, 0}),
          tools::RigResource(false, RigcCover("rigc.a", 6.0f, nullptr, "rigc.b")),
          tools::RigResource(false, RigcCover("rigc.b", 10.0f, "rigc.a", "rigc.c")),
          tools::RigResource(false, RigcCover("rigc.c", 14.0f, "rigc.b", nullptr))};
}

// Loads the level's rigs on a row of three squares of side 10 along x, and gives the aliases the
// direction bits their animations would give them.
void RigcLoadLevel() {
  AI::Pathfinding::PathfinderManager::Init();
  ASSERT_TRUE(navtest::Import(navtest::Row(3)));
  Velmora::ResourceManager::Initialize();
  RigManager::InitClass();
  ASSERT_TRUE(tools::ReadWholeStream(tools::WriteResourceStream(RigcLevel())));
  RigManager::Startup();
  for (uint32_t name : {kRigcCover, kRigcLeftOnly}) {
    rr::RigDefinition* definition = RigcManager().GetRigDefinitionByName(name);
    ASSERT_NE(definition, nullptr);
    for (uint32_t i = 0; i < definition->entryCount; ++i)
      RigManager::CalculateAliasDefinitionFlags(definition->entries[i]);
  }
}

void RigcUnloadLevel() {
  RigManager::Shutdown();
  AI::Pathfinding::PathfinderManager::Shutdown();
}

IRigInstance* RigcLoaded(const char* name) {
  rr::RigCollectionPrivate* c = RigcManager().GetCollectionByName(RigManagerPrivate::kHookedCollection);
  return c ? c->GetRigByName(RigcCrc(name)) : nullptr;
}

// The rigs of the chain that starts at `first`, in chain order.
std::vector<IRigInstance*> RigcChain(IRigInstance* first) {
  std::vector<IRigInstance*> chain;
  for (IRigInstance* rig = first; rig && chain.size() < 300; rig = rig->GetLinkLockedRig()) chain.push_back(rig);
  return chain;
}

// Hears the events of the rigs it listens to.
class RigcReceiver : public IEventReceiver {
 public:
  void HandleEventOrMessage(IEvent& event) override {
    heard.push_back(event.GetUID());
    payloads.push_back(event.GetData());
  }
  std::vector<uint32_t> heard;
  std::vector<const void*> payloads;
};

// A soldier with a brain, its special rigs made from the level's definitions.
class RigcSoldierTest : public aitest::BrainTest {
 protected:
  void SetUp() override {
    // Loaded before the brain, whose controller makes its special rigs from the level's
    // definitions.
    RigcLoadLevel();
    BrainTest::SetUp();
  }
  void TearDown() override {
    Game::s_Game.GetGameFlow().m_inLevel = 0;
    m_ai.Actions()->ClearActionList();
    m_ai.GetRigController()->ActionSetRig(nullptr, true);
    m_other.reset();
    BrainTest::TearDown();
    RigcUnloadLevel();
  }
  rr::RigControllerNPC& Rigs() { return m_ai.m_rigController; }
  // A dynamic cover placed and hooked at (x, y).
  static IRigInstance* Cover(float x, float y, uint32_t definition = kRigcCover) {
    IRigInstance* rig = RigManager::GetSingleton().CreateRig(definition);
    EXPECT_NE(rig, nullptr);
    if (!rig) return nullptr;
    rig->SetPosition(CVector3(x, y, 0.0f));
    rig->SetFlags(rr::kRigFlagHooked);
    return rig;
  }
  std::unique_ptr<rr::RigController> m_other = std::make_unique<rr::RigController>();
};

TEST_F(RigcSoldierTest, ALockTakesEveryFreeOverlappingRigAndTheUnlockReleasesThemAll) {
  IRigInstance* cover = Cover(20.0f, 5.0f);
  IRigInstance* near = Cover(21.0f, 5.0f);                 // within the radius
  IRigInstance* beside = Cover(20.0f, 6.2f);               // within the radius
  IRigInstance* held = Cover(20.0f, 4.0f, kRigcLeftOnly);  // within, held by another
  IRigInstance* beyond = Cover(21.6f, 5.0f);               // beyond the radius
  m_other->ActionLockRig(held);
  ASSERT_EQ(held->GetLockedBy(), m_other.get());
  ASSERT_EQ(RigcChain(held).size(), 1u) << "nothing free within its radius of 0";

  RigcReceiver receiver;
  near->SetEventReceiver(&receiver);
  Rigs().ActionLockRig(cover);
  const std::vector<IRigInstance*> chain = RigcChain(cover);
  EXPECT_EQ(std::set<IRigInstance*>(chain.begin(), chain.end()), (std::set<IRigInstance*>{cover, near, beside}));
  EXPECT_EQ(chain.size(), 3u);
  for (IRigInstance* rig : chain) EXPECT_EQ(rig->GetLockedBy(), &Rigs());
  EXPECT_EQ(held->GetLockedBy(), m_other.get()) << "never stolen";
  EXPECT_EQ(beyond->GetLockedBy(), nullptr);
  EXPECT_EQ(receiver.heard, std::vector<uint32_t>{rr::kRigLockEventUID});
  EXPECT_EQ(receiver.payloads.back(), &Rigs());

  // Locking again, or locking a rig of the chain, changes nothing.
  Rigs().ActionLockRig(cover);
  Rigs().ActionLockRig(near);
  EXPECT_EQ(RigcChain(cover), chain);
  // Another soldier cannot lock what the chain holds.
  m_other->ActionLockRig(beside);
  EXPECT_EQ(beside->GetLockedBy(), &Rigs());

  Rigs().ActionUnLockRig(cover);
  for (IRigInstance* rig : chain) {
    EXPECT_EQ(rig->GetLockedBy(), nullptr);
    EXPECT_EQ(rig->GetLinkLockedRig(), nullptr);
  }
  EXPECT_EQ(held->GetLockedBy(), m_other.get());
  EXPECT_EQ(receiver.heard.back(), rr::kRigUnlockEventUID);
  EXPECT_TRUE(Rigs().GetLockedChains().empty());
  near->SetEventReceiver(nullptr);

  // The current rig stays locked through ActionUnLockRig; giving it up releases its chain.
  Rigs().ActionLockRig(cover);
  Rigs().ActionSetRig(cover, false);
  Rigs().ActionUnLockRig(cover);
  EXPECT_EQ(near->GetLockedBy(), &Rigs());
  Rigs().ActionSetRig(nullptr, false);
  EXPECT_EQ(cover->GetLockedBy(), nullptr);
  EXPECT_EQ(near->GetLockedBy(), nullptr);
}

TEST_F(RigcSoldierTest, UnlockingFromInsideAChainCutsItThereSoTheFirstRigNoLongerLeadsToFreedRigs) {
  IRigInstance* cover = Cover(20.0f, 5.0f);
  Cover(21.0f, 5.0f);
  Cover(20.0f, 6.2f);
  Rigs().ActionLockRig(cover);
  const std::vector<IRigInstance*> chain = RigcChain(cover);
  ASSERT_EQ(chain.size(), 3u);
  Rigs().UnLockRig(chain[1]);
  EXPECT_EQ(RigcChain(cover), std::vector<IRigInstance*>{cover});
  EXPECT_EQ(chain[2]->GetLockedBy(), nullptr);
  // Another controller takes the freed rig; unlocking the first leaves it alone.
  m_other->ActionLockRig(chain[1]);
  Rigs().ActionUnLockRig(cover);
  EXPECT_EQ(chain[1]->GetLockedBy(), m_other.get());
}

TEST_F(RigcSoldierTest, RigsGoingFromAChainAreCutOutAndTheCurrentRigGoingLeavesTheSoldierRiglessAndInterrupted) {
  RigManager& manager = RigManager::GetSingleton();
  IRigInstance* cover = Cover(20.0f, 5.0f);
  Cover(21.0f, 5.0f);
  Cover(20.0f, 6.2f);
  Rigs().ActionLockRig(cover);
  Rigs().ActionSetRig(cover, false);
  std::vector<IRigInstance*> chain = RigcChain(cover);
  ASSERT_EQ(chain.size(), 3u);

  m_ai.Actions()->AddAction(new aitest::TestAction);
  manager.DestroyRig(chain[1]);
  EXPECT_EQ(RigcChain(cover), (std::vector<IRigInstance*>{cover, chain[2]}));
  EXPECT_EQ(chain[2]->GetLockedBy(), &Rigs());
  EXPECT_EQ(Rigs().GetRig(), cover);
  EXPECT_EQ(m_ai.Actions()->GetNumActions(), 0) << "the AI was interrupted";

  m_ai.Actions()->AddAction(new aitest::TestAction);
  manager.DestroyRig(cover);
  EXPECT_EQ(Rigs().GetRig(), nullptr);
  EXPECT_EQ(chain[2]->GetLockedBy(), nullptr);
  EXPECT_EQ(chain[2]->GetLinkLockedRig(), nullptr);
  EXPECT_EQ(m_ai.Actions()->GetNumActions(), 0);
  EXPECT_TRUE(Rigs().GetLockedChains().empty());
}

TEST_F(RigcSoldierTest, RigsGoingFromTheChainOfARigLockedButNotEnteredAreHandled) {
  RigManager& manager = RigManager::GetSingleton();
  IRigInstance* target = Cover(20.0f, 5.0f);
  Cover(21.0f, 5.0f);
  Cover(20.0f, 6.2f);
  Rigs().ActionLockRig(target);  // the end of a walk, not yet reached
  std::vector<IRigInstance*> chain = RigcChain(target);
  ASSERT_EQ(chain.size(), 3u);
  manager.DestroyRig(chain[1]);
  EXPECT_EQ(RigcChain(target), (std::vector<IRigInstance*>{target, chain[2]}));
  // The walk's end goes: the rigs locked behind it are released.
  manager.DestroyRig(target);
  EXPECT_EQ(chain[2]->GetLockedBy(), nullptr);
  EXPECT_TRUE(Rigs().GetLockedChains().empty());

  // A controller that goes first leaves its rigs free and is not called by them any more.
  IRigInstance* kept = Cover(20.0f, 5.0f);
  m_other->ActionLockRig(kept);
  m_other->ActionSetRig(kept, false);
  ASSERT_EQ(RigcChain(kept).size(), 2u);
  IRigInstance* behind = RigcChain(kept)[1];
  IRigInstance* waiting = Cover(25.0f, 5.0f);  // locked for a walk, never entered
  m_other->ActionLockRig(waiting);
  ASSERT_EQ(waiting->GetLockedBy(), m_other.get());
  m_other.reset();
  EXPECT_EQ(kept->GetLockedBy(), nullptr);
  EXPECT_EQ(behind->GetLockedBy(), nullptr);
  EXPECT_EQ(waiting->GetLockedBy(), nullptr);
  EXPECT_EQ(kept->GetUsedBy(), nullptr);
  manager.DestroyRig(kept);
  manager.DestroyRig(behind);
  manager.DestroyRig(waiting);
}

TEST_F(RigcSoldierTest, EnterAndExitEventsReachTheRigsOwnerOnlyWhileALevelRuns) {
  IRigInstance* rig = Cover(20.0f, 5.0f);
  RigcReceiver receiver;
  rig->SetEventReceiver(&receiver);
  auto entersAndExits = [&] {
    std::vector<uint32_t> out;
    for (uint32_t id : receiver.heard)
      if (id == rr::kRigEnterEventUID || id == rr::kRigExitEventUID) out.push_back(id);
    return out;
  };
  for (uint32_t running : {0u, 1u}) {
    SCOPED_TRACE(running);
    Game::s_Game.GetGameFlow().m_inLevel = running;
    receiver.heard.clear();
    receiver.payloads.clear();
    Rigs().ActionLockRig(rig);
    Rigs().ActionSetRig(rig, false);
    Rigs().ActionSetRig(nullptr, false);
    if (running) {
      EXPECT_EQ(entersAndExits(), (std::vector<uint32_t>{rr::kRigEnterEventUID, rr::kRigExitEventUID}));
      EXPECT_EQ(receiver.payloads[1], static_cast<const void*>(&m_ai)) << "the soldier entering";
    } else {
      EXPECT_TRUE(entersAndExits().empty());
    }
  }
  Game::s_Game.GetGameFlow().m_inLevel = 0;
  rig->SetEventReceiver(nullptr);
}

TEST_F(RigcSoldierTest, TheBestAliasAvoidsASideWhoseNeighbourAnotherHoldsUnlessNoneIsLeft) {
  IRigInstance* a = RigcLoaded("rigc.a");
  IRigInstance* b = RigcLoaded("rigc.b");
  ASSERT_TRUE(a && b);
  ASSERT_EQ(b->GetNeighbor(IRigInstance::kNeighborLeft), a);
  const CVector3 fromLeft(7.0f, 4.0f, 0.0f);
  const struct {
    rr::RigController* holder;  // of the left neighbour
    float x;                    // of the entry chosen
  } cases[] = {{nullptr, 9.0f}, {&Rigs(), 9.0f}, {nullptr, 11.0f}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    rr::RigController* holder = i == 2 ? m_other.get() : cases[i].holder;
    if (holder) holder->ActionLockRig(a);
    RigAlias alias;
    ASSERT_TRUE(Rigs().GetBestAlias(true, fromLeft, RigAlias::kLocomotionType0, b, alias));
    EXPECT_NEAR(alias.position.x, cases[i].x, 1e-5f);
    if (holder) holder->ActionUnLockRig(a);
  }
  // A rig without the left bit keeps every left alias out too.
  b->RemoveFlags(rr::kRigFlagLeft);
  RigAlias alias;
  ASSERT_TRUE(Rigs().GetBestAlias(true, fromLeft, RigAlias::kLocomotionType0, b, alias));
  EXPECT_NEAR(alias.position.x, 11.0f, 1e-5f);
  b->SetFlags(rr::kRigFlagLeft);

  // Every alias of the rig is on the held side: the first is used anyway.
  IRigInstance* lefty = Cover(20.0f, 5.0f, kRigcLeftOnly);
  lefty->SetFlags(rr::kRigFlagLeft);
  lefty->SetNeighbor(IRigInstance::kNeighborLeft, a);
  m_other->ActionLockRig(a);
  ASSERT_TRUE(Rigs().GetBestAlias(true, CVector3(17.0f, 5.0f, 0.0f), RigAlias::kLocomotionType0, lefty, alias));
  EXPECT_NEAR(alias.position.x, 19.0f, 1e-5f);
  m_other->ActionUnLockRig(a);
  ASSERT_TRUE(Rigs().GetBestAlias(true, CVector3(17.0f, 5.0f, 0.0f), RigAlias::kLocomotionType0, lefty, alias));
  EXPECT_NEAR(alias.position.x, 18.0f, 1e-5f) << "free again: the nearest";
  // Walking types need a core pose the locomotion bank knows; without one the first alias again.
  ASSERT_TRUE(Rigs().GetBestAlias(true, CVector3(17.0f, 5.0f, 0.0f), RigAlias::kLocomotionType2, lefty, alias));
  EXPECT_NEAR(alias.position.x, 19.0f, 1e-5f);
  lefty->SetNeighbor(IRigInstance::kNeighborLeft, nullptr);
  // A rig without aliases has none to give.
  EXPECT_FALSE(Rigs().GetBestAlias(false, fromLeft, RigAlias::kLocomotionType0, b, alias));
}

TEST_F(RigcSoldierTest, TheSpecialRigsAreTheSoldiersOwnAndItsTwoFixedFireRigsAlternate) {
  rr::RigControllerNPC& rigs = Rigs();
  for (IRigInstance* rig : {rigs.m_pFixedFireRigA, rigs.m_pFixedFireRigB, rigs.m_pSpecialRig, rigs.m_pMeleeRig}) {
    ASSERT_NE(rig, nullptr);
    EXPECT_TRUE(rig->GetFlags() & rr::kRigFlagSpecial);
    EXPECT_FALSE(rig->GetFlags() & rr::kRigFlagHooked);
  }
  EXPECT_EQ(rigs.m_pFixedFireRigA->GetType(), rr::kRigTypeFixedFire);
  EXPECT_EQ(rigs.m_pSpecialRig->GetType(), rr::kRigTypeHitReaction);
  EXPECT_EQ(rigs.GetMeleeRig(), rigs.m_pMeleeRig);

  CMatrix here, there;
  here.SetPos(CVector3(5, 5, 0));
  there.SetPos(CVector3(25, 5, 0));
  IRigInstance* first = rigs.GetFixedFireRigAtDestination(here);
  EXPECT_EQ(first, rigs.m_pFixedFireRigA);
  rigs.ActionLockRig(first);
  rigs.ActionSetRig(first, false);
  IRigInstance* second = rigs.GetFixedFireRigAtDestination(there);
  EXPECT_EQ(second, rigs.m_pFixedFireRigB);
  EXPECT_EQ(first->GetPosition().x, 5.0f) << "the rig stood in is not moved";
  EXPECT_EQ(second->GetPosition().x, 25.0f);

  // The stationary protocol is the current fixed-fire rig's; the hit reaction the third rig's,
  // placed where the soldier stands while no one holds it.
  EXPECT_EQ(rigs.GetRigOfProtocol(rr::kProtocolFlagStationary, &m_ai), first);
  m_soldier.SetPosition(CVector3(12, 3, 0));
  IRigInstance* reaction = rigs.GetRigOfProtocol(rr::kProtocolFlagHitReaction, &m_ai);
  EXPECT_EQ(reaction, rigs.m_pSpecialRig);
  EXPECT_EQ(reaction->GetPosition().x, 12.0f);
  EXPECT_EQ(rigs.GetRigOfProtocol(rr::kProtocolFlagMMG, &m_ai), nullptr);
}

// A rig event in the soldier's animation reaches the rig it stands in, and nothing else; with no
// rig the record is still handled.
TEST_F(RigcSoldierTest, AnAnimationsRigEventGoesToTheRigTheSoldierStandsIn) {
  IRigInstance* cover = Cover(20.0f, 5.0f);
  IRigInstance* other = Cover(40.0f, 5.0f);
  RigcReceiver inCover, inOther;
  cover->SetEventReceiver(&inCover);
  other->SetEventReceiver(&inOther);
  Dornal::Character::Opcode op{};
  op.m_kind = 0xCB28;
  op.m_argLow = 0x5678;
  op.m_argHigh = 0x1234;
  m_soldier.GetOpcodeHandler().m_pOwner = &m_soldier;  // as the object's Init installs it
  EXPECT_TRUE(m_soldier.GetOpcodeHandler().Execute(op)) << "no rig yet";
  Rigs().ActionSetRig(cover, false);
  inCover.heard.clear();
  EXPECT_TRUE(m_soldier.GetOpcodeHandler().Execute(op));
  EXPECT_EQ(inCover.heard, std::vector<uint32_t>{0x12345678u});
  EXPECT_TRUE(inOther.heard.empty());
  cover->SetEventReceiver(nullptr);
  other->SetEventReceiver(nullptr);
}

TEST_F(RigcSoldierTest, ARestartForgetsTheSpecialRigsAndAnUnlockedCurrentRigWithoutInterruptingTheSoldier) {
  IRigInstance* cover = Cover(20.0f, 5.0f);
  Rigs().ActionLockRig(cover);
  Rigs().ActionSetRig(cover, false);
  Rigs().UnLockRig(cover);  // stood in, held by no one
  m_ai.Actions()->AddAction(new aitest::TestAction);
  RigManager::Reset();
  EXPECT_EQ(m_ai.Actions()->GetNumActions(), 1) << "only the holder of a rig that goes is interrupted";
  EXPECT_EQ(Rigs().GetRig(), nullptr);
  for (IRigInstance* rig : {Rigs().m_pFixedFireRigA, Rigs().m_pFixedFireRigB, Rigs().m_pSpecialRig, Rigs().m_pMeleeRig})
    EXPECT_EQ(rig, nullptr);
  EXPECT_EQ(Rigs().GetRigOfProtocol(rr::kProtocolFlagHitReaction, &m_ai), nullptr);
}

TEST(RigcHandles, AHandleIsClearedWhenItsRigGoesAndARigKeepsOnlyItsLatestHandle) {
  RigcLoadLevel();
  RigManager& manager = RigManager::GetSingleton();
  IRigInstance* rig = manager.CreateRig(kRigcCover);
  ASSERT_NE(rig, nullptr);
  rr::RigHandle first;
  auto second = std::make_unique<rr::RigHandle>();
  first.Set(rig);
  second->Set(rig);
  EXPECT_EQ(first.Get(), nullptr) << "taken over";
  EXPECT_EQ(second->Get(), rig);
  manager.DestroyRig(rig);
  EXPECT_EQ(second->Get(), nullptr);

  // A handle that goes first leaves nothing in its rig for the rig's going to write to.
  rig = manager.CreateRig(kRigcCover);
  second->Set(rig);
  second.reset();
  manager.DestroyRig(rig);
  RigcUnloadLevel();
}

// The player's body rig: where the avatar stands, locked with the rigs around it.
class RigcPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override { RigcLoadLevel(); }
  void TearDown() override {
    m_rigs.reset();
    RigcUnloadLevel();
  }
  void MoveTo(float x, float y) { m_avatar.SetPosition(CVector3(x, y, 0.0f)); }

  SceneNode m_avatar;
  std::unique_ptr<rr::RigControllerPlayer> m_rigs = std::make_unique<rr::RigControllerPlayer>();
};

TEST_F(RigcPlayerTest, TheBodyRigFollowsOnlyAMoveOfMoreThanAboutSevenTenthsAndHoldsTheCoversAroundIt) {
  IRigInstance* a = RigcLoaded("rigc.a");
  MoveTo(6.0f, 4.5f);
  m_rigs->Init();
  m_rigs->Start(&m_avatar);
  IRigInstance* body = m_rigs->GetRig();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body, m_rigs->m_pBodyRig);
  EXPECT_EQ(body->GetLockedBy(), m_rigs.get());
  EXPECT_EQ(a->GetLockedBy(), m_rigs.get()) << "no soldier takes the cover the player stands at";
  EXPECT_NE(m_rigs->GetMeleeRig(), nullptr);

  const struct {
    float x;
    float bodyX;
  } moves[] = {{6.7f, 6.0f}, {6.71f, 6.71f}, {6.71f, 6.71f}, {9.0f, 9.0f}};
  for (const auto& m : moves) {
    MoveTo(m.x, 4.5f);
    m_rigs->Update(&m_avatar);
    EXPECT_NEAR(body->GetPosition().x, m.bodyX, 1e-5f) << m.x;
    EXPECT_EQ(body->GetLockedBy(), m_rigs.get());
  }
  EXPECT_EQ(a->GetLockedBy(), nullptr) << "left behind";

  // A reset unlocks the rig where it is; the next move beyond the threshold locks it again.
  m_rigs->Reset();
  EXPECT_EQ(body->GetLockedBy(), nullptr);
  EXPECT_EQ(m_rigs->GetRig(), body);
  m_rigs->Update(&m_avatar);
  EXPECT_EQ(body->GetLockedBy(), nullptr);
  MoveTo(6.0f, 4.5f);
  m_rigs->Update(&m_avatar);
  EXPECT_EQ(body->GetLockedBy(), m_rigs.get());
  EXPECT_EQ(a->GetLockedBy(), m_rigs.get());

  // The controller goes with its rigs, and the cover it held is free again.
  m_rigs.reset();
  EXPECT_EQ(a->GetLockedBy(), nullptr);
}

TEST_F(RigcPlayerTest, ARestartLeavesThePlayerWithoutRigsAndWithNothingLocked) {
  IRigInstance* a = RigcLoaded("rigc.a");
  MoveTo(6.0f, 4.5f);
  m_rigs->Init();
  m_rigs->Start(&m_avatar);
  ASSERT_EQ(a->GetLockedBy(), m_rigs.get());
  RigManager::Reset();
  EXPECT_EQ(m_rigs->GetRig(), nullptr);
  EXPECT_EQ(m_rigs->m_pBodyRig, nullptr);
  EXPECT_EQ(m_rigs->GetMeleeRig(), nullptr);
  EXPECT_EQ(a->GetLockedBy(), nullptr);
  // The next start makes them again.
  m_rigs->Start(&m_avatar);
  EXPECT_NE(m_rigs->m_pBodyRig, nullptr);
  EXPECT_EQ(a->GetLockedBy(), m_rigs.get());
}

// Soldiers of the cover tactic on the level's three chained covers, with a target far ahead.
class RigcCoverTacticTest : public RigcSoldierTest {
 protected:
  void SetUp() override {
    RigcSoldierTest::SetUp();
    m_second.ai.Init(m_second.soldier, 1, 2);
    m_second.soldier.m_pAI = &m_second.ai;
    m_ai.Targeting()->SetCurrentTarget(&m_target, 100.0f, true);
    m_second.ai.Targeting()->SetCurrentTarget(&m_target, 100.0f, true);
    PlaceObjectivePoint(PointFacing(0.0f, 20.0f));
  }
  void TearDown() override {
    m_second.ai.Actions()->ClearActionList();
    m_second.ai.GetRigController()->ActionSetRig(nullptr, true);
    RigcSoldierTest::TearDown();
  }
  struct Second {
    aitest::TestSoldier soldier;
    SoldierAI ai;
  };
  static unsigned ProtocolAt(SoldierAI& ai, int slot) { return ai.Actions()->GetAction(slot)->GetProtocol(); }
  static IRigInstance* RigAt(SoldierAI& ai, int slot) {
    const auto* stationary = dynamic_cast<const CStationaryAction*>(ai.Actions()->GetAction(slot));
    return stationary ? stationary->GetRig() : nullptr;
  }

  TargetableFakeObject m_target;
  Second m_second;
};

TEST_F(RigcCoverTacticTest, SoldiersTakeTheNearestFreeUsefulCoversAndTakeCoverThere) {
  m_target.Init(CVector3(10.0f, 60.0f, 0.0f), TargetableObject::kTeamAxis);
  IRigInstance* a = RigcLoaded("rigc.a");
  IRigInstance* b = RigcLoaded("rigc.b");
  CoverPointTactic& tactic = *CoverPointTactic::GetInstance();
  m_soldier.SetPosition(CVector3(9.0f, 2.0f, 0.0f));
  RigManager::GetSingleton().ClearQueryCache();
  ASSERT_EQ(tactic.Eval(&m_ai), 1);
  EXPECT_EQ(b->GetLockedBy(), &Rigs()) << "the nearest useful free cover";
  AIActionList& actions = *m_ai.Actions();
  ASSERT_GE(actions.GetNumActions(), 2);
  EXPECT_EQ(RigAt(m_ai, actions.GetNumActions() - 1), b) << "the entry, after the walk";

  // The second soldier, as near to b, takes another.
  m_second.soldier.SetPosition(CVector3(10.5f, 2.0f, 0.0f));
  RigManager::GetSingleton().ClearQueryCache();
  ASSERT_EQ(tactic.Eval(&m_second.ai), 1);
  EXPECT_EQ(b->GetLockedBy(), &Rigs());
  IRigInstance* c = RigcLoaded("rigc.c");
  EXPECT_EQ(c->GetLockedBy(), m_second.ai.GetRigController()) << "the nearer free one";
  EXPECT_EQ(a->GetLockedBy(), nullptr);

  // In the cover, the soldier takes cover.
  actions.ClearActionList();
  Rigs().ActionLockRig(b);
  Rigs().ActionSetRig(b, false);
  RigManager::GetSingleton().ClearQueryCache();
  ASSERT_EQ(tactic.Eval(&m_ai), 1);
  ASSERT_GE(actions.GetNumActions(), 1);
  EXPECT_EQ(RigAt(m_ai, 0), b);
  EXPECT_EQ(ProtocolAt(m_ai, 0), Qel::CRC32::CalcIString("STAND"));
}

// Protection arcs of a cover facing +y: half-widths by neighbours and by whether the threat is
// the player, open at the edge.
TEST(RigcCoverPoints, TheProtectedArcDependsOnTheNeighboursAndTheThreatAndExcludesItsEdge) {
  IRigInstance rig(rr::kRigTypeCover, 0), neighbour(rr::kRigTypeCover, 0);
  const AI::CoverPoint cover(&rig);
  const struct {
    bool both;
    AI::CoverPoint::CoverTest test;
    float halfWidth;
  } cases[] = {
      {false, 1, 0.6108653f},
      {false, 0, 1.0471977f},
      {true, 1, 1.1344641f},
      {true, 0, 1.3962636f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.both << " " << c.test);
    rig.SetNeighbor(IRigInstance::kNeighborLeft, &neighbour);
    rig.SetNeighbor(IRigInstance::kNeighborRight, c.both ? &neighbour : nullptr);
    for (float side : {1.0f, -1.0f}) {
      EXPECT_TRUE(cover.WillProtectFromAngle(side * (c.halfWidth - 0.001f), c.test));
      EXPECT_FALSE(cover.WillProtectFromAngle(side * c.halfWidth, c.test)) << "the edge is open";
    }
    // A threat straight ahead at 10 is protected from; one behind is not.
    EXPECT_TRUE(cover.WillProtectFromPosition(CVector3(0.0f, 10.0f, 0.0f), c.test));
    EXPECT_FALSE(cover.WillProtectFromPosition(CVector3(0.0f, -10.0f, 0.0f), c.test));
  }
  // Turned a quarter to the left, the cover faces -x.
  CMatrix turned;
  turned.BuildRotZ(1.5707964f);
  rig.SetLocalToWorld(turned);
  EXPECT_TRUE(cover.WillProtectFromPosition(CVector3(-10.0f, 0.5f, 0.0f), 0));
  EXPECT_FALSE(cover.WillProtectFromPosition(CVector3(10.0f, 0.0f, 0.0f), 0));
}

class RigcLowCoverTest : public aitest::BrainTest {};

TEST_F(RigcLowCoverTest, ALowCoverIsUselessAgainstATargetCloserThanFiveWhateverTheAngle) {
  IRigInstance rig(rr::kRigTypeCover, 0);
  rig.SetFlags(rr::kRigFlagLowCover);
  TargetableFakeObject target;
  m_ai.Targeting()->SetCurrentTarget(&target, 100.0f, true);
  const AI::CoverPoint cover(&rig);
  const struct {
    float x, y;
    bool useful;
  } cases[] = {{0.0f, 4.9f, false}, {3.0f, 3.9f, false}, {0.0f, 5.0f, true}, {3.0f, 4.0f, true}, {0.0f, -5.0f, false}};
  for (const auto& c : cases) {
    target.Init(CVector3(c.x, c.y, 7.0f), TargetableObject::kTeamAxis);
    EXPECT_EQ(cover.IsUseful(&m_ai), c.useful) << c.x << ", " << c.y;
  }
  // Without the low bit, the near target is judged by angle.
  rig.RemoveFlags(rr::kRigFlagLowCover);
  target.Init(CVector3(0.0f, 1.0f, 0.0f), TargetableObject::kTeamAxis);
  EXPECT_TRUE(cover.IsUseful(&m_ai));
  m_ai.Targeting()->SetCurrentTarget(nullptr, 0.0f, false);
}

}  // namespace
