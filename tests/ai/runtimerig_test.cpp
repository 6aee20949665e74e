// Runtime rigs read from a level's stream: definitions and their aliases, collections, template and
// instance rigs, the fix-up, rigs and collection copies made at run time, queries along the
// navigation areas with their cache, and what happens to those holding a rig that goes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ai/pathfindercontroller_local.h"
#include "ai/runtimerig.h"
#include "ai/runtimerigprivate.h"
#include "brain_fixture.h"
#include "corelib/crc32.h"
#include "corelib/mem.h"
#include "nav_fixture.h"
#include "system/alloc.h"
#include "system/vmheap.h"
#include "testing/resourcestream.h"
#include "writers/runtimerigs.h"

namespace {

using AI::RuntimeRig::AliasDefinition;
using AI::RuntimeRig::IRigCollection;
using AI::RuntimeRig::IRigInstance;
using AI::RuntimeRig::RigAliasQuery;
using AI::RuntimeRig::RigManager;
using AI::RuntimeRig::RigManagerPrivate;
using AI::RuntimeRig::RigQuery;
namespace rr = AI::RuntimeRig;

// Rigs, definitions and collections are looked up in these tests by the CRC of a text name, so a
// descriptor and a later lookup must go through the same function to meet.
uint32_t RigtCrc(const char* text) { return Qel::CRC32::CalcString(text); }

const uint32_t kRigtCover = RigtCrc("rigt.cover");
const uint32_t kRigtScene = RigtCrc("rigt.scene");
const uint32_t kRigtCrate = RigtCrc("rigt.crate");
constexpr uint32_t kRigtCoverProtocol = 0xe4e8e26f;
constexpr uint32_t kRigtPackage = 0x77;

// Starts every rig on the cover definition at height zero, with no neighbours or placements.
// Callers overwrite what they need, and a stream without the cover definition has to replace
// r.definition as well.
tools::RigDesc RigtRig(const char* name, uint32_t collection, float x, float y) {
  tools::RigDesc r;
  r.name = RigtCrc(name);
  r.collection = collection;
  r.definition = kRigtCover;
  r.position = {x, y, 0.0f};
  return r;
}

// A cover definition with two entries and an exit, a scene definition with an exit; the collection
// hooked at fix-up with three chained covers along a row; a template collection of three.
std::vector<tools::StreamResource> RigtLevel() {
  // The counts 2 and 1 must match the two entry aliases and one exit alias listed for this
  // definition below, because aliases beyond the declared count are skipped when the stream is
  // read.
  tools::RigDefinitionDesc cover{kRigtCover, rr::kRigTypeCover, kRigtPackage, 1.5f, 2, 1, true, {kRigtCoverProtocol}};
  tools::RigDefinitionDesc scene{kRigtScene, rr::kRigTypeAmbientICS, 0x88, 0.5f, 0, 1, false, {}};
  tools::RigAliasDesc near{kRigtCover, {0.2f, 0.1f, 0.0f}, {}, 0x11, 0x21, true};
  // The rotation has unit length, since 0.36 + 0.64 = 1. Its negative last component makes the
  // sign conversion on loading visible.
  tools::RigAliasDesc left{kRigtCover, {-2.0f, -1.0f, 0.0f}, {0.0f, 0.0f, 0.6f, -0.8f}, 0x12, 0x22, false};
  tools::RigAliasDesc out{kRigtCover, {0.0f, 2.0f, 0.0f}, {}, 0x13, 0x23, false};
  tools::RigAliasDesc sceneOut{kRigtScene, {3.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.6f, -0.8f}, 0x14, 0x24, false};
  const uint32_t hooked = RigManagerPrivate::kHookedCollection;
  // With squares of side 10, these positions are the middles of the first, second and third
  // square, so each square holds one loaded rig.
  tools::RigDesc a = RigtRig("rigt.a", hooked, 5, 5), b = RigtRig("rigt.b", hooked, 15, 5),
                 c = RigtRig("rigt.c", hooked, 25, 5);
  // Links are given one side at a time. Here b names c on its right while c does not name b back,
  // which shows that each side is resolved by itself.
  a.rightNeighbour = b.name;
  a.placements = {RigtCrc("Left"), RigtCrc("Back")};
  b.leftNeighbour = a.name;
  b.rightNeighbour = c.name;
  c.leftNeighbour = RigtCrc("rigt.t1");  // a rig of another collection
  // These positions serve as offsets from the collection's origin once it is copied. Each is one
  // unit long, so a copy stays within a radius of 2 around its owner.
  tools::RigDesc t1 = RigtRig("rigt.t1", kRigtCrate, 1, 0), t2 = RigtRig("rigt.t2", kRigtCrate, -1, 0),
                 t3 = RigtRig("rigt.t3", kRigtCrate, 0, 1);
  t1.rightNeighbour = t2.name;
  t2.leftNeighbour = t1.name;
  // The order matters: a definition has to come before its aliases and a collection before its
  // rigs, since records that arrive too early are dropped.
  return {tools::RigDefinitionResource(cover),
          tools::RigDefinitionResource(scene),
          tools::RigAliasResource(1, true, near),
          tools::RigAliasResource(2, true, left),
          tools::RigAliasResource(3, false, out),
          tools::RigAliasResource(4, false, sceneOut),
          tools::RigCollectionResource({hooked, 2.0f, 3}),
          tools::RigCollectionResource({kRigtCrate, 0.0f, 0}),
          tools::RigResource(false, a),
          tools::RigResource(false, b),
          tools::RigResource(false, c),
          tools::RigResource(true, t1),
          tools::RigResource(true, t2),
          tools::RigResource(true, t3)};
}

// The cast is unchecked and relies on the singleton having been built as a RigManagerPrivate.
RigManagerPrivate& RigtManager() { return static_cast<RigManagerPrivate&>(RigManager::GetSingleton()); }

// InitClass has to run before the stream is read and Startup after it. Startup runs even if
// reading failed, so the result speaks only for the reading.
bool RigtLoad(const std::vector<uint8_t>& stream) {
  Velmora::ResourceManager::Initialize();
  RigManager::InitClass();
  const bool read = tools::ReadWholeStream(stream);
  RigManager::Startup();
  return read;
}

// Gives null for a collection that was not loaded, so callers assert on the rig instead of
// checking the collection first.
IRigInstance* RigtLoaded(uint32_t collection, const char* name) {
  rr::RigCollectionPrivate* c = RigtManager().GetCollectionByName(collection);
  return c ? c->GetRigByName(RigtCrc(name)) : nullptr;
}

// Copies through q.results, which may point at the query's own array or at a cached table, so both
// kinds of answer can be compared. The comparison covers order as well as content.
std::vector<IRigInstance*> RigtResults(const RigQuery& q) { return {q.results, q.results + q.count}; }

// A controller that notes the rigs it is told have gone.
class RigtSpyController : public rr::RigController {
 public:
  // Notes the rig first, then passes the call on, so that the controller still lets go of the rig
  // as it would without the spy.
  void RigDestroyed(IRigInstance* rig) override {
    gone.push_back(rig);
    RigController::RigDestroyed(rig);
  }
  // Kept for comparing addresses only; a rig noted here is being destroyed and must not be read
  // through later.
  std::vector<IRigInstance*> gone;
};

// The rig level on a row of three squares of side 10 along x.
class RigLevel : public ::testing::Test {
 protected:
  // The navigation areas must be there before the rigs are loaded, because the hooked collection
  // is filed into them at fix-up. If an assertion fails here the test body is skipped, but
  // TearDown still runs.
  void SetUp() override {
    AI::Pathfinding::PathfinderManager::Init();
    ASSERT_TRUE(navtest::Import(navtest::Row(3)));
    ASSERT_TRUE(RigtLoad(tools::WriteResourceStream(RigtLevel())));
  }
  // Goes in the reverse order of SetUp, so the rigs leave while the areas they are filed in still
  // exist.
  void TearDown() override {
    RigManager::Shutdown();
    AI::Pathfinding::PathfinderManager::Shutdown();
  }
  // Sets every input anew and clears the count, so one query object can be asked several times
  // without an old count passing for an answer. RunQuery writes back into q, and may change its
  // type too.
  static void Ask(RigQuery& q, const CVector3& at, float radius, float path, uint32_t type, uint32_t cache) {
    q.position = at;
    q.radius = radius;
    q.maximumPathDistance = path;
    q.type = type;
    q.cacheUse = cache;
    q.count = 0;
    RigManager::GetSingleton().RunQuery(q);
  }
};

TEST_F(RigLevel, AStreamFillsDefinitionsAliasesCollectionsAndRigs) {
  RigManager& manager = RigManager::GetSingleton();
  EXPECT_EQ(manager.GetAssociatedAnimationPackage(kRigtCover), kRigtPackage);
  // An unknown definition gives package 0 and not an error.
  EXPECT_EQ(manager.GetAssociatedAnimationPackage(RigtCrc("rigt.none")), 0u);

  IRigInstance* rig = manager.CreateRig(kRigtCover);
  ASSERT_NE(rig, nullptr);
  EXPECT_EQ(rig->GetType(), rr::kRigTypeCover);
  EXPECT_EQ(rig->GetAnimPackage(), kRigtPackage);
  EXPECT_EQ(rig->GetRadius(), 1.5f);
  // The three bits have different sources: being created at run time, the protocol listed in the
  // definition, and the definition's collision setting.
  EXPECT_EQ(rig->GetFlags(), rr::kRigFlagDynamic | rr::kProtocolFlagCover | rr::kRigFlagCollide);
  EXPECT_EQ(rig->GetName(), 0u);
  EXPECT_EQ(rig->PNO_GetNext(), nullptr) << "not hooked";

  // The aliases placed by the rig: turned a quarter about z and moved to (10, 0, 0).
  CMatrix placement;
  // The expected positions below are built from the matrix's own rows, x times row 0 plus y times
  // row 1 plus the translation, so the test does not depend on which way the turn goes. If it
  // takes x to y, the offset (-2, -1) becomes (1, -2) and lands at (11, -2).
  placement.BuildRotZ(1.5707964f);
  placement.SetPos(CVector3(10, 0, 0));
  rig->SetLocalToWorld(placement);
  RigAliasQuery entries, exits;
  rig->GetEntries(entries);
  rig->GetExits(exits);
  ASSERT_EQ(entries.count, 2u);
  ASSERT_EQ(exits.count, 1u);
  // Aliases keep the order of the stream, so index 1 is the second entry that was written.
  const rr::RigAlias& left = entries.aliases[1];
  EXPECT_NEAR(left.position.x, 10.0f - 2.0f * placement.m[0][0] - placement.m[1][0], 1e-5f);
  EXPECT_NEAR(left.position.y, -2.0f * placement.m[0][1] - placement.m[1][1], 1e-5f);
  EXPECT_EQ(left.animation, 0x22u);
  EXPECT_EQ(left.corePose, 0x12u);
  // Loading adds no direction bit: the alias carries only the hook bit its resource asked for.
  EXPECT_EQ(entries.aliases[0].flags, rr::kAliasFlagHookIntoAStar);
  // (a, b, c, d) = (0, 0, 0.6, -0.8) is w = 0.8, z = 0.6, turned on by the rig's quarter turn.
  auto angleAboutZ = [](const CQuaternion& q) {
    CMatrix m;
    q.GetMatrix(m);
    float x, y, z;
    m.ToEulerXYZ(x, y, z);
    return z;
  };
  // This constructor takes w first, unlike the resource's order with w last and negated.
  const float own = angleAboutZ(CQuaternion(0.8f, 0.0f, 0.0f, 0.6f));
  // Twice the half angle gives sine 2 * 0.6 * 0.8 = 0.96 and cosine 0.64 - 0.36 = 0.28, about
  // 1.287 radians. The absolute value is taken because the sign depends on the matrix convention.
  EXPECT_NEAR(std::fabs(own), std::atan2(0.96f, 0.28f), 1e-4f);
  // Angles taken from a matrix may differ by a whole turn, so the remainder folds the difference
  // into half a turn either side of zero before it is compared.
  EXPECT_NEAR(std::remainder(angleAboutZ(left.rotation) - rig->GetOrientation() - own, 6.2831853f), 0.0f, 1e-4f);
  EXPECT_EQ(exits.aliases[0].animation, 0x23u);

  // A scene's exit keeps the pose its resource gives.
  IRigInstance* scene = manager.CreateRig(kRigtScene);
  ASSERT_NE(scene, nullptr);
  // The query still holds the cover's exit from above, so the checks on position and rotation also
  // prove that it is filled afresh. The scene rig was never placed, so its alias shows the local
  // pose.
  scene->GetExits(exits);
  ASSERT_EQ(exits.count, 1u);
  EXPECT_EQ(exits.aliases[0].position.x, 3.0f);
  EXPECT_EQ(exits.aliases[0].rotation.w, 0.8f);
  EXPECT_EQ(exits.aliases[0].rotation.z, 0.6f);
  EXPECT_EQ(exits.aliases[0].flags, 0u);

  // Loaded instances: flags from loading, the definition and the placement list; neighbours by
  // name within their own collection.
  IRigInstance *a = RigtLoaded(RigManagerPrivate::kHookedCollection, "rigt.a"),
               *b = RigtLoaded(RigManagerPrivate::kHookedCollection, "rigt.b"),
               *c = RigtLoaded(RigManagerPrivate::kHookedCollection, "rigt.c");
  ASSERT_TRUE(a && b && c);
  // Left and Back come from the names in a's placement list, and Loaded stands where a rig made at
  // run time has Dynamic.
  EXPECT_EQ(a->GetFlags(), rr::kRigFlagLoaded | rr::kRigFlagHooked | rr::kProtocolFlagCover | rr::kRigFlagCollide |
                               rr::kRigFlagLeft | rr::kRigFlagBack);
  EXPECT_EQ(a->GetNeighbor(IRigInstance::kNeighborRight), b);
  EXPECT_EQ(a->GetNeighbor(IRigInstance::kNeighborLeft), nullptr);
  EXPECT_EQ(b->GetNeighbor(IRigInstance::kNeighborLeft), a);
  EXPECT_EQ(b->GetNeighbor(IRigInstance::kNeighborRight), c);
  EXPECT_EQ(c->GetNeighbor(IRigInstance::kNeighborLeft), nullptr) << "a rig of another collection";
  IRigInstance* t1 = RigtLoaded(kRigtCrate, "rigt.t1");
  ASSERT_NE(t1, nullptr);
  // Only two bits are compared: a template must not be hooked, or queries would find it at its
  // bare offset.
  EXPECT_EQ(t1->GetFlags() & (rr::kRigFlagTemplate | rr::kRigFlagHooked), rr::kRigFlagTemplate);
}

TEST(RigAliasDirections, TheCentreADiagonalAndTheXAxisDecideTheBits) {
  // The second case is about 0.492 long and still counts as centre, while 0.5 along x no longer
  // does. On an exact diagonal such as (1, 1) or (-1, 1) the x axis wins, giving right or left and
  // never front or back.
  const struct {
    float x, y;
    unsigned bit;
  } cases[] = {
      {0.4f, 0.2f, rr::kAliasFlagCentre},   {-0.3f, -0.39f, rr::kAliasFlagCentre}, {1.0f, 1.0f, rr::kAliasFlagRight},
      {-1.0f, 1.0f, rr::kAliasFlagLeft},    {-1.0f, -1.0f, rr::kAliasFlagLeft},    {0.5f, 0.0f, rr::kAliasFlagRight},
      {-0.5f, 0.0f, rr::kAliasFlagLeft},    {0.3f, 2.0f, rr::kAliasFlagFront},     {-0.3f, -2.0f, rr::kAliasFlagBack},
  };
  for (const auto& c : cases) {
    AliasDefinition alias;
    alias.position = CVector3(c.x, c.y, 5.0f);
    // The hook bit is set beforehand to show that the calculation adds its direction and keeps the
    // other flags.
    alias.flags = rr::kAliasFlagHookIntoAStar;
    RigManager::CalculateAliasDefinitionFlags(alias);
    EXPECT_EQ(alias.flags, c.bit | rr::kAliasFlagHookIntoAStar) << c.x << ", " << c.y;
  }
}

TEST_F(RigLevel, CacheableQueriesOfOneCentreShareATableAndOnlyTwoAreKept) {
  IRigInstance* a = RigtLoaded(RigManagerPrivate::kHookedCollection, "rigt.a");
  RigQuery first, other, third, fourth, again, back;
  // A cacheable query has its type widened to any before the search, so the table stored can
  // answer later queries of whatever type at the same centre.
  Ask(first, CVector3(5, 5, 0), 100.0f, 100.0f, rr::kRigTypeCover, 1);
  EXPECT_EQ(first.type, RigQuery::kTypeAny);
  EXPECT_EQ(first.count, 3u);
  EXPECT_EQ(first.results, first.ownResults) << "searched";
  // Asks for another type at the same place and still receives the three covers, because the
  // cached table is not filtered.
  Ask(other, CVector3(5, 5, 0), 100.0f, 100.0f, rr::kRigTypeFixedFire, 1);
  EXPECT_NE(other.results, other.ownResults) << "served from the cache";
  EXPECT_EQ(RigtResults(other), RigtResults(first));
  uint32_t index = 0;
  EXPECT_EQ(other.GetRigOfType(index, rr::kRigTypeFixedFire, false, 0, true), nullptr) << "callers filter by type";

  // This second centre takes the last free place in the cache; the one after it finds none.
  Ask(third, CVector3(15, 5, 0), 100.0f, 100.0f, rr::kRigTypeCover, 1);
  EXPECT_EQ(third.results, third.ownResults);
  Ask(fourth, CVector3(25, 5, 0), 100.0f, 100.0f, rr::kRigTypeCover, 1);
  Ask(again, CVector3(25, 5, 0), 100.0f, 100.0f, rr::kRigTypeCover, 1);
  EXPECT_EQ(again.results, again.ownResults) << "the third distinct query was not stored";
  EXPECT_EQ(again.count, 3u);
  // The entry for the second centre is still served, so a query that finds the cache full does not
  // push out an older one.
  Ask(back, CVector3(15, 5, 0), 100.0f, 100.0f, rr::kRigTypeCover, 1);
  EXPECT_NE(back.results, back.ownResults);

  // A query that does not use the cache keeps its type.
  RigQuery own;
  // The cache holds three rigs for this very centre, yet the answer is empty: with caching off the
  // search filters by the type asked for, and the level has no such rig.
  Ask(own, CVector3(5, 5, 0), 100.0f, 100.0f, rr::kRigTypeFixedFire, 0);
  EXPECT_EQ(own.count, 0u);
  RigManager::GetSingleton().ClearQueryCache();
  Ask(own, CVector3(5, 5, 0), 100.0f, 100.0f, rr::kRigTypeCover, 1);
  EXPECT_EQ(own.results, own.ownResults) << "cleared";
  // Only rigs within the radius count, whatever their path distance.
  RigQuery narrow;
  // Rig a stands at (5, 5), 4.5 away and outside the radius of 3. From (5, 7.5) below it is 2.5
  // away and the only one in reach.
  Ask(narrow, CVector3(5, 9.5f, 0), 3.0f, 100.0f, rr::kRigTypeCover, 0);
  EXPECT_EQ(narrow.count, 0u);
  Ask(narrow, CVector3(5, 7.5f, 0), 3.0f, 100.0f, rr::kRigTypeCover, 0);
  EXPECT_EQ(RigtResults(narrow), std::vector<IRigInstance*>{a});
}

TEST(RigQueryWalk, GetRigOfTypeWrapsFromItsStartAndStopsThere) {
  IRigInstance cover(rr::kRigTypeCover, 0), fixed(rr::kRigTypeFixedFire, 0), other(rr::kRigTypeFixedFire, 0);
  RigQuery q;
  q.count = 5;
  // A fresh query's results point at its own array, so the table can be filled by hand without a
  // manager.
  for (int i = 0; i < 5; ++i) q.results[i] = &cover;
  uint32_t index = 3;
  // The index equals the start both when a walk begins and when it has come full circle. The last
  // argument tells the two apart: true lets the first read happen, false lets the walk end there.
  EXPECT_EQ(q.GetRigOfType(index, rr::kRigTypeFixedFire, true, 3, true), nullptr);
  EXPECT_EQ(index, 3u) << "read 3, 4, 0, 1, 2";
  // The walk goes 3, 4, then round to 0 before 2.
  q.results[0] = &fixed;
  q.results[2] = &other;
  index = 3;
  EXPECT_EQ(q.GetRigOfType(index, rr::kRigTypeFixedFire, true, 3, true), &fixed);
  // The index is left one past the rig that was found, at 0 + 1, so the next call goes on from
  // there.
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(q.GetRigOfType(index, rr::kRigTypeFixedFire, true, 3, false), &other);
  // The match at 2 left the index at 3, which is the start again, so the walk is over. Passing
  // true here would begin another round and find the first match again.
  EXPECT_EQ(q.GetRigOfType(index, rr::kRigTypeFixedFire, true, 3, false), nullptr);
  // Without wrap the walk ends at the count.
  index = 3;
  // Reads 3 and 4 only; the matches at 0 and 2 lie behind the index and are not reached.
  EXPECT_EQ(q.GetRigOfType(index, rr::kRigTypeFixedFire, false, 0, false), nullptr);
  EXPECT_EQ(index, 5u);
  // A start outside the results cannot stop the walk: it ends after one round.
  index = 1;
  EXPECT_EQ(q.GetRigOfType(index, rr::kRigTypeMelee, true, 9, false), nullptr);
  q.count = 0;
  index = 0;
  // The array still holds covers from before, but with a count of zero none of them may be read.
  EXPECT_EQ(q.GetRigOfType(index, rr::kRigTypeCover, true, 0, true), nullptr);
}

TEST_F(RigLevel, DestroyingAHeldRigTellsItsHolderAtOnceAndEmptiesTheCache) {
  RigManager& manager = RigManager::GetSingleton();
  IRigInstance* rig = manager.CreateRig(kRigtCover);
  ASSERT_NE(rig, nullptr);
  // The rig is placed before it is hooked, so that it is filed in the first square and the queries
  // below can find it.
  rig->SetPosition(CVector3(6, 5, 0));
  rig->SetFlags(rr::kRigFlagHooked);
  RigtSpyController holder;
  holder.ActionLockRig(rig);
  holder.SetRig(rig);
  RigQuery before, after;
  // Stores a table that contains the rig, three loaded ones plus this one. Were the cache kept
  // after the rig is destroyed, the same query would hand out a dead pointer.
  Ask(before, CVector3(5, 5, 0), 100.0f, 100.0f, rr::kRigTypeCover, 1);
  ASSERT_EQ(before.count, 4u);

  manager.DestroyRig(rig);
  EXPECT_EQ(holder.gone, std::vector<IRigInstance*>{rig});
  EXPECT_EQ(holder.GetRig(), nullptr);
  Ask(after, CVector3(5, 5, 0), 100.0f, 100.0f, rr::kRigTypeCover, 1);
  EXPECT_EQ(after.results, after.ownResults) << "the cache was emptied";
  EXPECT_EQ(after.count, 3u);

  // A soldier's special rig is let go too.
  rr::RigControllerNPC npc;
  npc.m_pSpecialRig = manager.CreateRig(kRigtCover);
  // The lock is what ties the controller to the rig, so that destroying the rig reaches the
  // controller and clears its pointer.
  npc.ActionLockRig(npc.m_pSpecialRig);
  manager.DestroyRig(npc.m_pSpecialRig);
  EXPECT_EQ(npc.m_pSpecialRig, nullptr);
  // Loaded rigs are not the caller's to destroy.
  IRigInstance* a = RigtLoaded(RigManagerPrivate::kHookedCollection, "rigt.a");
  // The call has to leave a loaded rig alone: it is still found by name, at the same address.
  manager.DestroyRig(a);
  EXPECT_EQ(RigtLoaded(RigManagerPrivate::kHookedCollection, "rigt.a"), a);
}

TEST_F(RigLevel, ACopiedCollectionKeepsItsChainAndMovesAndHooksWithItsOwner) {
  RigManager& manager = RigManager::GetSingleton();
  IRigCollection* copy = manager.CreateCollection(kRigtCrate);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetNumRigs(), 3);
  rr::RigInstancePrivate *c1 = nullptr, *c2 = nullptr, *c3 = nullptr;
  // The order of the chain is not assumed. Rigs are told apart by name, and whatever is neither t1
  // nor t2 ends up in c3.
  for (rr::RigInstancePrivate* rig = copy->GetFirstRig(); rig; rig = rig->GetNext()) {
    (rig->GetName() == RigtCrc("rigt.t1") ? c1 : rig->GetName() == RigtCrc("rigt.t2") ? c2 : c3) = rig;
    EXPECT_EQ(rig->GetFlags() & (rr::kRigFlagTemplate | rr::kRigFlagDynamic), rr::kRigFlagDynamic);
  }
  ASSERT_TRUE(c1 && c2 && c3);
  // The links must lead to the copies and not back to the templates they were copied from.
  EXPECT_EQ(c1->GetNeighbor(IRigInstance::kNeighborRight), c2);
  EXPECT_EQ(c2->GetNeighbor(IRigInstance::kNeighborLeft), c1);
  EXPECT_EQ(c1->GetNeighbor(IRigInstance::kNeighborLeft), nullptr);
  EXPECT_EQ(c3->GetNeighbor(IRigInstance::kNeighborLeft), nullptr);
  EXPECT_EQ(c3->GetNeighbor(IRigInstance::kNeighborRight), nullptr);

  // Placed by the templates' offsets in the owner's frame, then hooked where they now stand.
  CMatrix owner;
  owner.BuildRotZ(1.5707964f);
  owner.SetPos(CVector3(15, 5, 0));
  copy->SetLocalToWorld(owner);
  // The template offset (1, 0) moves the copy by row 0 of the owner's matrix, and c3's offset (0,
  // 1) by row 1.
  EXPECT_NEAR(c1->GetPosition().x, 15.0f + owner.m[0][0], 1e-5f);
  EXPECT_NEAR(c1->GetPosition().y, 5.0f + owner.m[0][1], 1e-5f);
  EXPECT_NEAR(c3->GetPosition().x, 15.0f + owner.m[1][0], 1e-5f);
  copy->SetFlags(rr::kRigFlagHooked);
  RigQuery q;
  // The copies stand one unit from the centre and b stands on it, while a and c are 10 away, so a
  // radius of 2 counts 3 + 1.
  Ask(q, CVector3(15, 5, 0), 2.0f, 100.0f, rr::kRigTypeCover, 0);
  EXPECT_EQ(q.count, 4u) << "the three copies and the loaded rig there";
  // Moving the hooked collection files its rigs again where they go.
  owner.SetPos(CVector3(25, 5, 0));
  copy->SetLocalToWorld(owner);
  Ask(q, CVector3(25, 5, 0), 2.0f, 100.0f, rr::kRigTypeCover, 0);
  EXPECT_EQ(q.count, 4u);
  // Only b is left here, so the move also took the copies out of the square they came from.
  Ask(q, CVector3(15, 5, 0), 2.0f, 100.0f, rr::kRigTypeCover, 0);
  EXPECT_EQ(q.count, 1u);

  manager.DestroyCollection(copy);
  Ask(q, CVector3(25, 5, 0), 2.0f, 100.0f, rr::kRigTypeCover, 0);
  EXPECT_EQ(q.count, 1u);
  EXPECT_EQ(manager.CreateCollection(RigtCrc("rigt.none")), nullptr);
}

TEST_F(RigLevel, ResetTakesTheRunTimeRigsAndShutdownEverything) {
  RigManager& manager = RigManager::GetSingleton();
  IRigInstance* rig = manager.CreateRig(kRigtCover);
  rig->SetPosition(CVector3(5, 5, 0));
  // Hooked so that it would show as a fourth result if Reset left it behind. The pointer must not
  // be used after Reset.
  rig->SetFlags(rr::kRigFlagHooked);
  ASSERT_NE(manager.CreateCollection(kRigtCrate), nullptr);
  RigManager::Reset();
  RigQuery q;
  Ask(q, CVector3(5, 5, 0), 100.0f, 100.0f, rr::kRigTypeCover, 0);
  EXPECT_EQ(q.count, 3u) << "the loaded rigs stay";
  // TearDown calls Shutdown once more, so it has to bear being run twice. The manager object
  // itself stays usable: queries come back empty and creation returns null.
  RigManager::Shutdown();
  Ask(q, CVector3(5, 5, 0), 100.0f, 100.0f, rr::kRigTypeCover, 0);
  EXPECT_EQ(q.count, 0u);
  EXPECT_EQ(manager.CreateRig(kRigtCover), nullptr);
  EXPECT_EQ(manager.CreateCollection(kRigtCrate), nullptr);
}

// The loaded rigs take their room from the virtual-memory heap and give it all back at shutdown,
// so the level's end finds the heap as it was made.
TEST(RigHeap, TheLevelsRigsLiveInTheVirtualMemoryHeapUntilShutdown) {
  mallocinit();
  const uint32_t vmClass = VirtualMemory::GetSingleton().GetMemClass();
  ASSERT_NE(vmClass, 0u);
  // Taken before anything is loaded, which is why this test does its own set-up and does not use
  // the level fixture.
  const int32_t freeBefore = MEM_totalunused(vmClass);
  AI::Pathfinding::PathfinderManager::Init();
  ASSERT_TRUE(navtest::Import(navtest::Row(3)));
  ASSERT_TRUE(RigtLoad(tools::WriteResourceStream(RigtLevel())));
  EXPECT_LT(MEM_totalunused(vmClass), freeBefore);
  RigQuery q;
  q.position = CVector3(5, 5, 0);
  q.radius = q.maximumPathDistance = 100.0f;
  q.type = rr::kRigTypeCover;
  RigManager::GetSingleton().RunQuery(q);
  uint32_t index = 0;
  const IRigInstance* loaded = q.GetRigOfType(index, rr::kRigTypeCover, false, 0, true);
  ASSERT_NE(loaded, nullptr);
  // An address at or above the virtual base shows that this very rig came from that heap, which
  // the drop in free memory alone would not.
  EXPECT_GE(reinterpret_cast<uintptr_t>(loaded), uintptr_t(VirtualMemory::kVirtualBase));
  RigManager::Shutdown();
  AI::Pathfinding::PathfinderManager::Shutdown();
  // Compared for equality, so even a small block left behind by the rigs or the navigation data
  // would fail the test.
  EXPECT_EQ(MEM_totalunused(vmClass), freeBefore);
}

// Needs no navigation areas, because the streams loaded here have no hooked collection.
class RigLoadFaults : public ::testing::Test {
 protected:
  void TearDown() override { RigManager::Shutdown(); }
};

TEST_F(RigLoadFaults, OutOfOrderAndOverCountRecordsAreSkipped) {
  const uint32_t first = RigtCrc("rigt.first"), second = RigtCrc("rigt.second"), group = RigtCrc("rigt.group");
  // Each alias has its own animation number, so the checks at the end can tell which record filled
  // a slot.
  tools::RigAliasDesc early{first, {9.0f, 0.0f, 0.0f}, {}, 0, 0x31, false};
  tools::RigAliasDesc own{first, {1.0f, 0.0f, 0.0f}, {}, 0, 0x32, false};
  tools::RigAliasDesc extra{first, {2.0f, 0.0f, 0.0f}, {}, 0, 0x33, false};
  tools::RigAliasDesc next{second, {3.0f, 0.0f, 0.0f}, {}, 0, 0x34, false};
  tools::RigDesc orphan = RigtRig("rigt.orphan", group, 0, 0);  // before its collection
  tools::RigDesc unknown = RigtRig("rigt.unknown", group, 0, 0);
  unknown.definition = RigtCrc("rigt.none");
  tools::RigDesc kept = RigtRig("rigt.kept", group, 0, 0);
  // The default cover definition is not in this stream, so the rig would be skipped without this.
  kept.definition = first;
  tools::RigDefinitionDesc one{first, rr::kRigTypeCover, 0, 0.0f, 1, 0, false, {}};
  tools::RigDefinitionDesc two{second, rr::kRigTypeCover, 0, 0.0f, 1, 0, false, {}};
  // Twenty entries claimed by a definition when the stream has four.
  tools::RigDefinitionDesc greedy{RigtCrc("rigt.greedy"), rr::kRigTypeCover, 0, 0.0f, 20, 0, false, {}};
  const std::vector<tools::StreamResource> resources = {
      tools::RigAliasResource(1, true, early),     tools::RigResource(false, orphan),
      tools::RigDefinitionResource(one),           tools::RigDefinitionResource(two),
      tools::RigAliasResource(2, true, own),       tools::RigAliasResource(3, true, extra),
      tools::RigAliasResource(4, true, next),      tools::RigCollectionResource({group, 0.0f, 0}),
      tools::RigCollectionResource({RigtCrc("rigt.beyond"), 0.0f, 0}),
      tools::RigResource(false, unknown),          tools::RigResource(false, kept),
      tools::RigDefinitionResource(greedy),
  };
  // One collection announced where the stream has two (and a rig more than it has, so that the
  // reader still reaches every record).
  std::vector<tools::StreamType> types = {{tools::RigEntryType(), 4},      {tools::RigInstanceType(), 4},
                                          {tools::RigDefinitionType(), 3}, {tools::RigCollectionType(), 1}};
  // The counts announced add up to 4 + 4 + 3 + 1 = 12, the same as the records written, although
  // the split between rigs and collections differs.
  ASSERT_TRUE(RigtLoad(tools::WriteResourceStream(types, resources)));

  RigManagerPrivate& manager = RigtManager();
  EXPECT_EQ(manager.GetNumCollections(), 1);
  EXPECT_EQ(manager.GetCollectionByName(RigtCrc("rigt.beyond")), nullptr);
  rr::RigCollectionPrivate* kept_in = manager.GetCollectionByName(group);
  ASSERT_NE(kept_in, nullptr);
  // Of the three rigs in the stream only one stays: one came before its collection and another
  // names a definition that does not exist.
  EXPECT_EQ(kept_in->GetNumRigs(), 1);
  EXPECT_NE(kept_in->GetRigByName(kept.name), nullptr);
  RigAliasQuery aliases;
  kept_in->GetRigByName(kept.name)->GetEntries(aliases);
  ASSERT_EQ(aliases.count, 1u);
  EXPECT_EQ(aliases.aliases[0].animation, 0x32u) << "neither the early nor the extra alias";
  IRigInstance* rig = manager.CreateRig(second);
  ASSERT_NE(rig, nullptr);
  rig->GetEntries(aliases);
  ASSERT_EQ(aliases.count, 1u);
  // The extra alias for the first definition must not spill into the slot next to it, which
  // belongs to the second.
  EXPECT_EQ(aliases.aliases[0].animation, 0x34u);
  // The greedy definition gets what is left of the entries announced: two, never filled.
  IRigInstance* greedyRig = manager.CreateRig(greedy.name);
  ASSERT_NE(greedyRig, nullptr);
  greedyRig->GetEntries(aliases);
  EXPECT_EQ(aliases.count, 2u);
  EXPECT_EQ(manager.CreateRig(RigtCrc("rigt.none")), nullptr);
}

// The soldier's path from one rig to another starts at the exit rig's alias and ends at an entry
// alias of the rig it goes to.
class RigtPathRequests : public aitest::BrainTest {
 protected:
  // The brain fixture comes up first and goes down last, around the navigation areas and the rigs.
  void SetUp() override {
    BrainTest::SetUp();
    AI::Pathfinding::PathfinderManager::Init();
    ASSERT_TRUE(navtest::Import(navtest::Row(3)));
    ASSERT_TRUE(RigtLoad(tools::WriteResourceStream(RigtLevel())));
  }
  void TearDown() override {
    RigManager::Shutdown();
    AI::Pathfinding::PathfinderManager::Shutdown();
    BrainTest::TearDown();
  }
};

TEST_F(RigtPathRequests, APathBetweenTwoRigsBendsItsEndsToTheirAliases) {
  RigManager& manager = RigManager::GetSingleton();
  IRigInstance* from = manager.CreateRig(kRigtCover);
  IRigInstance* to = manager.CreateRig(kRigtCover);
  // Neither rig is turned, so an alias's world position is simply the rig's position plus the
  // alias's offset.
  from->SetPosition(CVector3(4, 5, 0));
  to->SetPosition(CVector3(26, 5, 0));
  m_soldier.SetPosition(CVector3(4, 5, 0));
  AI::Pathfinding::PathFindInfo request;
  request.start = CVector3(4, 5, 0);
  request.agent = &m_ai;
  request.destinationInfo = 1;
  request.exitRig = from;
  // No destination point is set; the path's end comes from the entry rig.
  request.entryRig = to;
  AI::Pathfinding::PathfinderController& path = *m_ai.Pathfinding();
  ASSERT_EQ(path.Pathfind(request), 1);
  EXPECT_EQ(request.exitFound, 1);
  EXPECT_EQ(request.entryFound, 1);
  // The exit offset is (0, 2), so from the rig at (4, 5) it lies at (4, 7).
  EXPECT_NEAR(request.exitAlias.position.y, 7.0f, 1e-5f) << "the exit alias two ahead of the rig";
  // A walk of this length takes an alias whose core pose the locomotion bank knows; none is
  // known here, so the first entry is taken, though the other lies nearer the approach.
  EXPECT_NEAR(request.entryAlias.position.x, 26.2f, 1e-5f) << "the first entry";
  ASSERT_GE(path.GetNumSolutionNodes(), 2);
  // The nodes themselves must start and end on the aliases, not on the soldier's position or the
  // rigs' centres: (4, 7) to (26.2, 5.1), the latter being (26, 5) plus (0.2, 0.1).
  const CVector3 first = path.GetSolutionNode(0);
  const CVector3 last = path.GetSolutionNode(path.GetNumSolutionNodes() - 1);
  EXPECT_NEAR(first.x, 4.0f, 1e-5f);
  EXPECT_NEAR(first.y, 7.0f, 1e-5f);
  EXPECT_NEAR(last.x, 26.2f, 1e-5f);
  EXPECT_NEAR(last.y, 5.1f, 1e-5f);
}

}  // namespace
