// Smart-object definitions read from written resource streams: records link into definitions,
// labels and collision groups become properties, announced counts bound the arrays, unresolved
// references are left out, malformed fields read as absent, minimum hits wait for their tuning
// object, and the run-time states step on their events.

#include "smart_object/definition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ai_script/bsobject.h"
#include "ai_script/bsutil.h"
#include "ai_script/propertyblock.h"
#include "ai_script/propertycreationcallbackobject.h"
#include "anim/posemesh.h"
#include "character/skeleton.h"
#include "corelib/crc32.h"
#include "loading/resourcemanager/defaulttype.h"
#include "loading/resourcemanager/resourcemanager.h"
#include "scene/motiondata.h"
#include "smart_object/definitionhandler.h"
#include "smart_object/smartobjectmanager.h"
#include "system/assettable.h"
#include "system/registry.h"
#include "testing/memorystreamfile.h"
#include "tests/ai_script/fixture.h"
#include "writers/motiondata.h"
#include "writers/propertyblock.h"
#include "writers/resourcestream.h"
#include "writers/skeleton.h"
#include "writers/smartobjectstream.h"

namespace {

using Loading::ResourceManager::DefaultType;
using SmartObject::Definition;
using SmartObject::DefinitionHandler;
using SmartObject::Properties;
using SmartObject::State;
using Velmora::ResourceManager;
using Bytes = std::vector<uint8_t>;

// Resources, events and property names are all identified by the CRC of their text, so a check can
// recompute an id from the name the descriptor was given.
uint32_t Crc(const std::string& s) { return Qel::CRC32::CalcString(s.c_str()); }

// Assets the smart-object records name; a type no handler claims, so the default handler
// files them under their resource ids.
const uint32_t kAssetType = Crc("SOBTestAssetType");

// The bytes depend on index and name length only, so byte 1 of an 11-letter name is 7 + 11 = 18.
// Two textures such as crate_a.gsh and crate_b.gsh therefore hold identical bytes, and the tests
// tell assets apart by address, never by content.
tools::StreamResource Asset(const std::string& name, size_t size) {
  Bytes data(size);
  for (size_t i = 0; i < size; ++i) data[i] = uint8_t(i * 7 + name.size());
  return {Crc(name), kAssetType, {tools::AssetField(1, data)}};
}

// A motion of two frames, as the tools write it.
tools::StreamResource MotionAsset(const std::string& name) {
  tools::MotionDataDesc motion;
  motion.format = 2;
  tools::MotionRecordDesc moved;
  moved.position = {0, 1, 0};
  motion.frames = {{}, moved};
  return {Crc(name), kAssetType, {tools::AssetField(1, tools::WriteMotionData(motion))}};
}

// A one-joint skeleton, as the tools write it.
Bytes CrateSkeleton() {
  CMatrix identity;
  identity.GetSlot(0);
  return tools::WriteSkeleton({{"root", identity, -1}});
}

tools::StreamResource SkeletonAsset(const std::string& name) {
  return {Crc(name), kAssetType, {tools::AssetField(1, CrateSkeleton())}};
}

// Finds an asset by the same CRC it was written under. Links are checked by comparing a
// definition's pointer with this one, which shows that the definition points at the handler's own
// data.
void* AssetData(const std::string& name) { return DefaultType::FindAsset(Crc(name)); }

// Leaves everything but the name at the descriptor's defaults, so a test sets just the fields it
// wants to see take effect.
tools::SobStateDesc StateDesc(const std::string& name) {
  tools::SobStateDesc d;
  d.name = name;
  return d;
}

// Hit points and fade-out distance are optional so that a test can leave them unset: the Barrel
// then reads back 0 hit points and kDefaultFadeOutDistance.
tools::SobDefinitionDesc DefDesc(const std::string& name, std::vector<std::string> states,
                                 std::vector<std::string> thresholds = {}, std::optional<int32_t> hitPoints = {},
                                 std::string minimumHit = "", std::optional<int32_t> fadeOut = {}) {
  return {name, std::move(states), std::move(thresholds), hitPoints, std::move(minimumHit), fadeOut};
}

// Fixture that brings up the managers a stream needs, feeds written images through the resource
// manager and looks the resulting definitions up by name. The managers are global, so whatever a
// test reads has to be dropped again in TearDown.
class SobDefinitions : public ::testing::Test {
 protected:
  // DefaultType has to be initialised before RegisterDefault, which dereferences its singleton. A
  // failed assertion here keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(System::Registry::Manager::InitClass());
    ASSERT_TRUE(System::AssetTable::InitClass());
    DefaultType::InitClass();
    ResourceManager::RegisterDefault(*DefaultType::GetSingleton());
    SmartObject::Manager::InitClass();
    ASSERT_NE(Handler(), nullptr);
  }
  // Definitions go first, while the asset data their states point at still exists. The minimum
  // hits are static members of DefinitionHandler and would otherwise carry over into the next
  // test.
  void TearDown() override {
    Handler()->DeleteDefinitions();
    DefinitionHandler::ResetMinimumHits();
    MotionData::Shutdown();
    Dornal::Character::Skeleton::Shutdown();
    System::AssetTable::Shutdown();
    DefaultType::Shutdown();
  }
  static DefinitionHandler* Handler() { return SmartObject::Manager::GetDefinitionHandler(); }
  // True when the stream was read to its end without failing.
  static bool Read(const Bytes& image) {
    // The file is a local the stream reads from, so the stream has to be terminated before this
    // function returns, whether it succeeded or not.
    MemoryStreamFile file(image);
    ResourceManager::StreamInstance* s = ResourceManager::ProcessStream(file);
    // Reading advances in steps. The bound turns a stream that never completes into a false result
    // instead of a hanging test.
    for (int i = 0; i < 100000 && !ResourceManager::IsComplete(*s); ++i) ResourceManager::ReadStream(*s);
    const bool ok = ResourceManager::IsComplete(*s) && !ResourceManager::HasFailed(*s);
    ResourceManager::Terminate(*s);
    return ok;
  }
  // Uses the writer that takes no type table. The test of announced counts calls the overload with
  // an explicit table, so that it can announce numbers that differ from the content.
  static bool Read(const std::vector<tools::StreamResource>& resources) {
    return Read(tools::WriteResourceStream(resources));
  }
  // Gives null for a name that was never read, or whose record was refused, hence the null
  // assertions before a result is used.
  static Definition* Def(const std::string& name) { return Handler()->GetDefinition(Crc(name)); }
};

// A crate that opens and closes, with thresholds, LODs and assets; and a barrel without an
// initial flag.
tools::SmartObjectSetDesc Crates() {
  tools::SmartObjectSetDesc set;
  // Given out of order, with two entries at 50, so that the crate test can see both the sorting
  // and that equal thresholds keep their data order: 25, 50 (Cracked), 50 (Creaked), 75.
  set.thresholds = {{"t75", 75, "Dented"}, {"t25", 25, "Broken"}, {"t50", 50, "Cracked"}, {"t50b", 50, "Creaked"}};
  set.lods = {{"lod.closed", "crate.rmesh", "", {}},
              {"lod.skin", "", "crate.skin", {"crate_a.gsh", "crate_b.gsh"}},
              {"lod.far", "crate_far.rmesh", "", {}}};
  // Each entry is an id, a target state, an event and the action lines. tr.break is listed by two
  // states to show that they share one record, and tr.close has no actions, which must read back
  // as a null action.
  set.transitions = {{"tr.open", "crate.open", "Open", {"PlaySound creak", "StartParticles dust", "DestroySelf"}},
                     {"tr.close", "crate.closed", "Close", {}},
                     {"tr.break", "crate.broken", "Broken", {"ResetHitpoints"}}};
  // No mesh type is set although a mesh file is, so the check for kMeshNone shows that the type
  // comes from its label and is not inferred from the file.
  tools::SobStateDesc closed = StateDesc("crate.closed");
  closed.lods = {"lod.closed", "lod.far"};
  closed.transitions = {"tr.open", "tr.break"};
  closed.meshFile = "crate.rmesh";
  closed.collision = true;
  tools::SobStateDesc open = StateDesc("crate.open");
  // Flagged as well as crate.broken, which stands later in the definition's list; the pair tests
  // which flag decides the initial state.
  open.initial = true;
  open.lods = {"lod.skin"};
  open.transitions = {"tr.close", "tr.break"};
  open.meshType = "Skinned";
  open.skeleton = "crate.skel";
  open.animation = "crate.motion";
  open.endMessage = "LidOpen";
  open.endMode = "Loop";
  tools::SobStateDesc broken = StateDesc("crate.broken");
  broken.initial = true;  // the later flagged state of the list wins
  broken.targetable = true;
  broken.runtimeRigs = "crate.rigs";
  tools::SobStateDesc barrel = StateDesc("barrel.idle");
  set.states = {closed, open, broken, barrel};
  // Crate sets hit points and fade-out distance but no minimum hit. Barrel sets none of them and
  // lists no thresholds, which covers the defaults.
  set.definitions = {
      DefDesc("Crate", {"crate.closed", "crate.open", "crate.broken"}, {"t75", "t25", "t50", "t50b"}, 200, "", 64),
      DefDesc("Barrel", {"barrel.idle"})};
  return set;
}

// Puts the assets ahead of the records that name them. The size of 48 given to crate.skin is
// checked again as the skeletal mesh data size, so the two must change together.
std::vector<tools::StreamResource> CrateStream() {
  std::vector<tools::StreamResource> r = {
      Asset("crate.rmesh", 64), Asset("crate_far.rmesh", 32), Asset("crate.skin", 48),    Asset("crate_a.gsh", 16),
      Asset("crate_b.gsh", 16), SkeletonAsset("crate.skel"),  MotionAsset("crate.motion")};
  for (tools::StreamResource& s : tools::SmartObjectResources(Crates())) r.push_back(std::move(s));
  return r;
}

// Reads the full crate stream and follows the links from definition to state to transition, LOD
// and asset, comparing addresses so that copies would not pass.
TEST_F(SobDefinitions, CrossReferencingResourcesLinkIntoDefinitions) {
  ASSERT_TRUE(Read(CrateStream()));
  ASSERT_EQ(Handler()->GetNumberOfDefinitions(), 2);
  Definition* crate = Def("Crate");
  ASSERT_NE(crate, nullptr);
  EXPECT_EQ(crate->GetHitPoints(), 200u);
  EXPECT_EQ(crate->GetMinimumHit(), 0u);
  EXPECT_EQ(crate->GetFadeOutDistance(), 64.0f);

  ASSERT_EQ(crate->GetNumberOfStates(), 3);
  State* closed = crate->GetState(0);
  State* open = crate->GetState(1);
  State* broken = crate->GetState(2);
  EXPECT_EQ(closed->GetID(), Crc("crate.closed"));
  EXPECT_EQ(open->GetID(), Crc("crate.open"));
  // An index one past the end gives null rather than failing; GetLOD behaves the same way below.
  EXPECT_EQ(crate->GetState(3), nullptr);
  EXPECT_EQ(crate->GetInitialState(), broken);

  // Thresholds sorted, equal ones in data order.
  std::vector<uint32_t> order;
  for (int i = 0; i < crate->GetNumberOfHitPointThresholdEvents(); ++i) {
    order.push_back(crate->GetHitPointThresholdEvent(i)->GetEventNameCRC());
  }
  EXPECT_EQ(order, (std::vector<uint32_t>{Crc("Broken"), Crc("Cracked"), Crc("Creaked"), Crc("Dented")}));
  // Thresholds are written as percentages and read back as fractions: the lowest one, 25, becomes
  // 25 / 100 = 0.25.
  EXPECT_FLOAT_EQ(crate->GetHitPointThresholdEvent(0)->GetThreshold(), 0.25f);

  // Transitions: targets resolved, action lines joined by newlines.
  ASSERT_EQ(closed->GetNumberOfTransitions(), 2);
  State::Transition* toOpen = closed->GetTransition(0);
  EXPECT_EQ(toOpen->GetTransitionToState(), open);
  EXPECT_EQ(toOpen->GetEventNameCRC(), Crc("Open"));
  // Newlines stand between the lines only: three actions give two newlines and no trailing one.
  EXPECT_STREQ(toOpen->GetAction(), "PlaySound creak\nStartParticles dust\nDestroySelf");
  EXPECT_EQ(closed->GetTransition(1)->GetTransitionToState(), broken);
  EXPECT_EQ(open->GetTransition(0)->GetTransitionToState(), closed);
  EXPECT_EQ(open->GetTransition(0)->GetAction(), nullptr);
  EXPECT_EQ(open->GetTransition(1), closed->GetTransition(1));  // one record shared by both

  // LODs and assets.
  ASSERT_EQ(closed->GetNumberOfLODs(), 2);
  EXPECT_EQ(closed->GetLOD(0)->GetMeshData(), AssetData("crate.rmesh"));
  // The raw pointer and the static mesh wrapper must both lead to the same asset data.
  EXPECT_EQ(closed->GetLOD(0)->GetStaticMesh().GetMeshData(), AssetData("crate.rmesh"));
  EXPECT_EQ(closed->GetLOD(1)->GetMeshData(), AssetData("crate_far.rmesh"));
  EXPECT_EQ(closed->GetLOD(2), nullptr);
  EXPECT_EQ(closed->GetMeshData(), AssetData("crate.rmesh"));
  EXPECT_EQ(closed->GetStaticMesh().GetMeshData(), AssetData("crate.rmesh"));
  EXPECT_EQ(closed->GetMeshType(), State::kMeshNone);
  EXPECT_TRUE(closed->GetProperties().IsCollisionEnabled());

  ASSERT_EQ(open->GetNumberOfLODs(), 1);
  const State::LOD* skin = open->GetLOD(0);
  std::shared_ptr<Dornal::Anim::Pose::Mesh> mesh = skin->GetSkeletalMesh();
  // The mesh object exists even though its bytes hold no model, so callers have to check
  // GetModel() separately.
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->GetModel(), nullptr) << "the asset's bytes are no model module";
  EXPECT_EQ(skin->GetSkeletalMeshDataSize(), 48);
  ASSERT_EQ(skin->GetNumberOfTextures(), 2);
  // The cast serves the address comparison; the bytes are filler and are not read as a shape here.
  EXPECT_EQ(skin->GetTexture(0), static_cast<ShapeFile*>(AssetData("crate_a.gsh")));
  EXPECT_EQ(skin->GetTexture(1), static_cast<ShapeFile*>(AssetData("crate_b.gsh")));
  EXPECT_EQ(open->GetMeshType(), State::kMeshSkinned);
  EXPECT_EQ(static_cast<const void*>(open->GetSkeletonData()), AssetData("crate.skel"));
  // CrateSkeleton() builds the same bytes on every call, so writing it again gives the size the
  // asset was stored with.
  EXPECT_EQ(open->GetSkeletonDataSize(), int32_t(CrateSkeleton().size()));
  const Properties& p = open->GetProperties();
  ASSERT_NE(p.GetMotionData(), nullptr);
  EXPECT_EQ(p.GetMotionData()->GetData(), AssetData("crate.motion"));
  // MotionAsset writes two frame records, yet the count read back is 1, one less than the records.
  EXPECT_EQ(p.GetMotionData()->GetNumFrames(), 1);
  EXPECT_EQ(p.GetAnimationEndMessage(), Crc("LidOpen"));
  EXPECT_EQ(p.GetAnimationEndMode(), Properties::kEndLoop);
  EXPECT_TRUE(broken->GetProperties().IsTargetable());
  EXPECT_EQ(broken->GetProperties().GetRigCollisionId(), Crc("crate.rigs"));

  // Every state has its run-time state; no flagged state: the first one starts.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(crate->GetState(i)->GetLSMState()->userData, crate->GetState(i));
  Definition* barrel = Def("Barrel");
  ASSERT_NE(barrel, nullptr);
  EXPECT_EQ(barrel->GetInitialState(), barrel->GetState(0));
  EXPECT_EQ(barrel->GetHitPoints(), 0u);
  EXPECT_EQ(barrel->GetFadeOutDistance(), Definition::kDefaultFadeOutDistance);
  EXPECT_EQ(Def("Nothing"), nullptr);

  // Level end: nothing is left.
  Handler()->DeleteDefinitions();
  EXPECT_EQ(Handler()->GetNumberOfDefinitions(), 0);
  EXPECT_EQ(Def("Crate"), nullptr);
}

// Each case becomes one state of a single definition, so one stream covers the whole table. The
// case's setter edits the descriptor before writing and its check looks at the state after
// linking.
TEST_F(SobDefinitions, LabelsAndCollisionGroupsBecomeProperties) {
  using Check = std::function<void(const State&)>;
  struct Case {
    std::function<void(tools::SobStateDesc&)> set;
    Check check;
  };
  // An absent field and an unknown label differ: no shape gives a sphere but "Blob" gives a box,
  // and no density gives mass 1.0 but "Jelly" gives 1000.1. Friction and team labels are
  // case-sensitive ("rough" gives 0.5, "Rough" 0.75), while mesh types match in any case.
  const std::vector<Case> cases = {
      {[](auto&) {},
       [](const State& s) {
         // These are the values of a state with no fields set. A collision id of 255 goes with no
         // groups; an unknown group such as "Nobody" yields it too.
         const Properties& p = s.GetProperties();
         EXPECT_EQ(p.GetMass(), 1.0f);
         EXPECT_EQ(p.GetFriction(), 1.0f);
         EXPECT_EQ(p.GetRestitution(), 0.0f);
         EXPECT_EQ(p.GetCollisionId(), 255);
         EXPECT_EQ(p.GetCollisionShape(), Properties::kShapeSphere);
         EXPECT_EQ(p.GetFlags(), 0u);
         EXPECT_EQ(s.GetMeshType(), State::kMeshNone);
       }},
      {[](auto& d) { d.density = "Steel"; },
       [](const State& s) { EXPECT_NEAR(s.GetProperties().GetMass(), 10000.1f, 0.01f); }},
      {[](auto& d) { d.density = "Jelly"; },
       [](const State& s) { EXPECT_NEAR(s.GetProperties().GetMass(), 1000.1f, 0.01f); }},
      {[](auto& d) { d.density = "Aerogel"; },
       [](const State& s) { EXPECT_NEAR(s.GetProperties().GetMass(), 1.1f, 1e-5f); }},
      {[](auto& d) { d.friction = "Rough"; },
       [](const State& s) { EXPECT_EQ(s.GetProperties().GetFriction(), 0.75f); }},
      {[](auto& d) { d.friction = "rough"; }, [](const State& s) { EXPECT_EQ(s.GetProperties().GetFriction(), 0.5f); }},
      {[](auto& d) { d.elasticity = "Bouncy"; },
       [](const State& s) { EXPECT_EQ(s.GetProperties().GetRestitution(), 1.0f); }},
      {[](auto& d) { d.elasticity = "Springy"; },
       [](const State& s) { EXPECT_EQ(s.GetProperties().GetRestitution(), 0.5f); }},
      {[](auto& d) { d.team = "AXIS"; }, [](const State& s) { EXPECT_EQ(s.GetProperties().GetTeam(), 2); }},
      {[](auto& d) { d.team = "ALLIES"; }, [](const State& s) { EXPECT_EQ(s.GetProperties().GetTeam(), 1); }},
      {[](auto& d) { d.team = "Axis"; }, [](const State& s) { EXPECT_EQ(s.GetProperties().GetTeam(), 0); }},
      {[](auto& d) { d.collisionShape = "Capsule"; },
       [](const State& s) { EXPECT_EQ(s.GetProperties().GetCollisionShape(), Properties::kShapeCapsule); }},
      {[](auto& d) { d.collisionShape = "Blob"; },
       [](const State& s) { EXPECT_EQ(s.GetProperties().GetCollisionShape(), Properties::kShapeBox); }},
      {[](auto& d) { d.customCollisionShape = "hull"; },
       [](const State& s) { EXPECT_EQ(s.GetProperties().GetCollisionShapeDef(), Crc("hull")); }},
      {[](auto& d) { d.endMode = "Ping-Pong"; },
       [](const State& s) { EXPECT_EQ(s.GetProperties().GetAnimationEndMode(), Properties::kEndPingPong); }},
      {[](auto& d) { d.meshType = "rigid"; }, [](const State& s) { EXPECT_EQ(s.GetMeshType(), State::kMeshRigid); }},
      {[](auto& d) { d.meshType = "SKINNED"; },
       [](const State& s) { EXPECT_EQ(s.GetMeshType(), State::kMeshSkinned); }},
      {[](auto& d) { d.meshType = "Wire"; }, [](const State& s) { EXPECT_EQ(s.GetMeshType(), State::kMeshNone); }},
      {[](auto& d) { d.collisionGroups = {"Player"}; },
       [](const State& s) { EXPECT_EQ(s.GetProperties().GetCollisionId(), 16); }},
      {[](auto& d) { d.collisionGroups = {"Nobody"}; },
       [](const State& s) { EXPECT_EQ(s.GetProperties().GetCollisionId(), 255); }},
      {[](auto& d) { d.collisionGroups = {"Everything"}; },
       [](const State& s) { EXPECT_EQ(s.GetProperties().GetCollisionId(), 0); }},
      {[](auto& d) {
         // The groups are taken together to pick one id, not one id per group: Player alone gives
         // 16, and adding Bullet_Player gives 24.
         d.collisionGroups = {"Player", "Bullet_Player"};
       },
       [](const State& s) { EXPECT_EQ(s.GetProperties().GetCollisionId(), 24); }},
      {[](auto& d) {
         d.collisionGroups = {"Player", "NPC_Axis", "NPC_Allied", "NPC_Neutral", "SmartObjects"};
       },
       [](const State& s) { EXPECT_EQ(s.GetProperties().GetCollisionId(), 26); }},
      {[](auto& d) {
         // Both groups are known, but their combined mask has no id of its own. That gives 0, not
         // the 255 of a state without groups.
         d.collisionGroups = {"Environment", "SmartObjects"};
       },  // no id for 0x402
       [](const State& s) { EXPECT_EQ(s.GetProperties().GetCollisionId(), 0); }},
      {[](auto& d) {
         // Sets seven switches at once. The expected 0x71b is binary 111 0001 1011, which has
         // exactly seven bits set, one for each switch.
         d.collision = d.motion = d.targetable = d.irradianceLighting = d.dynamicLighting = d.disableAStar =
             d.shootThrough = true;
       },
       [](const State& s) {
         const Properties& p = s.GetProperties();
         EXPECT_EQ(p.GetFlags(), 0x71bu);
         // The sum reaches 7 only if every one of the seven getters answers true.
         EXPECT_EQ(p.IsCollisionEnabled() + p.IsControlledByPhysKit() + p.IsTargetable() +
                       p.ReceivesIrradianceLighting() + p.ReceivesDynamicLighting() + p.DisablesAStar() +
                       p.IsShootThrough(),
                   7);
       }},
  };
  tools::SmartObjectSetDesc set;
  tools::SobDefinitionDesc def = DefDesc("Labels", {});
  // States and names are appended in step with the table, so state i of the definition belongs to
  // case i.
  for (size_t i = 0; i < cases.size(); ++i) {
    tools::SobStateDesc state = StateDesc("case" + std::to_string(i));
    cases[i].set(state);
    set.states.push_back(state);
    def.states.push_back(state.name);
  }
  set.definitions = {def};
  ASSERT_TRUE(Read(tools::SmartObjectResources(set)));
  Definition* d = Def("Labels");
  ASSERT_NE(d, nullptr);
  // A state lost while linking would shift the later ones onto the wrong checks, so the count must
  // match before any check runs.
  ASSERT_EQ(d->GetNumberOfStates(), int(cases.size()));
  for (size_t i = 0; i < cases.size(); ++i) {
    // The checks are lambdas shared by one loop; the trace names the case a failure belongs to.
    SCOPED_TRACE("case " + std::to_string(i));
    cases[i].check(*d->GetState(int(i)));
  }
}

TEST_F(SobDefinitions, ResourcesBeyondTheAnnouncedCountAreRefused) {
  // The table announces one definition and one state; the stream carries two of each (the
  // total still matches, through thresholds announced but absent).
  tools::SmartObjectSetDesc set;
  set.states = {StateDesc("s1"), StateDesc("s2")};
  set.definitions = {DefDesc("First", {"s1", "s2"}), DefDesc("Second", {"s1"})};
  // The announced total is 1 + 1 + 2 = 4, and the stream carries two states and two definitions,
  // also 4. Only the counts per type are exceeded.
  const std::vector<tools::StreamType> types = {
      {Crc("SOBStateType"), 1}, {Crc("SmartObjectType"), 1}, {Crc("SOBHitPointThresholdType"), 2}};
  // Refusing a surplus record does not fail the stream; it is still read to its end.
  ASSERT_TRUE(Read(tools::WriteResourceStream(types, tools::SmartObjectResources(set))));
  EXPECT_EQ(Handler()->GetNumberOfDefinitions(), 1);
  EXPECT_EQ(Handler()->GetStateHandler().GetCount(), 1);
  Definition* first = Def("First");
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->GetNumberOfStates(), 1);  // "s2" was refused, so it is left out
  EXPECT_EQ(first->GetState(0)->GetID(), Crc("s1"));
  EXPECT_NE(first->GetState(0)->GetLSMState(), nullptr);
  // The second definition is refused for its own type's count, even though the state it names was
  // accepted.
  EXPECT_EQ(Def("Second"), nullptr);
}

TEST_F(SobDefinitions, UnresolvedReferencesAreLeftOut) {
  tools::SmartObjectSetDesc set;
  set.thresholds = {{"t50", 50, "Half"}};
  // The two kinds of gap are handled differently. tr.lost exists but its target does not, so it
  // stays in the state with a null target; tr.missing has no record at all and is dropped.
  set.transitions = {{"tr.good", "b", "Go", {}}, {"tr.lost", "nowhere", "Lost", {}}};
  tools::SobStateDesc a = StateDesc("a");
  a.transitions = {"tr.good", "tr.missing", "tr.lost"};
  a.lods = {"lod.missing"};
  set.states = {a, StateDesc("b")};
  // "ghost" comes first so that dropping it has to close the gap: "a" moves to index 0 and, with
  // no state flagged, becomes the initial state.
  set.definitions = {DefDesc("Gappy", {"ghost", "a", "b"}, {"t.missing", "t50"}, 10)};
  ASSERT_TRUE(Read(tools::SmartObjectResources(set)));
  Definition* d = Def("Gappy");
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->GetNumberOfStates(), 2);
  EXPECT_EQ(d->GetState(0)->GetID(), Crc("a"));
  EXPECT_EQ(d->GetInitialState(), d->GetState(0));
  ASSERT_EQ(d->GetNumberOfHitPointThresholdEvents(), 1);
  EXPECT_EQ(d->GetHitPointThresholdEvent(0)->GetEventNameCRC(), Crc("Half"));
  State* s = d->GetState(0);
  EXPECT_EQ(s->GetNumberOfLODs(), 0);
  ASSERT_EQ(s->GetNumberOfTransitions(), 2);  // the missing one is left out
  EXPECT_EQ(s->GetTransition(1)->GetTransitionToState(), nullptr);
  // The run-time state has the good transition and the pointer query only.
  DynamicLeanStateMachine::State* lsm = s->GetLSMState();
  // tr.lost counts among the state's transitions but has no target to step to, so it gets no
  // run-time entry. What remains is "Go" plus the query.
  ASSERT_EQ(lsm->GetNumTransitions(), 2);
  EXPECT_EQ(lsm->transitions[0].eventId, Crc("Go"));
  EXPECT_EQ(lsm->transitions[0].target, d->GetState(1)->GetLSMState());
  EXPECT_EQ(lsm->transitions[1].eventId, SmartObject::kGetPointerEventId);
  // One entry past the reported count, an event id of 0 closes the array. It has to be there
  // although GetNumTransitions() leaves it out.
  EXPECT_EQ(lsm->transitions[2].eventId, 0u);
}

TEST_F(SobDefinitions, MalformedFieldsReadAsAbsent) {
  // Texts without their terminator, words cut short: nothing is read past a field's value.
  tools::StreamResource state{Crc("m"), Crc("SOBStateType"), {}};
  // "AXIS" would give team 2 if it ended in a zero byte. Without one the text is not accepted, and
  // the team stays 0.
  state.fields.push_back({Crc("team"), tools::kStreamText, {'A', 'X', 'I', 'S'}});
  state.fields.push_back({Crc("density"), tools::kStreamText, {'S', 't', 'e', 'e', 'l'}});
  // Two bytes where a CRC needs four; the end message must read as 0 and not be pieced together
  // from neighbouring bytes.
  state.fields.push_back({Crc("endmessage"), tools::kStreamCRC, {0x12, 0x34}});
  state.fields.push_back({Crc("lod_level"), tools::kStreamCRC, {}});
  tools::StreamResource def{Crc("Malformed"), Crc("SmartObjectType"), {}};
  // Three bytes cannot hold the 32-bit hit points, so they read as 0.
  def.fields.push_back({Crc("hitpoints"), tools::kStreamInt, {0, 0, 1}});
  // The empty reference is skipped and the valid one after it still links, which is why the
  // definition ends up with exactly one state.
  def.fields.push_back({Crc("state"), tools::kStreamCRC, {}});
  def.fields.push_back(tools::CRCField(Crc("state"), Crc("m")));
  ASSERT_TRUE(Read({state, def}));
  Definition* d = Def("Malformed");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetHitPoints(), 0u);
  ASSERT_EQ(d->GetNumberOfStates(), 1);
  const State* s = d->GetState(0);
  EXPECT_EQ(s->GetProperties().GetTeam(), 0);
  // The result is the mass of an unknown label, 1000.1, and not the 1.0 of a state that has no
  // density field.
  EXPECT_NEAR(s->GetProperties().GetMass(), 1000.1f, 0.01f);  // "" matches no density
  EXPECT_EQ(s->GetProperties().GetAnimationEndMessage(), 0u);
  EXPECT_EQ(s->GetNumberOfLODs(), 0);

  // A stream cut inside the last definition fails; the definition never links.
  Bytes image = tools::WriteResourceStream(tools::SmartObjectResources(Crates()));
  image.resize(image.size() - 6);
  // Clears what the first half of the test read, so that a Crate found afterwards can only come
  // from the cut stream.
  Handler()->DeleteDefinitions();
  EXPECT_FALSE(Read(image));
  // Whether the definition is registered before the failure is left open. If it is, it must not
  // have any states linked.
  if (Definition* crate = Def("Crate")) {
    EXPECT_EQ(crate->GetNumberOfStates(), 0);
  }
}

// Records what the run-time states ask of the instance.
class Context : public SmartObject::IStateContext {
 public:
  // Both lists grow in call order, so back() is the latest step and the sizes show whether an
  // event caused one.
  void EnteredState(State* state) override { entered.push_back(state); }
  void StateTransition(State::Transition* transition) override { ran.push_back(transition); }
  // The context's own address stands in for an instance: it is not null and easy to recognise, and
  // the test only compares it.
  SmartObject::Instance* GetInstance() override { return reinterpret_cast<SmartObject::Instance*>(this); }
  std::vector<State*> entered;
  std::vector<State::Transition*> ran;
};

// The pointer query: its data is the slot for the answer.
class PointerQuery : public IEvent {
 public:
  uint32_t GetUID() const override { return SmartObject::kGetPointerEventId; }
  // The answer is written through this pointer, so the event must hand out the address of its own
  // slot. The slot starts null, which makes an unanswered query visible.
  const void* GetData() const override { return &slot; }
  SmartObject::Instance* slot = nullptr;
};

// Drives one machine from closed to open to broken and watches, after every event, both the
// machine's state and what the context was told.
TEST_F(SobDefinitions, RunTimeStatesStepOnTheirEvents) {
  ASSERT_TRUE(Read(CrateStream()));
  Definition* crate = Def("Crate");
  ASSERT_NE(crate, nullptr);
  State* closed = crate->GetState(0);
  State* open = crate->GetState(1);
  State* broken = crate->GetState(2);
  ASSERT_EQ(closed->GetLSMState()->GetNumTransitions(), 3);  // two transitions and the query
  EXPECT_STREQ(closed->GetLSMState()->name, "Unknown");

  // The context is declared before the machine that refers to it, so it is destroyed after it.
  Context context;
  DynamicLeanStateMachine machine;
  machine.SetContext(context);
  machine.SetState(closed->GetLSMState());

  SimpleEvent other(Crc("Close"));
  machine.HandleEventOrMessage(other);  // closed does not answer "Close"
  // Still empty although SetState has put the machine into closed: setting the start state
  // directly does not report an entry.
  EXPECT_TRUE(context.entered.empty());
  EXPECT_EQ(machine.GetState(), closed->GetLSMState());

  SimpleEvent openEvent(Crc("Open"));
  machine.HandleEventOrMessage(openEvent);
  EXPECT_EQ(machine.GetState(), open->GetLSMState());
  EXPECT_EQ(context.entered, (std::vector<State*>{open}));
  // The context receives the definition's own transition object, which gives it access to the
  // action text.
  EXPECT_EQ(context.ran, (std::vector<State::Transition*>{closed->GetTransition(0)}));

  PointerQuery query;
  machine.HandleEventOrMessage(query);
  EXPECT_EQ(query.slot, context.GetInstance());
  EXPECT_EQ(machine.GetState(), open->GetLSMState());
  EXPECT_EQ(context.entered.size(), 1u);  // the query stays in the state without entering it

  SimpleEvent breakEvent(Crc("Broken"));
  machine.HandleEventOrMessage(breakEvent);
  EXPECT_EQ(machine.GetState(), broken->GetLSMState());
  EXPECT_EQ(context.entered.back(), broken);
  // The step was taken from open, where tr.break is at index 1; closed holds the same object at
  // its index 1.
  EXPECT_EQ(context.ran.back(), open->GetTransition(1));
}

// The level's minimum-hit tuning object, with one integer property "light".
Bytes TuningLevel(int32_t light) {
  // The property is keyed by the CRC of "light", the same text the Light definition gives as its
  // minimum hit, and that shared key lets the value be found.
  tools::PropertyBlockWriter w;
  w.AddClass({"SOBMinimumHits", "", {{int32_t(Crc("light")), 1, 0}}});
  tools::PropRecordDef r{"tuning", "SOBMinimumHits"};
  r.words = {uint32_t(light)};
  w.AddRecord(r);
  return w.Build();
}

// Adds the property system to the fixture, so that a tuning object can be created before or after
// the definitions are read.
class SobMinimumHits : public SobDefinitions {
 protected:
  void SetUp() override {
    SobDefinitions::SetUp();
    PropertyCreationCallbackObject::InitClass();
  }
  void TearDown() override {
    // Property memory is freed while m_block is still alive, since members are destroyed after
    // TearDown. The script state is global and is reset for the next test.
    FreePropertyMemory();
    BSUtilSetScriptingSystemState(SCRIPT_STATE_NONE);
    SobDefinitions::TearDown();
  }
  // Light names a property and Heavy names none. They are otherwise alike, so Heavy shows that the
  // tuning object leaves other definitions at 0.
  static std::vector<tools::StreamResource> Stream() {
    tools::SmartObjectSetDesc set;
    set.states = {StateDesc("s")};
    set.definitions = {DefDesc("Light", {"s"}, {}, 100, "light"), DefDesc("Heavy", {"s"}, {}, 100)};
    return tools::SmartObjectResources(set);
  }
  // The value does not fit in 16 bits, and 70000 - 65536 = 4464 is what the lookups return.
  ArenaBlock m_block{TuningLevel(70000)};  // kept to 16 bits: 4464
};

TEST_F(SobMinimumHits, ReadBeforeTheTuningObjectExistsResolvesWhenItIsCreated) {
  ASSERT_TRUE(Read(Stream()));
  // Until the tuning object exists the minimum hit reads as 0, and the lookup waits in
  // m_minHitListTemp.
  EXPECT_EQ(Def("Light")->GetMinimumHit(), 0u);
  ASSERT_TRUE(LoadPropertyBPD(m_block.data(), m_block.size(), nullptr, 0, false));
  EXPECT_NE(DefinitionHandler::s_SOBMinimumHits, nullptr);
  // Creating the tuning object filled in the value without the definitions being read again.
  EXPECT_EQ(Def("Light")->GetMinimumHit(), 4464u);
  EXPECT_EQ(Def("Heavy")->GetMinimumHit(), 0u);
}

TEST_F(SobMinimumHits, ReadAfterTheTuningObjectExistsResolvesAtOnce) {
  ASSERT_TRUE(LoadPropertyBPD(m_block.data(), m_block.size(), nullptr, 0, false));
  ASSERT_TRUE(Read(Stream()));
  EXPECT_EQ(Def("Light")->GetMinimumHit(), 4464u);
  // With the object already there, nothing is queued for later.
  EXPECT_TRUE(DefinitionHandler::m_minHitListTemp.empty());
}

TEST_F(SobMinimumHits, PendingLookupsDoNotOutliveTheirDefinitions) {
  ASSERT_TRUE(Read(Stream()));
  // One entry, not two: Heavy names no property and so never waits for one.
  EXPECT_EQ(DefinitionHandler::m_minHitListTemp.size(), 1u);
  Handler()->DeleteDefinitions();
  // A pending lookup refers to a definition that has just been deleted, so it has to go along with
  // it.
  EXPECT_TRUE(DefinitionHandler::m_minHitListTemp.empty());
  // A tuning object of a later level has nothing stale to write into.
  ASSERT_TRUE(LoadPropertyBPD(m_block.data(), m_block.size(), nullptr, 0, false));
}

}  // namespace
