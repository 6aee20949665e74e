#include "writers/armsmodel.h"

#include <iterator>

#include "corelib/math_vector.h"
#include "writers/skinnedbody.h"

namespace tools {
namespace {

// The spine partition's eight, then the two forearms and hands. A forearm's joint is its elbow.
const SkinnedJoint kArmsJoints[] = {
    {"character_root", {0.0f, 0.0f, 0.0f}},  {"JO_pelvis", {0.0f, 0.0f, 1.0f}},
    {"JO_lumbar1", {0.0f, 0.0f, 1.1f}},      {"JO_lumbar2", {0.0f, 0.0f, 1.2f}},
    {"JO_thoracic", {0.0f, 0.0f, 1.35f}},    {"JO_neck", {0.0f, 0.0f, 1.5f}},
    {"JO_head", {0.0f, 0.0f, 1.55f}},        {"JO_meatShieldCam", {0.0f, 0.0f, kArmsEyeHeight}},
    {"JO_forearm_R", {0.26f, 0.1f, 1.22f}},  {"JO_object_R", {0.15f, 0.46f, 1.42f}},
    {"JO_forearm_L", {-0.26f, 0.14f, 1.2f}}, {"JO_hand_L", {-0.1f, 0.52f, 1.4f}},
};
constexpr int kJointForearmR = 8, kJointHandR = 9, kJointForearmL = 10, kJointHandL = 11;

// Baked colours, halved: the member doubles texture x colour x light.
const uint8_t kSleeve[4] = {86, 92, 60, 255};
const uint8_t kArmsSkin[4] = {120, 92, 72, 255};

constexpr float kSleeveHalfWidth = 0.05f;
constexpr float kHandHalfWidth = 0.04f, kHandHalfHeight = 0.022f, kHandLength = 0.1f;

// A sleeved forearm from its elbow to just short of the hand, and the hand beyond its wrist.
void Arm(SkinPieces& pieces, int elbowJoint, int handJoint, uint8_t forearmRecord, uint8_t handRecord) {
  const CVector3& elbow = kArmsJoints[elbowJoint].at;
  const CVector3& hand = kArmsJoints[handJoint].at;
  CVector3 d;
  d.Sub(hand, elbow);
  d.SetLength(1.0f);
  CVector3 back;
  back.Scale(d, -0.03f);
  CVector3 wrist = hand;
  wrist.Add(back);
  CVector3 reach;
  reach.Scale(d, kHandLength);
  CVector3 fingers = wrist;
  fingers.Add(reach);
  pieces.Box(elbow, wrist, kSleeveHalfWidth, kSleeveHalfWidth, kSleeve, forearmRecord);
  pieces.Box(wrist, fingers, kHandHalfWidth, kHandHalfHeight, kArmsSkin, handRecord);
}

}  // namespace

std::vector<uint8_t> ArmsSkeleton() { return FlatSkeleton(kArmsJoints); }

std::vector<uint8_t> ArmsModel() {
  SkinPieces pieces;
  Arm(pieces, kJointForearmR, kJointHandR, 0, 1);
  Arm(pieces, kJointForearmL, kJointHandL, 2, 3);
  SkinnedModelDesc desc;
  desc.name = "arms";
  desc.image = kArmsImage;
  desc.jointCount = int(std::size(kArmsJoints));
  // The skin's weight records: each piece follows one joint whole.
  desc.recordJoints = {kJointForearmR, kJointHandR, kJointForearmL, kJointHandL};
  desc.sphere = {0.0f, 0.3f, 1.3f, 0.6f};
  return WriteSkinnedModel(pieces, desc);
}

std::vector<uint8_t> ArmsTextures() { return WeaveTextureArchive(kArmsImage, "ARMS"); }

}  // namespace tools
