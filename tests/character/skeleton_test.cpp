// Skeletons from written blocks: loading in place, still poses, stored poses, partitions, attach
// points, the bounding volume, the skinning buffer, joint lists and the refusal of bad blocks.
#include "character/skeleton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "blockwords.h"
#include "character/charmath.h"
#include "character/jointlist_local.h"
#include "character/posebuffer.h"
#include "character/rawchannels.h"
#include "corelib/byteorder.h"
#include "corelib/crc32.h"
#include "gfxlib/dynamicloader.h"
#include "skeletonblock.h"
#include "writers/inplaceblock.h"

using Dornal::Character::F3Channel;
using Dornal::Character::JointList;
using Dornal::Character::PoseBuffer;
using Dornal::Character::Skeleton;
using Dornal::Character::SkeletonData;
using testskeleton::Chain;

namespace {

// Where joint j's record lies.
uint32_t JointAt(const std::vector<uint8_t>& bytes, int joint) { return WordAt(bytes, 12 + 4 * size_t(joint)); }

// The translation is in row 3 of the matrix. A null matrix ends only this helper, because a fatal
// assertion returns from the function it is in and the calling test runs on.
void ExpectPosition(const CMatrix* m, float x, float y, float z) {
  ASSERT_NE(m, nullptr);
  EXPECT_NEAR(m->m[3][0], x, 1e-5f);
  EXPECT_NEAR(m->m[3][1], y, 1e-5f);
  EXPECT_NEAR(m->m[3][2], z, 1e-5f);
}

void ExpectIdentity(const CMatrix& m) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(m.m[i][j], i == j ? 1.0f : 0.0f, 1e-5f) << i << "," << j;
}

class Skeletons : public testing::Test {
 protected:
  // Skeleton keeps static state, such as the current partition and the registered skinning buffer.
  // Shutting down on both sides of a test keeps one test's state from reaching the next.
  void SetUp() override { Skeleton::Shutdown(); }
  void TearDown() override { Skeleton::Shutdown(); }
};

// One joint with a four-character name: the record right after the 16-byte header, the name's
// characters after the record, then the still rotation and the still translation.
TEST_F(Skeletons, AOneJointBlockIsRestoredInPlace) {
  const std::vector<uint8_t> bytes = tools::WriteSkeleton({{"root", testskeleton::Identity(), -1}});
  EXPECT_EQ(WordAt(bytes, 12), 16u);
  // A joint record takes 88 bytes, so the name lies at 16 + 88 = 104. Its four characters and
  // terminator end at 109, and the next channel starts at 112.
  EXPECT_EQ(WordAt(bytes, 16 + 64), 104u);
  EXPECT_EQ(WordAt(bytes, 16 + 80), 112u);
  // A channel begins with the hash of its class name, which tells the loader what to restore.
  EXPECT_EQ(WordAt(bytes, 112), uint32_t(HashClassName("Dornal::Character::F4Channel")));
  EXPECT_EQ(WordAt(bytes, 16 + 84), 128u);  // after the 16-byte one-key rotation channel

  std::span<u8> block = testskeleton::Place(bytes);
  SkeletonData* data = testskeleton::Load(block);
  // Loading makes no copy: the skeleton data is the block itself, so the block has to outlive it.
  ASSERT_EQ(static_cast<void*>(data), block.data());
  EXPECT_EQ(data->GetJointCount(), 1u);
  EXPECT_STREQ(data->GetJoint(0).m_name.chars.get(), "root");
  EXPECT_EQ(data->GetJointCRC(0), Crc("root"));
  EXPECT_EQ(data->GetParent(0), -1);
  EXPECT_NE(static_cast<Serializable*>(data->GetJoint(0).m_rotation.get())->As<Dornal::Character::F4Channel>(),
            nullptr);
  EXPECT_EQ(SkeletonData::Sizing(2), 104u);
}

// The same joint with its still channels compressed: a constant rotation and a constant
// translation, 140 bytes in all.
TEST_F(Skeletons, AOneJointBlockWithConstantChannelsTakes140Bytes) {
  tools::SkeletonJointDesc joint{"root", testskeleton::Identity(), -1};
  joint.stillRotation = {0.0f, 0.6f, 0.0f, 0.8f};
  joint.stillTranslation = CVector3(1.0f, 2.0f, 3.0f);
  const std::vector<uint8_t> bytes = tools::WriteSkeleton({joint}, tools::ChannelForm::kCompressed);
  // The rotation at 112 takes 12 bytes and the translation at 124 takes 16, which ends the block
  // at 140.
  ASSERT_EQ(bytes.size(), 140u);
  EXPECT_EQ(WordAt(bytes, 12), 16u);
  EXPECT_EQ(WordAt(bytes, 16 + 64), 104u);
  EXPECT_EQ(WordAt(bytes, 16 + 80), 112u);
  EXPECT_EQ(WordAt(bytes, 16 + 84), 124u);
  EXPECT_EQ(WordAt(bytes, 112), uint32_t(HashClassName("Dornal::Character::F4Constant")));
  EXPECT_EQ(WordAt(bytes, 124), uint32_t(HashClassName("Dornal::Character::F3Constant")));

  SkeletonData* data = testskeleton::Load(testskeleton::Place(bytes));
  ASSERT_NE(data, nullptr);
  float pose[PoseBuffer::kFloats] = {};
  data->GetStillPose(pose, nullptr);
  // A joint has twelve floats in a pose: scale in 0 to 3, the rotation quaternion in 4 to 7 and
  // translation in 8 to 11. The fourth float of scale and of translation is 1.
  const float expected[] = {1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.6f, 0.0f, 0.8f, 1.0f, 2.0f, 3.0f, 1.0f};
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(pose[i], expected[i], 1e-4f) << i;
}

TEST_F(Skeletons, TheSameBlockIsRestoredOnce) {
  std::span<u8> block = testskeleton::Place(tools::WriteSkeleton(Chain(3)));
  SkeletonData* first = testskeleton::Load(block);
  ASSERT_NE(first, nullptr);
  // Restoring changes the block in place, so the copy to compare with is taken after the first
  // load and not before it.
  const std::vector<uint8_t> restored(block.begin(), block.end());
  EXPECT_EQ(testskeleton::Load(block), first);
  EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.end()), restored);  // not walked again
}

// A chain whose joints share their still rotation (and the axes of their still translations):
// the channel is written and restored once, and each joint stands one unit above its parent.
TEST_F(Skeletons, AChainSharingAChannelStandsAtItsStillPose) {
  const std::vector<uint8_t> bytes = tools::WriteSkeleton(Chain(4));
  // Both records hold the same offset in the file, and after loading both joints point to the same
  // channel object.
  EXPECT_EQ(WordAt(bytes, JointAt(bytes, 2) + 80), WordAt(bytes, JointAt(bytes, 3) + 80));
  SkeletonData* data = testskeleton::Load(testskeleton::Place(bytes));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->GetJoint(2).m_rotation.get(), data->GetJoint(3).m_rotation.get());
  const auto* second = static_cast<Serializable*>(data->GetJoint(2).m_translation.get())->As<F3Channel>();
  const auto* third = static_cast<Serializable*>(data->GetJoint(3).m_translation.get())->As<F3Channel>();
  ASSERT_TRUE(second && third);
  // Vector channels never compare equal, so each joint keeps its own and sharing happens one level
  // down, at the scalar axes.
  EXPECT_NE(second, third);
  for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(second->Axis(axis), third->Axis(axis));

  Skeleton skeleton;
  skeleton.Bind(data);
  ASSERT_EQ(skeleton.GetNumJoints(), 4);
  // Binding alone leaves the matrices at the still pose. Joint j has j links of one unit above the
  // root, so it stands at z = j.
  for (int joint = 0; joint < 4; ++joint) ExpectPosition(skeleton.GetMatrix(joint), 0.0f, 0.0f, float(joint));

  // A quarter turn about z at joint 1 swings the rest of the chain: its z stays along z.
  std::vector<tools::SkeletonJointDesc> bent = Chain(3);
  bent[1].stillRotation = {0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f)};
  bent[2].stillTranslation = CVector3(1.0f, 0.0f, 0.0f);
  skeleton.Bind(testskeleton::Load(bent));
  // Joint 2 lies at (1, 0, 0) in the frame of joint 1. The quarter turn takes that to (0, 1, 0),
  // and joint 1 itself stands at z = 1, which gives (0, 1, 1).
  ExpectPosition(skeleton.GetMatrix(2), 0.0f, 1.0f, 1.0f);
}

TEST_F(Skeletons, JointsAreFoundByName) {
  std::vector<tools::SkeletonJointDesc> joints = Chain(3);
  joints[2].name = "j1";  // a name present twice yields the lower index
  Skeleton skeleton;
  // Queries on a skeleton without data must still answer: no joint is found and none is excluded.
  EXPECT_EQ(skeleton.FindJoint("j0"), -1);  // unbound
  EXPECT_FALSE(skeleton.IsJointBvExcluded(0));
  skeleton.Bind(testskeleton::Load(joints));
  EXPECT_EQ(skeleton.FindJoint("j0"), 0);
  EXPECT_EQ(skeleton.FindJoint("j1"), 1);
  EXPECT_EQ(skeleton.FindJoint(Crc("j1")), 1);
  // Names are matched by case, so J0 is not j0.
  EXPECT_EQ(skeleton.FindJoint("J0"), -1);
  EXPECT_EQ(skeleton.FindJoint(""), -1);
  EXPECT_EQ(skeleton.FindJoint(static_cast<const char*>(nullptr)), -1);
  // Three joints make 2 the last valid index. Indices on either side of the range yield null
  // rather than a matrix.
  EXPECT_EQ(skeleton.GetMatrix(3), nullptr);
  EXPECT_EQ(skeleton.GetMatrix(-1), nullptr);
}

TEST_F(Skeletons, AttachPointsFallBackToTheHandJointsAndTheRoot) {
  struct Case {
    std::vector<const char*> names;
    const char* attach;
    int expected;
  };
  // A joint with the wanted name wins, as in the first row, where JO_object_R comes earlier but
  // rt_hand is taken. Otherwise a hand falls back to the object joint of its own side, then to
  // character_root. With neither, or for a name that isn't a hand, the result is null, written
  // here as -1.
  const Case cases[] = {
      {{"character_root", "JO_object_R", "rt_hand"}, "rt_hand", 2},
      {{"character_root", "JO_object_R"}, "rt_hand", 1},
      {{"character_root", "JO_object_L"}, "lt_hand", 1},
      {{"character_root", "JO_object_L"}, "rt_hand", 0},
      {{"root", "JO_object_L"}, "rt_hand", -1},
      {{"root", "JO_object_R"}, "JO_gun", -1},
  };
  for (const Case& c : cases) {
    std::vector<tools::SkeletonJointDesc> joints = Chain(int(c.names.size()));
    for (size_t i = 0; i < joints.size(); ++i) joints[i].name = c.names[i];
    Skeleton skeleton;
    skeleton.Bind(testskeleton::Load(joints));
    CMatrix* found = skeleton.FindAttachPoint(c.attach);
    // Matrices are compared by address, so the attach point must be the skeleton's own matrix and
    // not a copy with equal values.
    EXPECT_EQ(found, c.expected < 0 ? nullptr : skeleton.GetMatrix(c.expected)) << c.attach << " " << c.names[1];
  }
}

TEST_F(Skeletons, TheBoundingVolumeLeavesHeldThingsOut) {
  Skeleton one;
  one.Bind(testskeleton::Load(Chain(1)));
  // GetMatrix gives access to the skeleton's own matrix, so moving it moves the joint. The box
  // follows the current matrices and reaches 0.1 beyond a joint on each side, for example 0.9 to
  // 1.1 around x = 1.
  one.GetMatrix(0)->SetPos(CVector3(1.0f, 2.0f, 3.0f));
  COORD3 min, max;
  one.GetBoundingVolume(min, max);
  EXPECT_NEAR(min.x, 0.9f, 1e-6f);
  EXPECT_NEAR(min.y, 1.9f, 1e-6f);
  EXPECT_NEAR(min.z, 2.9f, 1e-6f);
  EXPECT_NEAR(max.x, 1.1f, 1e-6f);
  EXPECT_NEAR(max.y, 2.1f, 1e-6f);
  EXPECT_NEAR(max.z, 3.1f, 1e-6f);

  std::vector<tools::SkeletonJointDesc> joints = Chain(4);
  joints[3].name = "JO_gun";  // four units up, but held
  Skeleton body;
  body.Bind(testskeleton::Load(joints));
  EXPECT_TRUE(body.IsJointBvExcluded(3));
  // Joints 0 to 2 stand at z = 0, 1 and 2, which gives -0.1 to 2.1. With joint 3 counted the top
  // would be 3.1.
  body.GetBoundingVolume(min, max);
  EXPECT_NEAR(min.z, -0.1f, 1e-6f);
  EXPECT_NEAR(max.z, 2.1f, 1e-6f);
}

// Joint 0's rotation and translation never reach its matrix; its scale does, times the
// skeleton's own scale.
TEST_F(Skeletons, TheRootTakesOnlyItsScale) {
  Skeleton skeleton;
  skeleton.Bind(testskeleton::Load(Chain(2)));
  skeleton.SetScale(1.5f);
  PoseBuffer pose;
  skeleton.GetStillPose(pose.Data(), nullptr);
  float* root = pose.Data();
  root[0] = root[1] = root[2] = 2.0f;
  root[4] = 1.0f, root[7] = 0.0f;             // a half turn about x
  root[8] = 5.0f, root[9] = root[10] = 5.0f;  // and a move
  skeleton.StorePose(pose.Data(), nullptr);
  // StorePose multiplies the root's scale in the buffer it is given: 2 * 1.5 = 3. A caller that
  // needs the pose unchanged must keep a copy.
  EXPECT_FLOAT_EQ(root[0], 3.0f);  // scaled in the caller's buffer
  const CMatrix* m = skeleton.GetMatrix(0);
  CMatrix expected;
  // GetSlot(0) fills the matrix with the identity, as testskeleton::Identity relies on. Only the
  // diagonal is then changed, so a rotation or move that got through would show.
  expected.GetSlot(0);
  expected.m[0][0] = expected.m[1][1] = expected.m[2][2] = 3.0f;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(m->m[i][j], expected.m[i][j]);
  ExpectPosition(skeleton.GetMatrix(1), 0.0f, 0.0f, 3.0f);  // the child rides on the scaled root
}

// With an active partition only its joints are kept up to date; asking for another joint's
// matrix adds it, so the next stored pose updates it too.
TEST_F(Skeletons, AskingForAJointOutsideThePartitionAddsIt) {
  Skeleton skeleton;
  skeleton.Bind(testskeleton::Load(Chain(3)));
  Skeleton::Partition& lod = skeleton.GetLODPartition();
  lod.Initialize(&skeleton, 1, false);
  EXPECT_TRUE(lod.Initialized());
  EXPECT_TRUE(lod.AddJoint("j0"));
  EXPECT_TRUE(lod.AddJoint("j1"));
  skeleton.SetActivePartition(&lod);

  PoseBuffer pose;
  // The still pose is asked for with a mask of every joint, so that joint 2 gets its floats too
  // although the active partition leaves it out.
  const Dornal::Anim::Pose::Mask all = [&] {
    Dornal::Anim::Pose::Mask m;
    m.Bind(skeleton.GetData());
    m.SetAll(true);
    return m;
  }();
  skeleton.GetStillPose(pose.Data(), &all);
  // Float 10 of a joint's twelve is the z of its translation.
  for (int joint = 1; joint < 3; ++joint) pose.Data()[12 * joint + 10] = 2.0f;  // every joint two up
  skeleton.StorePose(pose.Data(), nullptr);
  ExpectPosition(skeleton.GetMatrix(1), 0.0f, 0.0f, 2.0f);
  EXPECT_FALSE(lod.GetMask().Has(2));
  // This lookup has a side effect: it adds joint 2 to the active partition. The matrix it returns
  // still has the old position, since no pose is stored here.
  CMatrix* third = skeleton.GetMatrix(2);
  EXPECT_TRUE(lod.GetMask().Has(2));
  ExpectPosition(third, 0.0f, 0.0f, 2.0f);  // as the still pose left it
  skeleton.StorePose(pose.Data(), nullptr);
  // The pointer obtained before the store now shows the new pose: joint 1 at 2 plus another 2 for
  // joint 2.
  ExpectPosition(third, 0.0f, 0.0f, 4.0f);
}

TEST_F(Skeletons, PartitionsSelectJoints) {
  Skeleton skeleton;
  skeleton.Bind(testskeleton::Load(Chain(5)));
  Skeleton::Partition upper, lower;
  EXPECT_FALSE(upper.Initialized());
  upper.Initialize(&skeleton, 2, true);
  EXPECT_EQ(upper.GetId(), 2);
  EXPECT_TRUE(upper.IsBlended());
  upper.AddJoint("j3");
  upper.AddJoint("j4");
  lower.Initialize(&skeleton, 1, false);
  lower.SetAsInverseOf(upper);
  EXPECT_EQ(lower.GetMask().First(), 0);
  // Last is one past the highest selected joint. The inverse of {3, 4} among five joints is {0, 1,
  // 2}, hence 3, and with all five selected it is 5.
  EXPECT_EQ(lower.GetMask().Last(), 3);
  lower.SetAll();
  EXPECT_EQ(lower.GetMask().Last(), 5);
  Skeleton::Partition::SetCurrent(&upper);
  EXPECT_EQ(Skeleton::Partition::GetCurrent(), &upper);
  // The current partition is a static pointer, here to a local of this test. Startup clears it, so
  // a level begins without one.
  Skeleton::Startup();
  EXPECT_EQ(Skeleton::Partition::GetCurrent(), nullptr);
}

// At the still pose the skinning matrices undo the bind pose: every one is the identity.
TEST_F(Skeletons, TheSkinningBufferIsFoundByNameWhileALevelRuns) {
  bool found = false;
  Skeleton::Startup();
  void* buffer = QelGL::DynamicLoader::GetRegisteredVar("QelGLAnimationBuffer", found);
  EXPECT_TRUE(found);
  EXPECT_EQ(buffer, Skeleton::GetSkinningMatrices());

  std::vector<tools::SkeletonJointDesc> joints = Chain(3);
  // The skin matrix undoes the joint's place in the bind pose. Joint 2 stands at z = 2 and its
  // skin moves by -2, so their product is the identity.
  for (int i = 0; i < 3; ++i) joints[size_t(i)].skin.SetPos(CVector3(0.0f, 0.0f, -float(i)));
  Skeleton skeleton;
  skeleton.Bind(testskeleton::Load(joints));
  // The buffer is static and is cleared first, so identities left by earlier work can't make the
  // check pass.
  std::memset(static_cast<void*>(Skeleton::GetSkinningMatrices()), 0, 3 * sizeof(CMatrix));
  skeleton.PrepForSkinning();
  for (int i = 0; i < 3; ++i) ExpectIdentity(Skeleton::GetSkinningMatrices()[i]);

  Skeleton::Shutdown();
  // Only the flag matters here: after Shutdown the name must no longer be registered.
  QelGL::DynamicLoader::GetRegisteredVar("QelGLAnimationBuffer", found);
  EXPECT_FALSE(found);
}

TEST(SkeletonMath, MultiplyMaySquareAMatrixInPlace) {
  CMatrix m;
  for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = float(i + 1);
  CMatrix expected;
  MATRIX4_mult(m.m, m.m, expected.m);
  // The destination is also both factors, so writing a result element before all inputs are read
  // would spoil later ones. The expected square was computed into a separate matrix.
  Dornal::Character::Math::Multiply(&m, &m, &m);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(m.m[i][j], expected.m[i][j]);
  // Callers that go through the MatrixMultiply pointer reach the same function as those that call
  // Multiply directly.
  EXPECT_EQ(Dornal::Character::Math::MatrixMultiply, &Dornal::Character::Math::Multiply);
}

// b x a to the bit, whether the product goes to a third matrix or over either factor.
TEST(SkeletonMath, MultiplyIsBThenAWhereverTheProductGoes) {
  CMatrix a, b, expected;
  for (int i = 0; i < 16; ++i) {
    // Tenths and most of these reciprocals have no exact binary form, so a different order of
    // operations could show up in the last bits.
    a.m[i / 4][i % 4] = 0.1f * float(i) - 0.7f;
    b.m[i / 4][i % 4] = 1.0f / float(i + 3);
  }
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      expected.m[i][j] = b.m[i][0] * a.m[0][j] + b.m[i][1] * a.m[1][j] + b.m[i][2] * a.m[2][j] + b.m[i][3] * a.m[3][j];
  CMatrix apart, overA = a, overB = b;
  Dornal::Character::Math::Multiply(&apart, &a, &b);
  // The arguments are destination, a, b while the product is b x a. This call overwrites a, the
  // next one overwrites b.
  Dornal::Character::Math::Multiply(&overA, &overA, &b);
  Dornal::Character::Math::Multiply(&overB, &a, &overB);
  for (const CMatrix* product : {&apart, &overA, &overB})
    EXPECT_EQ(std::memcmp(product->m, expected.m, sizeof expected.m), 0);
}

// A joint list restored from a block of its own, the way an animation's list lies in its bank.
JointList* RestoreJointList(const std::vector<uint32_t>& crcs) {
  tools::InPlaceBlockWriter w;
  const size_t slot = w.Offset();
  // The block starts with a reference to the list. The list itself is its class hash, a 16-bit
  // count, a zero half-word and then the CRCs in the order given.
  w.PatchOffset(slot, w.Object(HashClassName("Dornal::Character::JointList")));
  w.Half(uint16_t(crcs.size()));
  w.Half(0);
  for (uint32_t crc : crcs) w.Word(crc);
  std::span<u8> block = testskeleton::Place(w.Take());
  Serialize::In in(block.data(), uint32_t(block.size()));
  in.start(block.data(), 4);
  auto& root = *reinterpret_cast<Ptr32<Serializable>*>(block.data());
  in << root;
  // Null covers a failed read, an empty root and an object of another class alike.
  return in.Ok() && root ? root.get()->As<JointList>() : nullptr;
}

TEST(JointLists, BisectionUsesUnsignedOrder) {
  // The CRCs must be in ascending unsigned order. As a signed number 0xF0000000 is negative, so a
  // signed comparison would search the wrong half and miss it.
  JointList* list = RestoreJointList({5, 9, 0xF0000000u});
  ASSERT_NE(list, nullptr);
  // 4 bytes of class hash, 4 for the two half-words and 3 * 4 for the CRCs.
  EXPECT_EQ(list->SizeOf(), 20u);
  unsigned index = 99;
  EXPECT_TRUE(list->Find(0xF0000000u, index));
  EXPECT_EQ(index, 2u);
  EXPECT_TRUE(list->Find(5, index));
  EXPECT_EQ(index, 0u);
  // 99 is no valid index here, so it shows that a failed search leaves the caller's variable
  // alone.
  index = 99;
  EXPECT_FALSE(list->Find(7, index));
  EXPECT_EQ(index, 99u);
  JointList* empty = RestoreJointList({});
  ASSERT_NE(empty, nullptr);
  EXPECT_FALSE(empty->Find(5, index));
  EXPECT_EQ(index, 99u);

  EXPECT_TRUE(*list == *RestoreJointList({5, 9, 0xF0000000u}));
  EXPECT_FALSE(*list == *RestoreJointList({5, 9}));
}

// Skeleton blocks are outside input: each spoiled block is refused whole.
TEST_F(Skeletons, BlocksThatBreakTheirBoundsOrTheirHierarchyAreRefused) {
  struct Case {
    const char* what;
    int joints;
    void (*spoil)(std::vector<uint8_t>& bytes);
  };
  // Each patch breaks one rule of a written block. The joint table starts at byte 12 with one
  // offset per joint. Within a record, 64 holds the name, 76 the parent, 80 the rotation channel
  // and 84 the translation channel.
  const Case cases[] = {
      {"81 joints", 81, [](std::vector<uint8_t>&) {}},
      {"no joints", 0, [](std::vector<uint8_t>&) {}},
      {"a parent after its joint", 3, [](std::vector<uint8_t>& b) { Patch(b, JointAt(b, 1) + 76, 2); }},
      {"a joint its own parent", 3, [](std::vector<uint8_t>& b) { Patch(b, JointAt(b, 2) + 76, 2); }},
      {"a root with a parent", 3, [](std::vector<uint8_t>& b) { Patch(b, JointAt(b, 0) + 76, 0); }},
      {"a joint record outside the block", 3, [](std::vector<uint8_t>& b) { Patch(b, 12 + 4, uint32_t(b.size())); }},
      {"a joint record in the header", 3, [](std::vector<uint8_t>& b) { Patch(b, 12 + 4, 8); }},
      {"a missing joint record", 3, [](std::vector<uint8_t>& b) { Patch(b, 12 + 8, 0); }},
      {"a name outside the block", 3, [](std::vector<uint8_t>& b) { Patch(b, JointAt(b, 1) + 64, 0x7FFFFFF0u); }},
      {"a channel outside the block", 3,
       [](std::vector<uint8_t>& b) { Patch(b, JointAt(b, 2) + 84, uint32_t(b.size()) - 2); }},
      {"a missing channel", 3, [](std::vector<uint8_t>& b) { Patch(b, JointAt(b, 0) + 80, 0); }},
      {"an unknown class id", 3,
       [](std::vector<uint8_t>& b) { Patch(b, WordAt(b, JointAt(b, 1) + 80), uint32_t(HashClassName("Nobody"))); }},
      {"a class that is no channel", 3,
       [](std::vector<uint8_t>& b) {
         // Unlike the unknown name above, JointList is a class the reader can restore, so this
         // block must be refused for the kind of object and not for its hash.
         Patch(b, WordAt(b, JointAt(b, 1) + 80), uint32_t(HashClassName("Dornal::Character::JointList")));
       }},
      {"channels of the wrong family", 3,
       [](std::vector<uint8_t>& b) {
         // The rotation offset is saved before it is overwritten, so the two channels really
         // change places. Both remain valid channels and only their families are wrong.
         const uint32_t rotation = WordAt(b, JointAt(b, 1) + 80);
         Patch(b, JointAt(b, 1) + 80, WordAt(b, JointAt(b, 1) + 84));
         Patch(b, JointAt(b, 1) + 84, rotation);
       }},
      {"a key count past the block", 1, [](std::vector<uint8_t>& b) { b[WordAt(b, 16 + 80) + 4] = 0x7F; }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = tools::WriteSkeleton(Chain(c.joints));
    c.spoil(bytes);
    std::span<u8> block = testskeleton::Place(bytes);
    EXPECT_EQ(testskeleton::Load(block), nullptr) << c.what;
    // The first attempt may already have altered the block or noted its address. Neither may turn
    // a later load of the same block into a success.
    EXPECT_EQ(testskeleton::Load(block), nullptr) << c.what << ", the second time";
  }
  // Eighty joints still load while 81 are refused above, which fixes the limit from both sides.
  std::vector<uint8_t> bytes = tools::WriteSkeleton(Chain(80));
  EXPECT_NE(testskeleton::Load(testskeleton::Place(bytes)), nullptr);
  // Four bytes less than the size required for 80 joints, so the count in the header promises more
  // than the block holds.
  bytes.resize(SkeletonData::Sizing(80) - 4);
  EXPECT_EQ(testskeleton::Load(testskeleton::Place(bytes)), nullptr) << "shorter than its joint table";
  EXPECT_EQ(SkeletonData::Load(nullptr, 100), nullptr);
}

}  // namespace
