/*
 * Builds the skeletons and box models of two vehicles from fixed joint tables. Each model function
 * adds boxes to a TankBody, which ties every box to one joint through a weight record, and Write
 * passes the boxes and the record-to-joint list to WriteSkinnedModel. Models refer to joints by
 * their index in the same tables the skeletons are made from, so a table and its enum must change
 * together.
 */
#include "writers/vehiclelooks.h"

#include <array>
#include <iterator>

#include "corelib/math_vector.h"

namespace tools {
namespace {

// Indexes kCarJoints, so the order must match its rows, which the compiler does not check.
enum CarJoint : int { kCarRoot, kWheelFL, kWheelFR, kWheelRL, kWheelRR, kCarCoax, kCarJointCount };

// Half the distances between wheel centres: 1.6 across and 2.5 along.
constexpr float kCarWheelX = 0.8f, kCarWheelY = 1.25f;

// Wheel centres sit one radius up, so the tyres rest on z = 0.
const SkinnedJoint kCarJoints[kCarJointCount] = {
    {"character_root", {0.0f, 0.0f, 0.0f}},
    {kScoutCarWheelJoints[0], {-kCarWheelX, kCarWheelY, kScoutCarWheelRadius}},
    {kScoutCarWheelJoints[1], {kCarWheelX, kCarWheelY, kScoutCarWheelRadius}},
    {kScoutCarWheelJoints[2], {-kCarWheelX, -kCarWheelY, kScoutCarWheelRadius}},
    {kScoutCarWheelJoints[3], {kCarWheelX, -kCarWheelY, kScoutCarWheelRadius}},
    {"JO_COAX_01", {0.0f, -0.3f, 1.6f}},
};

// Indexes kTankJoints row by row. The four kMark joints carry no box and matter only to the
// skeleton.
enum TankJoint : int {
  kTankRoot,
  kTurret,
  kGun,
  kBarrel,
  kTankCoax,
  kMarkLeftFront,
  kMarkRightFront,
  kMarkLeftRear,
  kMarkRightRear,
  kTankJointCount
};

constexpr float kTreadX = 1.15f, kTreadHalfLength = 2.4f;

const SkinnedJoint kTankJoints[kTankJointCount] = {
    {"character_root", {0.0f, 0.0f, 0.0f}},
    {"JO_TURRET_01", {0.0f, 0.2f, 1.35f}},
    {"JO_TURRET_02", {0.0f, -0.7f, 1.7f}},
    {"JO_TURRET_03", {0.0f, -0.9f, 1.7f}},
    {"JO_COAX_01", {0.35f, -0.75f, 1.55f}},
    {"JO_TRACKMARK_LEFT_FRONT", {-kTreadX, -kTreadHalfLength, 0.0f}},
    {"JO_TRACKMARK_RIGHT_FRONT", {kTreadX, -kTreadHalfLength, 0.0f}},
    {"JO_TRACKMARK_LEFT_REAR", {-kTreadX, kTreadHalfLength, 0.0f}},
    {"JO_TRACKMARK_RIGHT_REAR", {kTreadX, kTreadHalfLength, 0.0f}},
};

// Baked colours, halved: the member doubles texture x colour x light.
const uint8_t kOlive[4] = {72, 80, 50, 255};
const uint8_t kDarkOlive[4] = {54, 60, 40, 255};
const uint8_t kRubber[4] = {30, 30, 28, 255};
const uint8_t kTankSteel[4] = {50, 54, 50, 255};

const CVector3& CarAt(int joint) { return kCarJoints[joint].at; }
const CVector3& TankAt(int joint) { return kTankJoints[joint].at; }

CVector3 Offset(const CVector3& at, float x, float y, float z) { return CVector3(at.x + x, at.y + y, at.z + z); }

// Each piece follows one joint whole, through the weight record of that joint.
struct TankBody {
  SkinPieces pieces;
  // The position is the weight record, the value its joint.
  std::vector<int> recordJoints;

  // Records are numbered by first use: the tank's root, turret, gun, barrel and machine gun get 0
  // to 4, and later boxes on the root reuse 0. The result is one byte, so a body can have at most
  // 256 records.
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
  std::vector<uint8_t> Write(const char* name, int joints, std::array<float, 4> sphere) const {
    SkinnedModelDesc desc;
    desc.name = name;
    desc.image = kVehicleImage;
    // Counts the whole skeleton, not just the joints with boxes: 9 for the tank against 5 records.
    desc.jointCount = joints;
    desc.recordJoints = recordJoints;
    desc.sphere = sphere;
    return WriteSkinnedModel(pieces, desc);
  }
};

}  // namespace

std::span<const SkinnedJoint> ScoutCarJoints() { return kCarJoints; }

std::vector<uint8_t> ScoutCarSkeleton() { return FlatSkeleton(kCarJoints); }

// A low open body over the wheels, a bonnet ahead of the seats, and a machine gun on a post
// between them; each wheel a square tyre about its axle.
std::vector<uint8_t> ScoutCarModel() {
  TankBody body;
  body.Piece(kCarRoot, CVector3(0.0f, -1.8f, 0.85f), CVector3(0.0f, 1.8f, 0.85f), 0.72f, 0.3f, kOlive);
  // The body's top is at 0.85 + 0.3 = 1.15, where the bonnet's underside and the foot of the post
  // meet it.
  body.Piece(kCarRoot, CVector3(0.0f, 0.6f, 1.25f), CVector3(0.0f, 1.75f, 1.25f), 0.6f, 0.1f, kDarkOlive);
  body.Piece(kCarRoot, CVector3(0.0f, -0.3f, 1.15f), CVector3(0.0f, -0.3f, 1.5f), 0.05f, 0.05f, kTankSteel);
  for (int wheel : {kWheelFL, kWheelFR, kWheelRL, kWheelRR}) {
    const CVector3& at = CarAt(wheel);
    // The box runs 0.12 to each side of the joint along x, the axle, so the tyre turns about its
    // own centre.
    body.Piece(wheel, Offset(at, -0.12f, 0.0f, 0.0f), Offset(at, 0.12f, 0.0f, 0.0f), kScoutCarWheelRadius,
               kScoutCarWheelRadius, kRubber);
  }
  body.Piece(kCarCoax, Offset(CarAt(kCarCoax), 0.0f, -0.3f, 0.0f), Offset(CarAt(kCarCoax), 0.0f, 0.7f, 0.0f), 0.05f,
             0.06f, kTankSteel);
  return body.Write("scout_car", kCarJointCount, {0.0f, 0.0f, 0.8f, 2.4f});
}

std::span<const SkinnedJoint> TankJoints() { return kTankJoints; }

std::vector<uint8_t> TankSkeleton() { return FlatSkeleton(kTankJoints); }

// Two treads either side of a hull, a turret on top with the gun's mantlet and barrel ahead (-y)
// and the machine gun beside it.
std::vector<uint8_t> TankModel() {
  TankBody body;
  for (float x : {-kTreadX, kTreadX})
    body.Piece(kTankRoot, CVector3(x, -kTreadHalfLength, 0.45f), CVector3(x, kTreadHalfLength, 0.45f), 0.25f, 0.45f,
               kRubber);
  // The half width of 0.9 meets the inner faces of the treads, at 1.15 - 0.25.
  body.Piece(kTankRoot, CVector3(0.0f, -2.3f, 1.0f), CVector3(0.0f, 2.2f, 1.0f), 0.9f, 0.35f, kOlive);
  // These coordinates are fixed, so they need changing by hand if the turret joint moves; the
  // underside, 1.65 - 0.3, is at the joint's height of 1.35.
  body.Piece(kTurret, CVector3(0.0f, -0.6f, 1.65f), CVector3(0.0f, 1.0f, 1.65f), 0.75f, 0.3f, kDarkOlive);
  body.Piece(kGun, Offset(TankAt(kGun), 0.0f, 0.1f, 0.0f), Offset(TankAt(kGun), 0.0f, -0.25f, 0.0f), 0.3f, 0.18f,
             kDarkOlive);
  body.Piece(kBarrel, TankAt(kBarrel), Offset(TankAt(kBarrel), 0.0f, -2.5f, 0.0f), 0.07f, 0.07f, kTankSteel);
  body.Piece(kTankCoax, TankAt(kTankCoax), Offset(TankAt(kTankCoax), 0.0f, -0.4f, 0.0f), 0.03f, 0.03f, kTankSteel);
  // The centre's y of -0.5 is midway between the barrel's tip at -0.9 - 2.5 = -3.4 and the treads'
  // rear end at 2.4.
  return body.Write("tank", kTankJointCount, {0.0f, -0.5f, 1.0f, 3.3f});
}

std::vector<uint8_t> VehicleTextures() { return WeaveTextureArchive(kVehicleImage, "VHCL"); }

}  // namespace tools
