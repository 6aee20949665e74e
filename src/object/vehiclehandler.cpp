// The vehicle tuning reader: each "WheeledVehicle" and "TreadedVehicle" element of a "Vehicle"
// document fills one tuning record, handed to the vehicle factory when the element closes.
// Elements are known by the CRC-32 of their upper-cased names; most carry their value in
// "value". Lists and counted elements stop at the record's limits: what lies beyond is
// ignored with a debug print.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "corelib/sysprint.h"
#include "loading/xml/xmlgamecallbacks.h"
#include "object/vehicledata.h"
#include "object/vehiclefactory.h"

namespace Xml::VehicleHandler {

namespace {

// An id has meaning only together with the kind of vehicle being read. 0xcb84a9dc, for example, is
// kElementRoadWheelRadius inside a treaded vehicle and the radius row of kWheelFloats inside a
// wheeled one.
enum : unsigned {
  kAttValue = 0xea239a84,
  kAttX = 0xb7b2364b,
  kAttY = 0xc0b506dd,
  kAttZ = 0x59bc5767,
  kAttRatio = 0x0b347acf,
  kAttName = 0x68b693b2,

  kElementVehicle = 0x24c51a9c,
  kElementWheeledVehicle = 0x7fd18782,
  kElementTreadedVehicle = 0x2ee651d3,
  kElementGear = 0x3dd1be2f,
  kElementIntactPart = 0xfe9283fd,
  kElementWreckPart = 0x3291af50,
  kElementWheel = 0x96846dc4,
  kElementWheeledIgnored = 0x02a9b808,
  kElementExtraGravity = 0xe030b39c,
  kElementSuspensionJoint = 0xf28c458b,
  kElementRoadWheel = 0x48bf4753,
  kElementRoadWheelJoint = 0xbca29947,
  kElementRoadWheelRadius = 0xcb84a9dc,
  kElementRoadWheelGroup = 0x9a948675,
  kElementLink = 0x14010960,
  kElementLinkJoint = 0x2246bef3,
  kElementLinkWeight = 0xf73592c7,
};

// Tells which record is open. The opening of a vehicle element sets it and the closing of that
// element returns it to kNone; in between, it decides which reader gets the elements.
enum CurrentStruct : int { kNone = 0, kWheeled = 1, kTreaded = 2 };

using Wheeled = SWheeledVehicleBehaviour;
using Treaded = STreadedVehicleBehaviour;
using Wheel = SWheeledVehicleWheel;

// One row ties an element id to the float it fills, so a further plain float setting needs a row
// in a table and no new branch in the readers.
template <class T>
struct FloatElement {
  unsigned id;
  float T::*member;
};
template <class T>
struct FlagElement {
  unsigned id;
  int32_t T::*member;
};

// These rows are searched before the wheel tables. An id listed in both would fill the vehicle's
// field and never reach the wheel, so ids must not repeat between them.
constexpr FloatElement<Wheeled> kWheeledFloats[] = {
    {0x5a96b6d2, &Wheeled::mass},
    {0xa5843d2f, &Wheeled::maxSteeringAngle},
    {0x1f5f76f6, &Wheeled::maxSpeedFullSteeringAngle},
    {0x0d4222c0, &Wheeled::coaxAzimuthLimit},
    {0x8407ce5b, &Wheeled::coaxElevationMin},
    {0xb80af102, &Wheeled::coaxElevationMax},
    {0x317ebb7a, &Wheeled::torque},
    {0xf1c23780, &Wheeled::minRPM},
    {0xee5ed483, &Wheeled::optRPM},
    {0xb4c07402, &Wheeled::maxRPM},
    {0x9ae43252, &Wheeled::torqueFactorAtMinRPM},
    {0xdfe671d0, &Wheeled::torqueFactorAtMaxRPM},
    {0xc42001cd, &Wheeled::resistanceFactorAtMinRPM},
    {0xdbbce2ce, &Wheeled::resistanceFactorAtOptRPM},
    {0x8122424f, &Wheeled::resistanceFactorAtMaxRPM},
    {0x8ab0d949, &Wheeled::downshiftRPM},
    {0x04cd5f28, &Wheeled::upshiftRPM},
    {0x60655b80, &Wheeled::primaryTransmissionRatio},
    {0x66ecf685, &Wheeled::clutchDelayTime},
    {0xd9788ac1, &Wheeled::reverseGearRatio},
    {0xf4b9f186, &Wheeled::wheelsMinTimeToBlock},
    {0x95410e91, &Wheeled::airDensity},
    {0x9b7f86d9, &Wheeled::frontalArea},
    {0xac533cfd, &Wheeled::dragCoefficient},
    {0x4ca5ceaf, &Wheeled::liftCoefficient},
    {0x007edea9, &Wheeled::normalSpinDamping},
    {0xc5d11536, &Wheeled::collisionSpinDamping},
    {0xd091e747, &Wheeled::collisionThreshold},
    {0xf630520a, &Wheeled::frictionEqualizer},
    {0x924fd60a, &Wheeled::torqueRollFactor},
    {0x394115f0, &Wheeled::torquePitchFactor},
    {0x0adf8028, &Wheeled::torqueYawFactor},
    {0x7c244be2, &Wheeled::extraTorqueFactor},
    {0x26da71aa, &Wheeled::maxVelocityForPositionalFriction},
    {0x49040b5c, &Wheeled::chassisUnitInertiaYaw},
    {0xbb559a73, &Wheeled::chassisUnitInertiaRoll},
    {0xa9b4b188, &Wheeled::chassisUnitInertiaPitch},
    {0xbd66daed, &Wheeled::minSkidmarkEnergy},
    {0xa8ed0e1f, &Wheeled::maxSkidmarkEnergy},
    {0xb67b5d5e, &Wheeled::maxSpeed},
    {0x53ac353c, &Wheeled::spare1},
    {0x455d967f, &Wheeled::spare2},
    {0xe81594cc, &Wheeled::HitPointThreshold},
    {0xd4d4e16b, &Wheeled::smokeThreshold},
    {0x0e04d57f, &Wheeled::MinimumHit},
    {0x8c54f239, &Wheeled::explosionInterval},
    {0xc51f0d3d, &Wheeled::wreckHideDelay},
    {0x841e1775, &Wheeled::SteerValue},
    {0xc49579a4, &Wheeled::forwardAcceleration},
    {0x2d02056f, &Wheeled::reverseAcceleration},
    {0xcde7ca62, &Wheeled::turretCoef},
    {0xc8de9f13, &Wheeled::coaxCoef},
    {0xc883ab48, &Wheeled::slopeChangePointX},
    {0xdabe58c3, &Wheeled::initialSlope},
    {0x008b9c4f, &Wheeled::deadZone},
};
constexpr FlagElement<Wheeled> kWheeledFlags[] = {{0xf4214a87, &Wheeled::autoReverse}};
constexpr unsigned kSkidPoints = 0x0d78a847;  // an integer

constexpr FloatElement<Wheel> kWheelFloats[] = {
    {0xcb84a9dc, &Wheel::radius},
    {0x7b4e879f, &Wheel::width},
    {0xa535fcce, &Wheel::wheelMass},
    {0xd43f8447, &Wheel::friction},
    {0xd6fb7f40, &Wheel::viscosityFriction},
    {0x7fb431da, &Wheel::maxFriction},
    {0x09088a03, &Wheel::forceFeedbackMultiplier},
    {0xea1709d2, &Wheel::torqueRatio},
    {0x9fe6646e, &Wheel::maxBrakingTorque},
    {0xfb11ced1, &Wheel::minPedalInputToBlock},
    {0x4af6e8a1, &Wheel::suspensionLength},
    {0xa0da3ba2, &Wheel::suspensionStrength},
    {0x7ac0a21d, &Wheel::dampingCompression},
    {0x0cf33ee6, &Wheel::dampingRelaxation},
};
constexpr FlagElement<Wheel> kWheelFlags[] = {
    {0x4c055f3e, &Wheel::doesSteer},
    {0x81d06a6e, &Wheel::isConnectedToHandbrake},
    {0x9c76df0e, &Wheel::skipJointPose},
};
// These four fit neither the float nor the flag table. Each must be named twice in
// ReadWheelElement: in the test for known ids and in the branch that reads it.
constexpr unsigned kWheelAxle = 0x3a392a5a;       // an integer
constexpr unsigned kWheelJoint = 0xf1433dc0;      // a name
constexpr unsigned kWheelHardpoint = 0x0f2ec470;  // a vector
constexpr unsigned kWheelDirection = 0xb5820a83;  // a vector

constexpr FloatElement<Treaded> kTreadedFloats[] = {
    {0x5a96b6d2, &Treaded::mass},
    {0xa4c1c432, &Treaded::maxSpeed},
    {0x5db26e61, &Treaded::reverseSpeed},
    {0xfa88c209, &Treaded::acceleration},
    {0x8a9e7f5a, &Treaded::deceleration},
    {0x5a413917, &Treaded::steerRate},
    {0x10cdd3c1, &Treaded::steerFactor},
    {0xd4e8390f, &Treaded::turretAzimuthLimit},
    {0x48499db0, &Treaded::turretTurnSpeed},
    {0x5dadd594, &Treaded::gunElevationMin},
    {0x61a0eacd, &Treaded::gunElevationMax},
    {0xa066c6c9, &Treaded::gunElevationSpeed},
    {0x0d4222c0, &Treaded::coaxAzimuthLimit},
    {0x8407ce5b, &Treaded::coaxElevationMin},
    {0xb80af102, &Treaded::coaxElevationMax},
    {0xe36a9043, &Treaded::pitchReorientStrength},
    {0xa387c7c2, &Treaded::pitchReorientDamping},
    {0xa46e61d8, &Treaded::rollReorientStrength},
    {0xc41d89ff, &Treaded::rollReorientDamping},
    {0xe81594cc, &Treaded::HitPointThreshold},
    {0xd4d4e16b, &Treaded::smokeThreshold},
    {0x0e04d57f, &Treaded::MinimumHit},
    {0x8c54f239, &Treaded::explosionInterval},
    {0xc51f0d3d, &Treaded::wreckHideDelay},
    {0x841e1775, &Treaded::SteerValue},
    {0xc49579a4, &Treaded::forwardAcceleration},
    {0x2d02056f, &Treaded::reverseAcceleration},
    {0xcde7ca62, &Treaded::turretCoef},
    {0xc8de9f13, &Treaded::coaxCoef},
    {0xd5b7d723, &Treaded::treadScrollScale},
};
constexpr FlagElement<Treaded> kTreadedFlags[] = {{0xd5617dc6, &Treaded::turretLimited}};
constexpr unsigned kTreadAdjust0 = 0x10f51801;  // texts
constexpr unsigned kTreadAdjust1 = 0xb186b090;

// The timing block's elements in block order (the treaded record has one more).
constexpr unsigned kAITimings[] = {0xa17d39f7, 0x7f03c2d0, 0xbb2133eb, 0xf6018805, 0xadb4ef8a, 0x304d3c2c, 0xa95758d7};
// ReadAITiming indexes this table up to the count its caller passes, so a block longer than the
// table would read past its end. The check ties the length to the treaded record, the longer of
// the two.
static_assert(std::size(kAITimings) == Treaded::kNumAITimings);

// The parser callbacks get no record passed in, so the open element's state lives here. There is
// one record of each kind, which means one document is read at a time and vehicle elements do not
// nest.
int s_currentStruct = kNone;
Wheeled s_wvb;
Treaded s_tvb;

template <class T, size_t N>
bool ReadFloat(const FloatElement<T> (&table)[N], unsigned id, const char** attributes, T& record) {
  for (const FloatElement<T>& e : table) {
    if (e.id != id) continue;
    // The result of the query is not looked at: true means that the id belongs to this table, not
    // that a value was read. Callers use it to stop searching.
    Parser::AttQueryFloat32(attributes, kAttValue, record.*e.member);
    return true;
  }
  return false;
}

// Booleans are decimal integers: "true" reads as false.
template <class T, size_t N>
bool ReadFlag(const FlagElement<T> (&table)[N], unsigned id, const char** attributes, T& record) {
  for (const FlagElement<T>& e : table) {
    if (e.id != id) continue;
    bool value = false;
    // The flag is written only when the query succeeds, so an element without a usable value keeps
    // what the record already held. The record stores 0 or 1 in an int32_t.
    if (Parser::AttQueryBool(attributes, kAttValue, value)) record.*e.member = value ? 1 : 0;
    return true;
  }
  return false;
}

// X, Y and Z; the fourth component stays as it is (0 after a reset).
void ReadVector(const char** attributes, CVector4& out) {
  Parser::AttQueryFloat32(attributes, kAttX, out.m_x);
  Parser::AttQueryFloat32(attributes, kAttY, out.m_y);
  Parser::AttQueryFloat32(attributes, kAttZ, out.m_z);
}

bool ReadAITiming(unsigned id, const char** attributes, float* timings, int count) {
  // The position in kAITimings is also the index in the record: 0xbb2133eb stands at position 2
  // and fills timings[2]. With a count below the table's length, the last ids go unmatched and the
  // caller treats them as not being timings.
  for (int i = 0; i < count; ++i) {
    if (kAITimings[i] != id) continue;
    Parser::AttQueryFloat32(attributes, kAttValue, timings[i]);
    return true;
  }
  return false;
}

// The record an open element fills, or null (debug print) when the count has reached its limit.
template <class T>
T* Current(T* entries, int32_t count, int capacity, const char* what) {
  // The count of finished entries is also the index of the open one. With 2 wheels closed,
  // entries[2] is the third wheel, still being filled. At count == capacity that index would lie
  // past the array, hence the null.
  if (count < capacity) return &entries[count];
  SysPrintMsg("XmlVehicleHandler: more than %d %s; ignored\n", capacity, what);
  return nullptr;
}

// The next entry of a list of names; beyond the list's capacity the entry is ignored.
void AppendName(const char** attributes, uint32_t* list, int32_t& count, int capacity, const char* what) {
  uint32_t* name = Current(list, count, capacity, what);
  if (!name) return;
  *name = 0;
  // The entry is counted whatever the query returns, so each name element below the limit takes
  // one place in the list. Names are counted at their opening, because one element holds the whole
  // entry; wheels and links are counted at their closing.
  Parser::AttQueryCrc32CaseSen(attributes, kAttValue, *name);
  ++count;
}

// Text values keep at most 23 characters and their end mark.
void ReadText(const char** attributes, char (&out)[Treaded::kAdjustNameSize]) {
  const char* text = nullptr;
  if (!Parser::AttQueryString(attributes, kAttValue, text)) return;
  // strncpy fills the rest of the buffer with zeros for a short text, but leaves no end mark when
  // the text is as long as the buffer or longer. The next line overwrites the last byte for that
  // case. A failed query returns earlier and keeps the old text.
  std::strncpy(out, text, sizeof out);
  out[sizeof out - 1] = '\0';
}

// Closes one counted element; the count stops at the limit.
void Advance(int32_t& count, int capacity) {
  // At the limit the count stays put, so Current goes on returning null for later entries and the
  // count never exceeds the array's size.
  if (count < capacity) ++count;
}

bool ReadWheelElement(unsigned id, const char** attributes) {
  const auto named = [id](const auto& e) { return e.id == id; };
  // Whether the id belongs to a wheel is settled before a wheel is asked for. Calling Current
  // first would print the "more than" message for unrelated elements, such as gears, once the
  // wheels are full.
  const bool known = id == kWheelAxle || id == kWheelJoint || id == kWheelHardpoint || id == kWheelDirection ||
                     std::any_of(std::begin(kWheelFloats), std::end(kWheelFloats), named) ||
                     std::any_of(std::begin(kWheelFlags), std::end(kWheelFlags), named);
  if (!known) return false;
  Wheel* wheel = Current(s_wvb.wheels, s_wvb.numWheels, Wheeled::kMaxWheels, "wheels");
  // True although nothing was stored: the element is known, and false would send it on to the
  // switch, which would report it as unknown.
  if (!wheel) return true;
  if (id == kWheelAxle) {
    Parser::AttQueryInt32(attributes, kAttValue, wheel->axle);
  } else if (id == kWheelJoint) {
    Parser::AttQueryCrc32CaseSen(attributes, kAttValue, wheel->jointCrc);
  } else if (id == kWheelHardpoint) {
    ReadVector(attributes, wheel->hardpoint);
  } else if (id == kWheelDirection) {
    ReadVector(attributes, wheel->direction);
  } else if (!ReadFloat(kWheelFloats, id, attributes, *wheel)) {
    // Only flag ids can arrive here, since the test above let known ids through and the other
    // kinds have been tried. The result therefore needs no check.
    ReadFlag(kWheelFlags, id, attributes, *wheel);
  }
  return true;
}

void ReadGear(const char** attributes) {
  float* ratio = Current(s_wvb.gearRatios, s_wvb.numGears, Wheeled::kMaxGears, "gears");
  if (!ratio) return;
  Parser::AttQueryFloat32(attributes, kAttRatio, *ratio);
  // A gear is a single element with its ratio as an attribute, so it is counted at once. Current
  // has already ensured that numGears is below the limit.
  ++s_wvb.numGears;
}

int ElementStartWheeledVehicle(unsigned id, const char** attributes) {
  // The searches run from left to right and stop at the first that knows the id. ReadWheelElement
  // comes last of them, and what it rejects goes to the switch.
  if (ReadFloat(kWheeledFloats, id, attributes, s_wvb) || ReadFlag(kWheeledFlags, id, attributes, s_wvb) ||
      ReadAITiming(id, attributes, s_wvb.aiTiming, Wheeled::kNumAITimings) || ReadWheelElement(id, attributes))
    return 1;
  switch (id) {
    case kSkidPoints:
      Parser::AttQueryInt32(attributes, kAttValue, s_wvb.numSkidPoints);
      return 1;
    case kElementExtraGravity:
      ReadVector(attributes, s_wvb.extraGravity);
      return 1;
    case kElementGear:
      ReadGear(attributes);
      return 1;
    case kElementIntactPart:
      AppendName(attributes, s_wvb.intactParts, s_wvb.numIntactParts, Wheeled::kMaxParts, "intact parts");
      return 1;
    case kElementWreckPart:
      AppendName(attributes, s_wvb.wreckParts, s_wvb.numWreckParts, Wheeled::kMaxParts, "wreck parts");
      return 1;
    // Opening a wheel needs no work: wheels[numWheels] is already the entry its child elements
    // fill, and the closing element moves the count on. Nesting is not checked, so wheel settings
    // go to that entry wherever they stand in the vehicle.
    case kElementWheel:
    case kElementWheeledIgnored:
      return 1;
    default:
      SysPrintMsg("WARNING: XmlVehicleHandler: unknown wheeled vehicle element\n");
      return 0;
  }
}

int ElementEndWheeledVehicle(unsigned id) {
  if (id == kElementWheeledVehicle) {
    // The record is handed over at the closing element because only then have all its children
    // been read. The factory stores a copy, so s_wvb can be reset for the next vehicle.
    VehicleFactory::AddVehicleBehaviour(s_wvb);
    s_currentStruct = kNone;
    return 1;
  }
  if (id == kElementWheel) {
    Advance(s_wvb.numWheels, Wheeled::kMaxWheels);
    return 1;
  }
  return 0;
}

// "left" or "right" in any case; any other word leaves the side as it is.
void ReadSide(const char** attributes, int32_t& side) {
  // The comparison ignores case, so "LEFT" gives 0 and "Right" gives 1. Without a readable value
  // the side is not touched.
  const char* text = nullptr;
  if (!Parser::AttQueryString(attributes, kAttValue, text)) return;
  if (strcasecmp(text, "left") == 0) side = 0;
  if (strcasecmp(text, "right") == 0) side = 1;
}

void ReadRoadWheelElement(unsigned id, const char** attributes) {
  STreadedVehicleRoadWheel* wheel =
      Current(s_tvb.roadWheels, s_tvb.numRoadWheels, Treaded::kMaxRoadWheels, "road wheels");
  if (!wheel) return;
  // The ids differ, so at most one of these three lines acts on a call. A road wheel is thus
  // filled over several calls, all reaching the same entry until its element closes.
  if (id == kElementRoadWheelJoint) Parser::AttQueryCrc32CaseSen(attributes, kAttValue, wheel->jointCrc);
  if (id == kElementRoadWheelRadius) Parser::AttQueryFloat32(attributes, kAttValue, wheel->radius);
  if (id == kElementRoadWheelGroup) ReadSide(attributes, wheel->side);
}

void ReadLinkElement(unsigned id, const char** attributes) {
  STreadedVehicleRoadWheel* wheel =
      Current(s_tvb.roadWheels, s_tvb.numRoadWheels, Treaded::kMaxRoadWheels, "road wheels");
  if (!wheel) return;
  // Links are found in two steps: the open road wheel, then the open link in it. With 1 road wheel
  // and 2 links of the next one closed, the values go to roadWheels[1].links[2]. When the road
  // wheels are full, their links are dropped too.
  STreadedVehicleLink* link = Current(wheel->links, wheel->numLinks, STreadedVehicleRoadWheel::kMaxLinks, "links");
  if (!link) return;
  if (id == kElementLinkJoint) Parser::AttQueryCrc32CaseSen(attributes, kAttValue, link->jointCrc);
  if (id == kElementLinkWeight) Parser::AttQueryFloat32(attributes, kAttValue, link->weight);
}

// Every element is accepted; unknown ones are ignored without a message.
int ElementStartTreadedVehicle(unsigned id, const char** attributes) {
  if (ReadFloat(kTreadedFloats, id, attributes, s_tvb) || ReadFlag(kTreadedFlags, id, attributes, s_tvb) ||
      ReadAITiming(id, attributes, s_tvb.aiTiming, Treaded::kNumAITimings))
    return 1;
  switch (id) {
    case kElementExtraGravity:
      ReadVector(attributes, s_tvb.extraGravity);
      break;
    case kElementIntactPart:
      AppendName(attributes, s_tvb.intactParts, s_tvb.numIntactParts, Treaded::kMaxParts, "intact parts");
      break;
    case kElementWreckPart:
      AppendName(attributes, s_tvb.wreckParts, s_tvb.numWreckParts, Treaded::kMaxParts, "wreck parts");
      break;
    case kElementSuspensionJoint:
      AppendName(attributes, s_tvb.suspensionJoints, s_tvb.numSuspensionJoints, Treaded::kMaxSuspensionJoints,
                 "suspension joints");
      break;
    case kTreadAdjust0:
      ReadText(attributes, s_tvb.treadAdjust0);
      break;
    case kTreadAdjust1:
      ReadText(attributes, s_tvb.treadAdjust1);
      break;
    case kElementRoadWheelJoint:
    case kElementRoadWheelRadius:
    case kElementRoadWheelGroup:
      ReadRoadWheelElement(id, attributes);
      break;
    case kElementLinkJoint:
    case kElementLinkWeight:
      ReadLinkElement(id, attributes);
      break;
    // The opening of a road wheel or a link also ends here: as with wheels, the entry is picked by
    // the count, and the work is done when the element closes.
    default:
      break;
  }
  return 1;
}

int ElementEndTreadedVehicle(unsigned id) {
  switch (id) {
    case kElementTreadedVehicle:
      VehicleFactory::AddVehicleBehaviour(s_tvb);
      s_currentStruct = kNone;
      return 1;
    case kElementRoadWheel:
      Advance(s_tvb.numRoadWheels, Treaded::kMaxRoadWheels);
      return 1;
    case kElementLink:
      // Past the limit, numRoadWheels equals kMaxRoadWheels and would index beyond the array, so
      // the links of a refused road wheel are not counted. A link closes before the road wheel
      // around it, so the count still points at the link's owner here.
      if (s_tvb.numRoadWheels < Treaded::kMaxRoadWheels) {
        STreadedVehicleRoadWheel& wheel = s_tvb.roadWheels[s_tvb.numRoadWheels];
        Advance(wheel.numLinks, STreadedVehicleRoadWheel::kMaxLinks);
      }
      return 1;
    default:
      return 0;
  }
}

int ElementStartTopLevel(unsigned id, const char** attributes) {
  switch (id) {
    case kElementWheeledVehicle:
      // The same record serves each wheeled vehicle in turn, so it is reset before anything is
      // read; otherwise counts and values of the previous one would carry over. The reset must
      // also precede the name, which is stored in the same record.
      s_wvb.Reset();
      Parser::AttQueryCrc32CaseSen(attributes, kAttName, s_wvb.nameCrc);
      s_currentStruct = kWheeled;
      return 1;
    case kElementTreadedVehicle:
      s_tvb.Reset();
      Parser::AttQueryCrc32CaseSen(attributes, kAttName, s_tvb.nameCrc);
      s_currentStruct = kTreaded;
      return 1;
    // The enclosing element is accepted without a change of state, so its children are still read
    // at the top level.
    case kElementVehicle:
      return 1;
    default:
      SysPrintMsg("WARNING: XmlVehicleHandler: unknown vehicle element\n");
      return 0;
  }
}

}  // namespace

int ElementStart(const GameParser& /*parser*/, unsigned nameCrc, const char* /*name*/, const char** attributes) {
  // The open record is tested before the id. A treaded vehicle element inside an open wheeled one
  // is therefore not opened as a vehicle, but goes to the wheeled reader, which reports it as
  // unknown.
  switch (s_currentStruct) {
    case kNone:
      return ElementStartTopLevel(nameCrc, attributes);
    case kWheeled:
      return ElementStartWheeledVehicle(nameCrc, attributes);
    case kTreaded:
      return ElementStartTreadedVehicle(nameCrc, attributes);
    default:
      return 0;
  }
}

int ElementEnd(const GameParser& /*parser*/, unsigned nameCrc, const char* /*name*/) {
  switch (s_currentStruct) {
    case kWheeled:
      return ElementEndWheeledVehicle(nameCrc);
    case kTreaded:
      return ElementEndTreadedVehicle(nameCrc);
    // Outside a vehicle record, as when the enclosing "Vehicle" element closes, there is nothing
    // to hand over, and the closing is accepted.
    default:
      return 1;
  }
}

}  // namespace Xml::VehicleHandler
