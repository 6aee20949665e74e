/*
 * Builds the sample soldier's files around one table of joint rest positions, kJoints, which the
 * skeleton, the skinned boxes and the rifle all read, so moving a joint moves what is placed by
 * it. Body gathers the boxes and, beside them, the joints their weight records stand for;
 * SoldierModel fills it and hands both to the model writer. The hit boxes are tied to the table by
 * joint name only, and the pack has fixed numbers in its joint's frame.
 */
#include "writers/soldiermodel.h"

#include <iterator>

#include "corelib/math_vector.h"
#include "writers/boxmesh.h"
#include "writers/charcollision.h"
#include "writers/skinnedbody.h"

namespace tools {
namespace {

// Indexes kJoints, so the order here must be the order of the table's rows; a joint added to one
// needs a row at the same place in the other.
enum Joint : int {
  kRoot,
  kPelvis,
  kSpine,
  kLumbar1,
  kLumbar2,
  kThoracic,
  kNeck,
  kHead,
  kHelmet,
  kShoulderL,
  kElbowL,
  kWristL,
  kHandL,
  kObjectL,
  kShoulderR,
  kElbowR,
  kWristR,
  kHandR,
  kObjectR,
  kHipL,
  kKneeL,
  kAnkleL,
  kBallL,
  kHipR,
  kKneeR,
  kAnkleR,
  kBallR,
  kProp,
  kJointCount
};

// Standing at ease with the rifle held across the body: the right hand forward at the waist,
// the left under the barrel.
const SkinnedJoint kJoints[kJointCount] = {
    {"character_root", {0.0f, 0.0f, 0.0f}},  {"JO_pelvis", {0.0f, 0.0f, 0.95f}},
    {"JO_spine", {0.0f, 0.0f, 1.0f}},        {"JO_lumbar1", {0.0f, 0.0f, 1.08f}},
    {"JO_lumbar2", {0.0f, 0.0f, 1.18f}},     {"JO_thoracic", {0.0f, 0.0f, 1.3f}},
    {"JO_neck", {0.0f, 0.0f, 1.5f}},         {"JO_head", {0.0f, 0.0f, 1.62f}},
    {"JO_helmet", {0.0f, 0.0f, 1.74f}},      {"JO_shoulder_L", {-0.21f, 0.0f, 1.44f}},
    {"JO_elbow_L", {-0.24f, 0.08f, 1.16f}},  {"JO_wrist_L", {-0.08f, 0.36f, 1.16f}},
    {"lt_hand", {-0.06f, 0.42f, 1.17f}},     {"JO_object_L", {-0.06f, 0.42f, 1.17f}},
    {"JO_shoulder_R", {0.21f, 0.0f, 1.44f}}, {"JO_elbow_R", {0.25f, 0.04f, 1.14f}},
    {"JO_wrist_R", {0.14f, 0.24f, 1.08f}},   {"rt_hand", {0.12f, 0.3f, 1.08f}},
    {"JO_object_R", {0.12f, 0.3f, 1.08f}},   {"JO_hip_L", {-0.1f, 0.0f, 0.9f}},
    {"JO_knee_L", {-0.11f, 0.03f, 0.5f}},    {"JO_ankle_L", {-0.11f, 0.0f, 0.09f}},
    {"JO_ball_L", {-0.11f, 0.14f, 0.03f}},   {"JO_hip_R", {0.1f, 0.0f, 0.9f}},
    {"JO_knee_R", {0.11f, 0.03f, 0.5f}},     {"JO_ankle_R", {0.11f, 0.0f, 0.09f}},
    {"JO_ball_R", {0.11f, 0.14f, 0.03f}},    {"JO_prop", {0.0f, -0.16f, 1.3f}},
};

// Baked colours, halved: the member doubles texture x colour x light.
const uint8_t kTunic[4] = {82, 88, 58, 255};
const uint8_t kTrousers[4] = {74, 78, 54, 255};
const uint8_t kBoots[4] = {40, 32, 26, 255};
const uint8_t kSkin[4] = {120, 92, 72, 255};
const uint8_t kSteel[4] = {56, 62, 50, 255};
const uint8_t kWebbing[4] = {100, 90, 62, 255};

const CVector3& At(int joint) { return kJoints[joint].at; }

CVector3 Offset(int joint, float x, float y, float z) {
  CVector3 p = At(joint);
  p.Add(CVector3(x, y, z));
  return p;
}

// Each piece follows one joint whole, through that joint's weight record. A draw takes at most
// ten records, so the pieces hang from nine joints: the upper arms ride on the spine, the hands
// on the forearms, the feet on the shins and the helmet on the head.
struct Body {
  SkinPieces pieces;
  // The joint of each weight record, by record number; boxes hold these numbers, so entries are
  // appended and must not be reordered.
  std::vector<int> recordJoints;

  // Finds the joint's record or appends one on first use. The order of calls in SoldierModel gives
  // left hip 0, left knee 1, right hip 2, right knee 3, pelvis 4, spine 5, left elbow 6, right
  // elbow 7 and head 8.
  uint8_t RecordOf(int joint) {
    for (size_t r = 0; r < recordJoints.size(); ++r)
      if (recordJoints[r] == joint) return uint8_t(r);
    recordJoints.push_back(joint);
    return uint8_t(recordJoints.size() - 1);
  }
  void Piece(int joint, const CVector3& from, const CVector3& to, float halfSide, float halfUp,
             const uint8_t colour[4]) {
    pieces.Box(from, to, halfSide, halfUp, colour, RecordOf(joint));
  }
  void Leg(int hip, int knee, int ankle, int ball) {
    Piece(hip, At(hip), At(knee), 0.075f, 0.08f, kTrousers);
    Piece(knee, At(knee), Offset(ankle, 0.0f, 0.0f, 0.05f), 0.06f, 0.065f, kTrousers);
    // Starts 0.05 behind the ankle and 0.06 below it, at z 0.03, the height of the ball joint, so
    // the boot lies level.
    Piece(knee, Offset(ankle, 0.0f, -0.05f, -0.06f), Offset(ball, 0.0f, 0.06f, -0.0f), 0.055f, 0.04f, kBoots);
  }
  // The shoulder only places the upper arm: its record is the spine's, which the torso uses as
  // well, so each arm adds just the elbow's record.
  void Arm(int shoulder, int elbow, int wrist, int hand) {
    Piece(kSpine, At(shoulder), At(elbow), 0.055f, 0.055f, kTunic);
    Piece(elbow, At(elbow), At(wrist), 0.048f, 0.048f, kTunic);
    Piece(elbow, At(wrist), Offset(hand, 0.0f, 0.05f, 0.0f), 0.04f, 0.025f, kSkin);
  }
};

}  // namespace

std::vector<uint8_t> SoldierSkeleton() { return FlatSkeleton(kJoints); }

std::span<const SkinnedJoint> SoldierJoints() { return kJoints; }

std::vector<uint8_t> SoldierModel() {
  Body body;
  body.Leg(kHipL, kKneeL, kAnkleL, kBallL);
  body.Leg(kHipR, kKneeR, kAnkleR, kBallR);
  body.Piece(kPelvis, Offset(kPelvis, 0.0f, 0.0f, -0.08f), Offset(kPelvis, 0.0f, 0.0f, 0.1f), 0.17f, 0.11f, kTrousers);
  body.Piece(kSpine, Offset(kSpine, 0.0f, 0.0f, 0.06f), Offset(kNeck, 0.0f, 0.0f, -0.04f), 0.19f, 0.12f, kTunic);
  // Half sizes 0.01 larger than the tunic's, so the belt stands out from it instead of being
  // hidden inside.
  body.Piece(kSpine, Offset(kSpine, 0.0f, 0.0f, 0.08f), Offset(kSpine, 0.0f, 0.0f, 0.13f), 0.2f, 0.13f, kWebbing);
  body.Arm(kShoulderL, kElbowL, kWristL, kHandL);
  body.Arm(kShoulderR, kElbowR, kWristR, kHandR);
  body.Piece(kHead, At(kNeck), Offset(kHead, 0.0f, 0.0f, -0.06f), 0.05f, 0.05f, kSkin);
  body.Piece(kHead, Offset(kHead, 0.0f, 0.0f, -0.08f), Offset(kHead, 0.0f, 0.0f, 0.1f), 0.095f, 0.105f, kSkin);
  // Placed by the helmet joint but bound to the head's record; its lower edge at z 1.70 overlaps
  // the head box, which ends at 1.72.
  body.Piece(kHead, Offset(kHelmet, 0.0f, 0.0f, -0.04f), Offset(kHelmet, 0.0f, 0.0f, 0.04f), 0.14f, 0.15f, kSteel);
  SkinnedModelDesc desc;
  desc.name = "soldier";
  desc.image = kSoldierImage;
  desc.jointCount = kJointCount;
  // Copied after the last piece, since RecordOf grows the list as pieces are added.
  desc.recordJoints = body.recordJoints;
  desc.sphere = {0.0f, 0.05f, 0.9f, 1.0f};
  return WriteSkinnedModel(body.pieces, desc);
}

std::vector<uint8_t> SoldierTextures() { return WeaveTextureArchive(kSoldierImage, "SOLD"); }

std::vector<uint8_t> SoldierHitBoxes() {
  return WriteCharCollision({{.size = {0.22f, 0.24f, 0.3f}, .joint = "JO_head"},
                             {.size = {0.4f, 0.26f, 0.42f}, .joint = "JO_thoracic"},
                             {.size = {0.36f, 0.24f, 0.24f}, .joint = "JO_pelvis"},
                             {.size = {0.12f, 0.12f, 0.3f}, .joint = "JO_elbow_L"},
                             {.size = {0.12f, 0.12f, 0.3f}, .joint = "JO_elbow_R"},
                             {.size = {0.15f, 0.15f, 0.45f}, .joint = "JO_knee_L"},
                             {.size = {0.15f, 0.15f, 0.45f}, .joint = "JO_knee_R"}});
}

std::vector<uint8_t> SoldierRifleMesh() {
  // Along the line from the right hand to the left, which holds the fore-end.
  CVector3 ahead;
  ahead.Sub(At(kHandL), At(kHandR));
  ahead.SetLength(1.0f);
  // The cross product is shorter than 1 unless the rifle is level, hence the SetLength; `up` needs
  // none, being the product of two perpendicular unit vectors.
  CVector3 right = Cross(ahead, CVector3(0.0f, 0.0f, 1.0f));
  right.SetLength(1.0f);
  const CVector3 up = Cross(right, ahead);
  // A point `d` along the barrel and `lift` above it, measured from the right hand; the left hand
  // is about 0.23 along, within the fore-end's -0.02 to 0.42.
  auto along = [&](float d, float lift) {
    CVector3 p;
    p.Scale(ahead, d);
    CVector3 l;
    l.Scale(up, lift);
    p.Add(l);
    return p;
  };
  const std::array<uint8_t, 4> wood = {92, 56, 30, 255}, metal = {40, 40, 44, 255};
  const std::vector<BoxPiece> pieces = {
      {along(-0.36f, -0.05f), along(-0.02f, 0.0f), 0.025f, 0.05f, wood},     // stock
      {along(-0.02f, 0.0f), along(0.42f, 0.0f), 0.022f, 0.03f, wood},        // fore-end
      {along(-0.06f, 0.035f), along(0.12f, 0.035f), 0.018f, 0.018f, metal},  // receiver
      {along(0.12f, 0.03f), along(0.8f, 0.03f), 0.012f, 0.012f, metal},      // barrel
  };
  MeshAttachPoint grip{kRifleGripPoint};
  // The same point as the barrel's far end, so a change of barrel length must be made in both.
  MeshAttachPoint muzzle{kRifleMuzzlePoint, right, ahead, up, along(0.8f, 0.03f)};
  return WriteBoxMesh(pieces, {grip, muzzle});
}

std::vector<uint8_t> SoldierPackMesh() {
  const std::array<uint8_t, 4> canvas = {88, 80, 56, 255}, blanket = {60, 52, 40, 255};
  // The roll reaches 0.3 to either side, past the shoulder joints at 0.21.
  const std::vector<BoxPiece> pieces = {
      {{0.0f, -0.06f, -0.26f}, {0.0f, -0.06f, 0.12f}, 0.16f, 0.09f, canvas},  // the pack
      {{-0.3f, -0.05f, 0.2f}, {0.3f, -0.05f, 0.2f}, 0.07f, 0.07f, blanket},   // the roll on top
  };
  return WriteBoxMesh(pieces, {});
}

}  // namespace tools
