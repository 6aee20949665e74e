// Character hit boxes over written collision data and a test skeleton: shared definitions, the
// difficulty scaling of body parts, and rays answering the joint hit.
#include "physics/characterdefinition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "character/collisiondata.h"
#include "character/skeleton.h"
#include "corelib/crc32.h"
#include "corelib/sysprint_host.h"
#include "gamerecords/gamesettings.h"
#include "namecrc.h"
#include "platform/os/persistent.h"
#include "platform/physkit/hkcollisionfilter.h"
#include "platform/physkit/hkphantom.h"
#include "player/playertuning.h"
#include "system/alloc.h"
#include "testing/low_memory.h"
#include "testworld.h"
#include "writers/charcollision.h"
#include "writers/skeleton.h"

namespace {

using namespace Physics::Character;
using Dornal::Character::CollisionData;
using Dornal::Character::Skeleton;
using tools::CharCollisionBoxDesc;

// Collision data in the arena, where joint-name pointers can be kept.
class ArenaCollisionData {
 public:
  // Copies the written bytes into a block of its own, so the vector may go once this returns. The
  // size is kept beside the block because Load needs it as the bound for its reads.
  explicit ArenaCollisionData(std::vector<uint8_t> bytes) : m_size(int(bytes.size())) {
    m_bytes = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, bytes.size(), ZNK_ALLOC_STD));
    std::memcpy(m_bytes, bytes.data(), bytes.size());
  }
  // The block must outlast whatever was loaded from it. Tests declare the data before the
  // instances built on it, so the instances go first.
  ~ArenaCollisionData() { ZNK_free(m_bytes); }
  // A copy would hold the same pointer and free the block twice.
  ArenaCollisionData(const ArenaCollisionData&) = delete;
  ArenaCollisionData& operator=(const ArenaCollisionData&) = delete;
  // Writable, so that a test can spoil single bytes; such edits belong before Load.
  uint8_t* Bytes() const { return m_bytes; }
  CollisionData* Load() const { return CollisionData::Load(m_bytes, m_size); }

 private:
  uint8_t* m_bytes;
  int m_size;
};

// Places without turning. The fractions and normals expected below are worked out for boxes lying
// along the axes.
CMatrix At(float x, float y, float z) {
  CMatrix m;
  m.GetSlot(0);
  m.SetPos(CVector3(x, y, z));
  return m;
}

// The fourth component of the kit's vector carries no extent and is dropped.
CVector3 HalfExtents(const hkBoxShape* box) {
  const hkVector4& h = box->getHalfExtents();
  return CVector3(h(0), h(1), h(2));
}

void ExpectNear(const CVector3& actual, const CVector3& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-5f);
  EXPECT_NEAR(actual.y, expected.y, 1e-5f);
  EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

// Sets the two ends and leaves the other inputs at their defaults. Hit fractions are measured from
// the first end to the second, so a ray 10 long that meets a face after 4.9 answers 0.49.
hkWorldRayCastInput Ray(const CVector3& from, const CVector3& to) {
  hkWorldRayCastInput ray;
  ray.m_from = hkVector4(from.x, from.y, from.z, 0.0f);
  ray.m_to = hkVector4(to.x, to.y, to.z, 0.0f);
  return ray;
}

// Instances are locals of the test bodies, so they are gone before TearDown shuts the definitions
// down and before the world and skeleton members are destroyed.
class CharacterHitBoxes : public testing::Test {
 protected:
  void SetUp() override {
    // The game settings (difficulty, multiplayer) live in the persistent block.
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    // Starts the definition table empty, which lets a test expect its first data in slot 0.
    CollisionDefinition::InitClass();
    // Definitions are scaled by these settings when they are built, so they are fixed here before
    // a test makes an instance.
    g_GameSettings.SetMultiplayer(false);
    g_GameSettings.SetDifficulty(2);
    // The tuning is a global that the scaling test overwrites; TearDown puts this copy back.
    m_savedTuning = g_playerTuning;
    Dornal::Character::SkeletonData::Reset();
    Pose(m_skeleton, Body3());
  }
  void TearDown() override {
    Dornal::Character::SkeletonData::Reset();
    CollisionDefinition::ShutdownClass();
    g_playerTuning = m_savedTuning;
    g_GameSettings.SetDifficulty(1);
  }

  struct PosedJoint {
    const char* name;
    CMatrix matrix;
  };
  // The head, the left elbow and the left knee.
  static std::vector<PosedJoint> Body3() {
    // The order matters: it gives the joints the indices 0, 1 and 2 that m_head, m_elbow and
    // m_knee name, and Body lists its boxes in the same order.
    return {
        {"JO_head", At(0.0f, 0.0f, 1.7f)}, {"JO_elbow_L", At(0.5f, 0.0f, 1.3f)}, {"JO_knee_L", At(0.2f, 0.0f, 0.5f)}};
  }
  // Binds the skeleton to a written skeleton of these joints and poses each at its matrix.
  static void Pose(Skeleton& skeleton, const std::vector<PosedJoint>& joints) {
    std::vector<tools::SkeletonJointDesc> descs;
    // Each joint is a root at the origin; its place comes from the matrix written in the loop
    // below.
    for (const PosedJoint& joint : joints) descs.push_back({joint.name, At(0, 0, 0), -1});
    std::span<u8> block = tools::LowCopy(tools::WriteSkeleton(descs));
    skeleton.Bind(Skeleton::Load(block.data(), int(block.size())));
    // Guards the writes that follow. A failure here returns from this helper only, and the calling
    // test goes on.
    ASSERT_EQ(skeleton.GetNumJoints(), int(joints.size()));
    for (size_t joint = 0; joint < joints.size(); ++joint) *skeleton.GetMatrix(int(joint)) = joints[joint].matrix;
  }

  // Sizes are whole widths, twice the half extents. The three shapes differ on purpose for the
  // scaling: a cube, a box long in z, and one with x = y > z.
  static std::vector<CharCollisionBoxDesc> Body() {
    return {{.size = {0.2f, 0.2f, 0.2f}, .joint = "JO_head"},
            {.size = {0.2f, 0.2f, 0.6f}, .joint = "JO_elbow_L"},
            {.size = {0.4f, 0.4f, 0.2f}, .joint = "JO_knee_L"}};
  }

  // Every call makes a new block, so two results differ in address even when their boxes are
  // equal.
  std::unique_ptr<ArenaCollisionData> Data(const std::vector<CharCollisionBoxDesc>& boxes) {
    return std::make_unique<ArenaCollisionData>(tools::WriteCharCollision(boxes));
  }

  // Filled by position, so the order has to follow the struct's members. The owner is null; a test
  // that needs one sets it afterwards.
  CollisionInstanceCinfo Cinfo(CollisionData* data) {
    return {nullptr, m_world.World(), &m_skeleton, data, CLSN_ID_ALL};
  }

  PhysicsTestWorld m_world;
  Skeleton m_skeleton;
  PlayerTuning m_savedTuning;
  const int m_head = 0, m_elbow = 1, m_knee = 2;
};

TEST_F(CharacterHitBoxes, OneDefinitionPerCollisionData) {
  auto body = Data(Body());
  auto other = Data(Body());
  // Loaded once and handed to both instances, since the sharing goes by this pointer.
  CollisionData* bodyData = body->Load();
  CollisionInstance first(Cinfo(bodyData));
  CollisionInstance second(Cinfo(bodyData));
  ASSERT_NE(first.GetDefinition(), nullptr);
  EXPECT_EQ(first.GetDefinition(), second.GetDefinition());
  EXPECT_EQ(CollisionDefinition::GetSlot(0), first.GetDefinition());

  // Equal boxes in another block get a definition of their own, so contents are not what is
  // compared.
  CollisionInstance third(Cinfo(other->Load()));
  EXPECT_EQ(CollisionDefinition::GetSlot(1), third.GetDefinition());
  EXPECT_NE(third.GetDefinition(), first.GetDefinition());
}

TEST_F(CharacterHitBoxes, PartsKeepTheDataAndTheirJoints) {
  auto body = Data(Body());
  CollisionInstance character(Cinfo(body->Load()));
  const CollisionDefinition& definition = *character.GetDefinition();
  ASSERT_EQ(definition.GetNumParts(), 3);
  EXPECT_EQ(definition.GetPart(1).m_joint, m_elbow);
  EXPECT_EQ(definition.GetPart(1).m_nameCrc, Crc("JO_elbow_L"));
  // Half of the written 0.2 x 0.2 x 0.6.
  ExpectNear(definition.GetPart(1).m_halfExtents, CVector3(0.1f, 0.1f, 0.3f));
}

// One setting of the game and the half extents expected of the part's box shape. In the scale, the
// first number acts on the head, the third on the arm and the fourth on the leg.
struct ScaleCase {
  const char* what;
  bool multiplayer;
  int difficulty;
  PlayerTuning::HitBoxScale scale;
  int part;
  CVector3 halfExtents;
};

TEST_F(CharacterHitBoxes, DifficultyScalesBodyParts) {
  const ScaleCase cases[] = {
      {"head scaled whole", false, 2, {2.0f, 1.0f, 1.0f, 1.0f}, 0, {0.2f, 0.2f, 0.2f}},
      {"multiplayer head keeps its size", true, 2, {2.0f, 1.0f, 1.0f, 1.0f}, 0, {0.1f, 0.1f, 0.1f}},
      {"difficulty outside 0-3 scales nothing", false, 7, {2.0f, 1.0f, 1.0f, 1.0f}, 0, {0.1f, 0.1f, 0.1f}},
      {"arm across the bone", false, 2, {1.0f, 1.0f, 1.5f, 1.0f}, 1, {0.15f, 0.15f, 0.3f}},
      {"leg with x = y > z scales x and z", false, 2, {1.0f, 1.0f, 1.0f, 2.0f}, 2, {0.4f, 0.2f, 0.2f}},
  };
  for (const ScaleCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The scale goes in when a definition is built, so none may be left from the case before,
    // whose freed block could come back at the same address.
    CollisionDefinition::ShutdownClass();
    g_GameSettings.SetMultiplayer(c.multiplayer);
    g_GameSettings.SetDifficulty(c.difficulty);
    // Clears what earlier cases wrote, so that only the entries set below carry this case's scale.
    for (auto& scale : g_playerTuning.m_hitBoxScale) scale = {};
    // Difficulty 7 has no entry, and writing one would run past the array.
    if (c.difficulty >= 0 && c.difficulty < PlayerTuning::kNumDifficulties)
      g_playerTuning.m_hitBoxScale[c.difficulty] = c.scale;
    // With difficulty 7 a fallback to entry 1 would double the head to 0.2, where 0.1 is expected.
    g_playerTuning.m_hitBoxScale[1] = c.scale;  // what an out-of-range difficulty must not fall back to
    auto body = Data(Body());
    CollisionInstance character(Cinfo(body->Load()));
    ASSERT_NE(character.GetDefinition()->GetPartBox(c.part), nullptr);
    // The arm's half extents 0.1, 0.1, 0.3 at 1.5 become 0.15, 0.15, 0.3, its length kept. The
    // leg's 0.2, 0.2, 0.1 at 2 become 0.4, 0.2, 0.2, with y kept.
    ExpectNear(HalfExtents(character.GetDefinition()->GetPartBox(c.part)), c.halfExtents);
    // The scale reaches the box shape only; the part still reports half of the size in the data.
    ExpectNear(character.GetDefinition()->GetPart(c.part).m_halfExtents,
               CVector3(Body()[size_t(c.part)].size[0] * 0.5f, Body()[size_t(c.part)].size[1] * 0.5f,
                        Body()[size_t(c.part)].size[2] * 0.5f));
  }
  g_GameSettings.SetMultiplayer(false);
}

TEST_F(CharacterHitBoxes, RaysAnswerTheJointHit) {
  auto body = Data(Body());
  CollisionInstance character(Cinfo(body->Load()));
  // Joint matrices are relative to the character, so the head stands at (10, 0, 1.7) in the world
  // and the knee at (10.2, 0, 0.5).
  const CMatrix world = At(10.0f, 0.0f, 0.0f);
  EXPECT_EQ(character.Pose(0, m_skeleton, world), 1);

  CollisionRayCastOutput output;
  // A marker that the miss below must leave untouched.
  output.m_jointCrc = 0x1234;
  // Passes at z = 3, well above the head's top at 1.8.
  EXPECT_FALSE(character.CastRay(Ray({0, -5, 3.0f}, {20, 5, 3.0f}), output));
  EXPECT_EQ(output.m_jointCrc, 0x1234u);

  EXPECT_TRUE(character.CastRay(Ray({10.0f, -5, 1.7f}, {10.0f, 5, 1.7f}), output));
  EXPECT_EQ(output.m_jointCrc, Crc("JO_head"));
  // The ray starts at y = -5 and meets the head's near face at y = -0.1: 4.9 of its length of 10,
  // or 0.49.
  EXPECT_NEAR(output.m_hitFraction, (5.0f - 0.1f) / 10.0f, 1e-3f);

  output = {};
  EXPECT_TRUE(character.CastRay(Ray({10.2f, -5, 0.5f}, {10.2f, 5, 0.5f}), output));
  EXPECT_EQ(output.m_jointCrc, Crc("JO_knee_L"));

  // The elbow drops to where the ray above the knee passes.
  output = {};
  // The elbow's box reaches 0.3 below its joint at 1.3, down to z = 1.0, so a ray at 0.9 passes
  // under it.
  EXPECT_FALSE(character.CastRay(Ray({10.5f, -5, 0.9f}, {10.5f, 5, 0.9f}), output));
  *m_skeleton.GetMatrix(m_elbow) = At(0.5f, 0.0f, 0.9f);
  // Posing again carries the joint's new matrix to its box, which now spans z from 0.6 to 1.2.
  character.Pose(0, m_skeleton, world);
  EXPECT_TRUE(character.CastRay(Ray({10.5f, -5, 0.9f}, {10.5f, 5, 0.9f}), output));
  EXPECT_EQ(output.m_jointCrc, Crc("JO_elbow_L"));
}

// What a soldier's hit location reads of CastRay: a fresh output keeps the fraction 1.0 on a
// miss; a hit gives the fraction, the face's normal towards the ray's start and the bone.
TEST_F(CharacterHitBoxes, ARayThroughAPosedHitBoxNamesItsBone) {
  auto body = Data(Body());
  CollisionInstance character(Cinfo(body->Load()));
  // Puts the head at (0, 3, 1.7), its faces 0.1 away on each axis.
  character.Pose(2, m_skeleton, At(0.0f, 3.0f, 0.0f));
  struct Case {
    CVector3 from, to;
    bool hit;
    float fraction;
    CVector3 normal;
    const char* bone;
  };
  // The first ray runs from y = -2 to the face at 2.9, 4.9 of 10. The second falls from z = 4 to
  // the head's top at 1.8, 2.2 of 4, or 0.55.
  const Case cases[] = {
      {{0, -2, 1.7f}, {0, 8, 1.7f}, true, (5.0f - 0.1f) / 10.0f, {0, -1, 0}, "JO_head"},
      {{0, 3, 4.0f}, {0, 3, 0.0f}, true, (4.0f - 1.8f) / 4.0f, {0, 0, 1}, "JO_head"},
      {{0.2f, 3, -1.0f}, {0.2f, 3, 0.45f}, true, 1.3f / 1.45f, {0, 0, -1}, "JO_knee_L"},
      {{3, -2, 1.7f}, {3, 8, 1.7f}, false, 1.0f, {0, 0, 0}, nullptr},
  };
  for (const Case& c : cases) {
    // Made anew for each ray, since the miss is expected to show the default fraction of 1.0.
    CollisionRayCastOutput output;
    EXPECT_EQ(character.CastRay(Ray(c.from, c.to), output), c.hit) << c.fraction;
    // The kit rounds box edges a little: fractions and normals are near the flat box's.
    EXPECT_NEAR(output.m_hitFraction, c.fraction, 0.005f);
    // A miss has no normal to compare, and its bone is null, which must not reach Crc.
    if (!c.hit) continue;
    const CVector3 normal(output.m_normal(0), output.m_normal(1), output.m_normal(2));
    // The dot product of two unit vectors; above 0.99 they lie within about 8 degrees of each
    // other.
    EXPECT_GT(normal.x * c.normal.x + normal.y * c.normal.y + normal.z * c.normal.z, 0.99f) << c.fraction;
    EXPECT_EQ(output.m_jointCrc, Crc(c.bone));
  }

  // Turned a quarter about z, the character's face meets a ray along x; the normal is the
  // world's, facing the ray's start.
  CMatrix turned;
  turned.BuildRot(CVector3(0, 0, 1), float(M_PI / 2));
  turned.SetPos(CVector3(0, 3, 0));
  character.Pose(2, m_skeleton, turned);
  CollisionRayCastOutput output;
  ASSERT_TRUE(character.CastRay(Ray({-5, 3, 1.7f}, {5, 3, 1.7f}), output));
  EXPECT_EQ(output.m_jointCrc, Crc("JO_head"));
  EXPECT_NEAR(output.m_hitFraction, (5.0f - 0.1f) / 10.0f, 0.005f);
  // The face met is one of the y faces in the character's own frame. A normal left in that frame
  // would have x near 0, not -1.
  EXPECT_LT(output.m_normal(0), -0.99f);
}

TEST_F(CharacterHitBoxes, PhantomStandsForTheOwner) {
  auto body = Data(Body());
  SceneNode* owner = reinterpret_cast<SceneNode*>(&m_skeleton);  // only the pointer is kept
  CollisionInstanceCinfo cinfo = Cinfo(body->Load());
  cinfo.m_pOwner = owner;
  cinfo.m_collisionId = CLSN_ID_PLAYER_ONLY;
  hkSimpleShapePhantom* phantom = nullptr;
  {
    // The inner scope ends the instance while the test still holds its phantom.
    CollisionInstance character(cinfo);
    phantom = character.GetPhantom();
    EXPECT_EQ(phantom->getWorld(), m_world.World());
    EXPECT_EQ(phantom->getProperty(Physics::kOwnerProperty).getPtr(), owner);
    EXPECT_EQ(phantom->getCollidable()->getCollisionFilterInfo(), uint32_t(CLSN_ID_PLAYER_ONLY));
    // Changes the filter on the phantom already in the world, so the pointer taken above stays
    // good.
    character.SetCollisionId(CLSN_ID_NONE);
    EXPECT_EQ(phantom->getCollidable()->getCollisionFilterInfo(), uint32_t(CLSN_ID_NONE));
    character.SetPosition(CVector3(1, 2, 3));
    CVector3 centre;
    character.GetPhantomCenter(centre);
    ExpectNear(centre, CVector3(1, 2, 3));
    phantom->addReference();  // kept past the instance, to see it leave the world
  }
  EXPECT_EQ(phantom->getWorld(), nullptr);
  // Gives back the reference taken in the scope, the one that kept the phantom readable after its
  // instance had gone.
  phantom->removeReference();
}

// With every slot taken a character cannot be hit, and says so; posing and casting are safe.
TEST_F(CharacterHitBoxes, TwentyFirstDataLeavesTheCharacterUnhittable) {
  // Declared before the instances, so that it is destroyed after them and no instance outlives its
  // data.
  std::vector<std::unique_ptr<ArenaCollisionData>> datas;
  std::vector<std::unique_ptr<CollisionInstance>> characters;
  for (int i = 0; i < CollisionDefinition::kMaxDefinitions; ++i) {
    datas.push_back(Data(Body()));
    characters.push_back(std::make_unique<CollisionInstance>(Cinfo(datas.back()->Load())));
    ASSERT_NE(characters.back()->GetDefinition(), nullptr);
  }
  auto last = Data(Body());
  // The message comes out while the instance is constructed, so verbose printing and the capture
  // are both on before that and off right after.
  SysPrintMsgSetVerbose(true);
  testing::internal::CaptureStderr();
  CollisionInstance unhittable(Cinfo(last->Load()));
  const std::string printed = testing::internal::GetCapturedStderr();
  SysPrintMsgSetVerbose(false);
  EXPECT_NE(printed.find("all character collision definitions are in use"), std::string::npos) << printed;
  EXPECT_EQ(unhittable.GetDefinition(), nullptr);
  // Without a definition Pose answers 1, just as it does for a character with boxes.
  EXPECT_EQ(unhittable.Pose(0, m_skeleton, At(0, 0, 0)), 1);
  CollisionRayCastOutput output;
  // Would go through the head at z = 1.7 if the character had any boxes.
  EXPECT_FALSE(unhittable.CastRay(Ray({0, -5, 1.7f}, {0, 5, 1.7f}), output));
}

// Boxes without a joint to ride on keep their part but are never posed or hit: a joint the
// skeleton lacks, a name offset outside the data, a joint the posing skeleton lacks.
TEST_F(CharacterHitBoxes, JointlessBoxesAreNeverHit) {
  std::vector<PosedJoint> withHand = Body3();
  withHand.push_back({"JO_hand_L", At(0.0f, 0.0f, 3.0f)});
  // Binds the skeleton anew, replacing the three joints from SetUp; the hand becomes joint 3.
  Pose(m_skeleton, withHand);
  Skeleton posing;  // the same body without the hand
  std::vector<PosedJoint> unnamed = Body3();
  // With no matching names left, a box can find its joint here only by the index its definition
  // stored.
  for (PosedJoint& joint : unnamed) joint.name = "JO";
  Pose(posing, unnamed);
  std::vector<CharCollisionBoxDesc> boxes = Body();
  // Five units wide, so that if it were wrongly posed at the origin or on a joint, the ray at z =
  // 2.2 would meet it.
  boxes.push_back({.size = {5.0f, 5.0f, 5.0f}, .joint = "JO_tail"});
  boxes.push_back({.size = {5.0f, 5.0f, 5.0f}, .joint = "JO_head"});
  boxes.push_back({.size = {0.4f, 0.4f, 0.4f}, .joint = "JO_hand_L"});
  auto data = Data(boxes);
  // A header of 4 bytes, four boxes of 76 and 68 bytes into the fifth: 376, where box 4 keeps its
  // name offset.
  constexpr size_t kNameSlot = 4 + 4 * 76 + 68;
  const uint32_t outside = 0x10000;
  // Written high byte first, the order of the data, and before Load reads it.
  data->Bytes()[kNameSlot] = uint8_t(outside >> 24);
  data->Bytes()[kNameSlot + 1] = uint8_t(outside >> 16);
  data->Bytes()[kNameSlot + 2] = uint8_t(outside >> 8);
  data->Bytes()[kNameSlot + 3] = uint8_t(outside);
  CollisionData* loaded = data->Load();
  // The bad offset costs box 4 its name, not its place in the count.
  ASSERT_EQ(loaded->GetBoxCount(), 6);
  EXPECT_EQ(loaded->GetBox(4).m_jointName.get(), nullptr);

  CollisionInstance character(Cinfo(loaded));
  const CollisionDefinition& definition = *character.GetDefinition();
  ASSERT_EQ(definition.GetNumParts(), 6);
  EXPECT_EQ(definition.GetPart(3).m_joint, -1);
  // The CRC comes from the name in the data, so it is kept even though no joint was found.
  EXPECT_EQ(definition.GetPart(3).m_nameCrc, Crc("JO_tail"));
  EXPECT_EQ(definition.GetPartBox(3), nullptr);
  EXPECT_EQ(definition.GetPartBox(4), nullptr);
  ASSERT_NE(definition.GetPartBox(2), nullptr);
  // The hand has a box because the skeleton the definition was built with has that joint; only the
  // posing one lacks it.
  ASSERT_NE(definition.GetPartBox(5), nullptr);

  character.Pose(0, posing, At(0, 0, 0));
  CollisionRayCastOutput output;
  // Clears the head's top at 1.8 but lies within 2.5 of the origin, so only a wrongly posed large
  // box could answer.
  EXPECT_FALSE(character.CastRay(Ray({0.0f, -5, 2.2f}, {0.0f, 5, 2.2f}), output));
  EXPECT_FALSE(character.CastRay(Ray({0.0f, -5, 3.0f}, {0.0f, 5, 3.0f}), output)) << "the hand is not posed";
  EXPECT_TRUE(character.CastRay(Ray({0.2f, -5, 0.5f}, {0.2f, 5, 0.5f}), output));
  // The name answered is the definition's own, as the posing skeleton calls all its joints "JO".
  EXPECT_EQ(output.m_jointCrc, Crc("JO_knee_L"));
}

TEST(CharacterCollisionData, ReadsOnlyWithinItsSize) {
  std::vector<uint8_t> bytes = tools::WriteCharCollision({{.size = {1, 1, 1}, .joint = "JO_head"}});
  // Byte 2 belongs to the box count in the header.
  bytes[2] = 9;  // more boxes than the data holds
  ArenaCollisionData data(bytes);
  CollisionData* loaded = data.Load();
  ASSERT_NE(loaded, nullptr);
  // The count is held to the boxes that fit in the size given, here one.
  EXPECT_EQ(loaded->GetBoxCount(), 1);
  ASSERT_NE(loaded->GetBox(0).m_jointName.get(), nullptr);
  EXPECT_STREQ(loaded->GetBox(0).m_jointName.get(), "JO_head");

  // A name whose NUL lies past the end is refused.
  std::vector<uint8_t> cut = tools::WriteCharCollision({{.size = {1, 1, 1}, .joint = "JO_head"}});
  // Keeps the header, the one box and three bytes of its name, "JO_", so no NUL is left inside the
  // data.
  cut.resize(4 + 76 + 3);
  ArenaCollisionData cutData(cut);
  EXPECT_EQ(cutData.Load()->GetBox(0).m_jointName.get(), nullptr);

  // One byte short of the 4-byte header, so there is no count to read and Load answers null.
  uint8_t header[3] = {0, 0, 1};
  EXPECT_EQ(CollisionData::Load(header, 3), nullptr);
}

}  // namespace
