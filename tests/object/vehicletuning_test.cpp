// Vehicle tuning documents read through the game parser into the factory's tuning tables.

#include "writers/vehicletuning.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "corelib/crc32.h"
#include "corelib/sysprint_host.h"
#include "loading/xml/gameparser.h"
#include "loading/xml/xmlgamecallbacks.h"
#include "object/vehicledata.h"
#include "object/vehiclefactory.h"

namespace {

using tools::TuningGroup;
using tools::TuningValue;
using tools::TuningVector;

// Writes vehicle tuning documents in memory, runs them through the game parser and checks what
// lands in the static wheeled and treaded tables. The tests describe a vehicle as a list of
// elements; Read turns the list into a document, and the two callbacks registered here for the
// vehicle element fill the tables as the parser meets it. Those tables outlive a test, so the
// fixture empties them on both sides of each one, and ReadWheeled and ReadTreaded count on finding
// their table empty. The list of callbacks is passed as a bare pointer without a length, so its
// last entry is all zeros.
const Xml::GameCallback kVehicleOnly[] = {
    {0x24C51A9C, &Xml::VehicleHandler::ElementStart, &Xml::VehicleHandler::ElementEnd},
    {0, nullptr, nullptr},
};

// Hashes the text with its case kept, so "Hood" and "hood" give different values. Element names
// are matched with CalcIString instead, which ignores case.
uint32_t Crc(const char* s) { return Qel::CRC32::CalcString(s); }

// A gear carries its number in a "Ratio" attribute, where the part and joint names use "value".
tools::TuningElement Gear(const char* ratio) { return {"Gear", {{"Ratio", ratio}}}; }

// One record limit: `elements(n)` writes n of the limited elements, numbered from 0; `count`
// and `last` read how many the record kept and the value of the last one kept.
template <class B>
struct VttLimitCase {
  // Must match the wording of the print exactly, since the check builds the expected refusal from
  // it and the limit.
  const char* what;  // as the refusal names it
  int limit;
  // A plain function pointer, so the lambdas in the case tables can't capture anything; what they
  // need comes in through n.
  std::vector<tools::TuningElement> (*elements)(int n);
  int (*count)(const B&);
  // Returned as double so that one type serves floats, small integers and 32-bit CRCs: a double
  // holds each of these exactly, and the comparison can be for equality.
  double (*last)(const B&);
  // The value of the element at the limit, not of the one past it. With gears numbered 1 to 5 and
  // a limit of 4 it is 4.0; a fifth gear written over the last slot would read 5.0.
  double lastWant;
};

// Calls `one` with 0 to n - 1 in order, so the element's position in the document can be told from
// its value.
std::vector<tools::TuningElement> VttNumbered(int n, tools::TuningElement (*one)(int i)) {
  std::vector<tools::TuningElement> out;
  for (int i = 0; i < n; ++i) out.push_back(one(i));
  return out;
}

// The number makes each name, and so its CRC, tell which element was kept: prefix "p" and 31 give
// "p31".
tools::TuningElement VttName(const char* element, const char* prefix, int i) {
  return {element, {{"value", prefix + std::to_string(i)}}};
}

class VehicleTuning : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tables are static, so records left by earlier code in the same process would break the
    // counts of one that the readers expect.
    VehicleFactory::Shutdown();
    Xml::SetGameCallbacks(kVehicleOnly);
  }
  void TearDown() override {
    Xml::SetGameCallbacks(nullptr);
    VehicleFactory::Shutdown();
  }
  // Hands over the whole document in one final call. Records are added to what the tables already
  // hold, and a failed ASSERT leaves only this function, so the caller still goes on to its own
  // checks.
  static void Read(const std::vector<tools::VehicleTuningDesc>& vehicles) {
    const std::string doc = tools::WriteVehicleTuning(vehicles);
    Xml::GameParser parser;
    ASSERT_TRUE(parser.ParseBuffer(doc.data(), int(doc.size()), Xml::PARSE_FINAL)) << doc;
  }
  // Needs an empty wheeled table, because it gives back entry 0. The reference points into the
  // static table and is good only until the next Shutdown. The count is checked with EXPECT since
  // ASSERT can't be used in a function that returns a value.
  static const SWheeledVehicleBehaviour& ReadWheeled(std::vector<tools::TuningElement> elements) {
    Read({{false, "Scout", std::move(elements)}});
    EXPECT_EQ(s_wheeledBehaviours.Count(), 1);
    return s_wheeledBehaviours[0];
  }
  // Uses a table of its own, so a test may call it after ReadWheeled without emptying anything in
  // between.
  static const STreadedVehicleBehaviour& ReadTreaded(std::vector<tools::TuningElement> elements) {
    Read({{true, "Tiger", std::move(elements)}});
    EXPECT_EQ(s_treadedBehaviours.Count(), 1);
    return s_treadedBehaviours[0];
  }
};

TEST_F(VehicleTuning, ANameAndAMassLeaveEveryOtherFieldZero) {
  const SWheeledVehicleBehaviour& got = ReadWheeled({TuningValue("mass", "1500")});
  SWheeledVehicleBehaviour want;
  // Gives the baseline for the byte comparison: whatever the document doesn't name must look as it
  // does after a Reset.
  want.Reset();
  want.nameCrc = Crc("Scout");
  want.mass = 1500.0f;
  // Compares whole records, so a stray write to a field that no one thought to check also fails
  // the test.
  EXPECT_EQ(std::memcmp(&got, &want, sizeof want), 0);

  const STreadedVehicleBehaviour& tank = ReadTreaded({});
  EXPECT_EQ(tank.nameCrc, Crc("Tiger"));
  EXPECT_EQ(tank.mass, -1.0f);  // no mass given
}

TEST_F(VehicleTuning, FieldsListsAndWheelsFillInElementOrder) {
  const SWheeledVehicleBehaviour& b = ReadWheeled({
      TuningValue("autoReverse", "true"),  // not a number: false
      TuningValue("MAXRPM", "5000"),       // names match in any case
      TuningValue("SkidPoints", "3"),
      TuningVector("extraGravity", 0, 0, -9.8f),
      Gear("3.5"),
      Gear("2.0"),
      Gear("1.25"),
      {tools::kTuningIntactPart, {{"value", "Hood"}}},
      {tools::kTuningWreckPart, {{"value", "hood"}}},
      TuningValue("Radius", "0.4"),  // before the first wheel closes: wheel 0
      TuningGroup("Wheel", {TuningValue("DoesSteer", "1")}),
      TuningGroup("Wheel", {TuningValue("Radius", "0.5"), TuningValue("JointCRC", "JO_Wheel_RR")}),
  });
  EXPECT_EQ(b.autoReverse, 0);
  EXPECT_EQ(b.maxRPM, 5000.0f);
  EXPECT_EQ(b.numSkidPoints, 3);
  EXPECT_EQ(b.extraGravity.m_z, -9.8f);
  // The element gives only x, y and z; the fourth component must still come out as 0.
  EXPECT_EQ(b.extraGravity.m_w, 0.0f);
  ASSERT_EQ(b.numGears, 3);
  EXPECT_EQ(b.gearRatios[0], 3.5f);
  EXPECT_EQ(b.gearRatios[1], 2.0f);
  EXPECT_EQ(b.gearRatios[2], 1.25f);
  ASSERT_EQ(b.numIntactParts, 1);
  EXPECT_EQ(b.intactParts[0], Crc("Hood"));
  EXPECT_EQ(b.wreckParts[0], Crc("hood"));  // case kept
  // The loose Radius ahead of the groups fills slot 0 without counting as a wheel, so two groups
  // give 2, not 3. The first group then adds its steering flag to the same slot and leaves the
  // radius of 0.4 alone.
  ASSERT_EQ(b.numWheels, 2);
  EXPECT_EQ(b.wheels[0].radius, 0.4f);
  EXPECT_EQ(b.wheels[0].doesSteer, 1);
  EXPECT_EQ(b.wheels[1].radius, 0.5f);
  EXPECT_EQ(b.wheels[1].jointCrc, Crc("JO_Wheel_RR"));
}

// Beyond a record's limits nothing is written: a fifth gear, a seventh wheel, a 33rd part.
TEST_F(VehicleTuning, ElementsBeyondTheRecordsLimitsAreIgnored) {
  std::vector<tools::TuningElement> elements;
  for (const char* ratio : {"4", "3", "2", "1", "0.5"}) elements.push_back(Gear(ratio));
  for (int i = 1; i <= 7; ++i) elements.push_back(TuningGroup("Wheel", {TuningValue("Axle", std::to_string(i))}));
  for (int i = 0; i < 33; ++i) elements.push_back({tools::kTuningIntactPart, {{"value", "p" + std::to_string(i)}}});
  // Placed after all the surplus elements, so it arrives only if the refusals don't stop the
  // reading of the record.
  elements.push_back(TuningValue("mass", "900"));
  const SWheeledVehicleBehaviour& b = ReadWheeled(elements);
  EXPECT_EQ(b.numGears, 4);
  EXPECT_EQ(b.gearRatios[3], 1.0f);
  ASSERT_EQ(b.numWheels, 6);
  // Axles run from 1 to 7, so slot 5 holds 6; a 7 here would mean that the refused wheel's
  // children were written over the last one kept.
  EXPECT_EQ(b.wheels[5].axle, 6);
  EXPECT_EQ(b.numIntactParts, 32);
  EXPECT_EQ(b.intactParts[31], Crc("p31"));
  // The document has no wreck parts, so the 33rd intact part must not turn up in this list either.
  EXPECT_EQ(b.numWreckParts, 0);
  EXPECT_EQ(b.mass, 900.0f);  // the record still reads on

  std::vector<tools::TuningElement> tank;
  // Each of the 25 wheels has its index as radius and three links, which tests the wheel limit and
  // the limit of links within a wheel together.
  for (int i = 0; i < 25; ++i) {
    tank.push_back(TuningGroup(
        tools::kTuningRoadWheel,
        {TuningValue("Radius", std::to_string(i)), TuningGroup(tools::kTuningLink, {TuningValue("Weight", "0.5")}),
         TuningGroup(tools::kTuningLink, {TuningValue("Weight", "0.25")}),
         TuningGroup(tools::kTuningLink, {TuningValue("Weight", "9")})}));
  }
  for (int i = 0; i < 7; ++i) tank.push_back({tools::kTuningSuspensionJoint, {{"value", "s" + std::to_string(i)}}});
  const STreadedVehicleBehaviour& t = ReadTreaded(tank);
  ASSERT_EQ(t.numRoadWheels, 24);
  // The 25th wheel carries radius 24, so 23 shows that its children didn't reach the last wheel
  // kept.
  EXPECT_EQ(t.roadWheels[23].radius, 23.0f);
  EXPECT_EQ(t.roadWheels[23].numLinks, 2);
  // The third link's weight of 9 is dropped and the second stays.
  EXPECT_EQ(t.roadWheels[23].links[1].weight, 0.25f);
  EXPECT_EQ(t.numSuspensionJoints, 6);
}

// Every limit refuses exactly the element past it, with a print naming the limit, and the record
// reads on; at the limit itself nothing is refused.
TEST_F(VehicleTuning, EachRecordLimitRefusesItsExtraElementWithAPrint) {
  using W = SWheeledVehicleBehaviour;
  using T = STreadedVehicleBehaviour;
  const VttLimitCase<W> wheeled[] = {
      {"gears", 4, [](int n) { return VttNumbered(n, [](int i) { return Gear(std::to_string(i + 1).c_str()); }); },
       [](const W& b) { return int(b.numGears); }, [](const W& b) { return double(b.gearRatios[3]); }, 4.0},
      {"intact parts", 32,
       [](int n) { return VttNumbered(n, [](int i) { return VttName(tools::kTuningIntactPart, "p", i); }); },
       [](const W& b) { return int(b.numIntactParts); }, [](const W& b) { return double(b.intactParts[31]); },
       double(Crc("p31"))},
      {"wreck parts", 32,
       [](int n) { return VttNumbered(n, [](int i) { return VttName(tools::kTuningWreckPart, "w", i); }); },
       [](const W& b) { return int(b.numWreckParts); }, [](const W& b) { return double(b.wreckParts[31]); },
       double(Crc("w31"))},
      {"wheels", 6,
       [](int n) {
         // Axles count from 1, so the sixth wheel reads 6.
         return VttNumbered(n,
                            [](int i) { return TuningGroup("Wheel", {TuningValue("Axle", std::to_string(i + 1))}); });
       },
       [](const W& b) { return int(b.numWheels); }, [](const W& b) { return double(b.wheels[5].axle); }, 6.0},
  };
  const VttLimitCase<T> treaded[] = {
      {"suspension joints", 6,
       [](int n) { return VttNumbered(n, [](int i) { return VttName(tools::kTuningSuspensionJoint, "s", i); }); },
       [](const T& b) { return int(b.numSuspensionJoints); }, [](const T& b) { return double(b.suspensionJoints[5]); },
       double(Crc("s5"))},
      {"road wheels", 24,
       [](int n) {
         // Radii count from 0, unlike the axles above, so the 24th wheel reads 23.
         return VttNumbered(
             n, [](int i) { return TuningGroup(tools::kTuningRoadWheel, {TuningValue("Radius", std::to_string(i))}); });
       },
       [](const T& b) { return int(b.numRoadWheels); }, [](const T& b) { return double(b.roadWheels[23].radius); },
       23.0},
      {"links", 2,
       [](int n) {
         std::vector<tools::TuningElement> links = VttNumbered(
             n, [](int i) { return TuningGroup(tools::kTuningLink, {TuningValue("Weight", std::to_string(i + 1))}); });
         // The limit on links holds within one road wheel, so all of them go into a single group
         // and are read back from wheel 0.
         return std::vector<tools::TuningElement>{TuningGroup(tools::kTuningRoadWheel, links)};
       },
       [](const T& b) { return int(b.roadWheels[0].numLinks); },
       [](const T& b) { return double(b.roadWheels[0].links[1].weight); }, 2.0},
  };
  // Runs one case at its limit and one past it. `read` picks the table, which lets the same checks
  // serve both kinds of record.
  auto check = [this](const auto& c, auto read) {
    for (int extra : {0, 1}) {
      std::vector<tools::TuningElement> elements = c.elements(c.limit + extra);
      elements.push_back(TuningValue("mass", "900"));
      // The print must be on, and the capture started, before the document is read, since the
      // refusals are printed during parsing.
      SysPrintMsgSetVerbose(true);
      testing::internal::CaptureStderr();
      const auto& b = read(elements);
      const std::string printed = testing::internal::GetCapturedStderr();
      SysPrintMsgSetVerbose(false);
      const std::string refusal = "more than " + std::to_string(c.limit) + " " + c.what + "; ignored";
      // Checks both directions at once: the refusal must be there with one element too many and
      // absent at the limit.
      EXPECT_EQ(printed.find(refusal) != std::string::npos, extra == 1) << c.what << " +" << extra << ": " << printed;
      EXPECT_EQ(c.count(b), c.limit) << c.what << " +" << extra;
      EXPECT_EQ(c.last(b), c.lastWant) << c.what << " +" << extra;
      EXPECT_EQ(b.mass, 900.0f) << c.what << " +" << extra;  // the record reads on
      // Empties the table for the next round, whose reader expects a single record. `b` points
      // into that table, so its last use has to come before this.
      TearDown();
      SetUp();
    }
  };
  // The written return type keeps the reference into the table; with a deduced one the lambda
  // would return a copy of the record.
  for (const auto& c : wheeled) check(c, [](const auto& e) -> const W& { return ReadWheeled(e); });
  for (const auto& c : treaded) check(c, [](const auto& e) -> const T& { return ReadTreaded(e); });
}

TEST_F(VehicleTuning, RoadWheelsTheirSidesLinksAndTreadNames) {
  const STreadedVehicleBehaviour& t = ReadTreaded({
      TuningValue(tools::kTuningTurretLimited, "1"),
      {tools::kTuningTreadAdjust0, {{"value", "TreadAdjustLeft_01234567890123"}}},  // 30 characters
      TuningGroup(tools::kTuningRoadWheel,
                  {TuningValue(tools::kTuningRoadWheelJoint, "JO_RW_L1"), TuningValue("Group", "Left"),
                   TuningGroup(tools::kTuningLink,
                               {TuningValue(tools::kTuningLinkJoint, "JO_S1"), TuningValue("Weight", "0.75")})}),
      TuningGroup(tools::kTuningRoadWheel, {TuningValue("Group", "RIGHT"), TuningValue("Group", "middle")}),
      TuningGroup(tools::kTuningRoadWheel, {TuningValue("Group", "lEfT")}),
      TuningValue("NotATankElement", "1"),  // accepted silently
  });
  EXPECT_EQ(t.turretLimited, 1);
  // The name of 30 characters is cut to its first 23, and the comparison also needs the terminator
  // right after them.
  EXPECT_STREQ(t.treadAdjust0, "TreadAdjustLeft_0123456");
  ASSERT_EQ(t.numRoadWheels, 3);
  EXPECT_EQ(t.roadWheels[0].jointCrc, Crc("JO_RW_L1"));
  EXPECT_EQ(t.roadWheels[0].side, 0);
  ASSERT_EQ(t.roadWheels[0].numLinks, 1);
  EXPECT_EQ(t.roadWheels[0].links[0].jointCrc, Crc("JO_S1"));
  EXPECT_EQ(t.roadWheels[0].links[0].weight, 0.75f);
  EXPECT_EQ(t.roadWheels[1].side, 1);  // "middle" leaves it
  // The side doesn't carry over from the wheel before, which was 1, and the group name matches in
  // mixed case.
  EXPECT_EQ(t.roadWheels[2].side, 0);
}

// The wheeled table holds two kinds: a third is refused. The level's end empties the tables and
// the next level's tuning fills them from the first entry.
TEST_F(VehicleTuning, TablesRefuseExtrasAndRefillAfterShutdown) {
  SysPrintMsgSetVerbose(true);
  testing::internal::CaptureStderr();
  // The treaded record comes after the refused third wheeled one, to show that a refusal doesn't
  // stop the rest of the document.
  Read({{false, "A", {}}, {false, "B", {}}, {false, "C", {}}, {true, "T", {}}});
  const std::string printed = testing::internal::GetCapturedStderr();
  SysPrintMsgSetVerbose(false);
  char refused[64];
  std::snprintf(refused, sizeof refused, "wheeled tuning %08x beyond the table's 2", unsigned(Crc("C")));
  EXPECT_NE(printed.find(refused), std::string::npos) << printed;
  ASSERT_EQ(s_wheeledBehaviours.Count(), 2);
  EXPECT_EQ(s_wheeledBehaviours[1].nameCrc, Crc("B"));
  EXPECT_EQ(s_treadedBehaviours.Count(), 1);
  VehicleFactory::Shutdown();
  EXPECT_EQ(s_wheeledBehaviours.Count(), 0);
  EXPECT_EQ(s_treadedBehaviours.Count(), 0);
  // Shutdown empties the tables but leaves the parser callbacks registered, so another document
  // can be read without a new SetUp.
  Read({{false, "D", {}}});
  ASSERT_EQ(s_wheeledBehaviours.Count(), 1);
  EXPECT_EQ(s_wheeledBehaviours[0].nameCrc, Crc("D"));
}

// Elements known only by their identifiers reach their fields under the names made for them;
// each name is the prefix, '_' and letters that stay as they are when upper-cased.
TEST_F(VehicleTuning, NamesMadeForIdentifiersReachTheirFields) {
  // Pairs an element identifier with the record field it must reach, as a pointer to member.
  struct Case {
    uint32_t id;
    float STreadedVehicleBehaviour::*field;
  };
  const Case cases[] = {{0xa4c1c432, &STreadedVehicleBehaviour::maxSpeed},
                        {0x5db26e61, &STreadedVehicleBehaviour::reverseSpeed},
                        {0xe36a9043, &STreadedVehicleBehaviour::pitchReorientStrength},
                        {0xc51f0d3d, &STreadedVehicleBehaviour::wreckHideDelay}};
  std::vector<tools::TuningElement> elements;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string name = tools::TuningElementName("E", cases[i].id);
    ASSERT_EQ(name.rfind("E_", 0), 0u) << name;
    // The search starts at index 2, just past "E_", and fails on any character other than the four
    // capitals allowed.
    EXPECT_EQ(name.find_first_not_of("PQRS", 2), std::string::npos) << name;
    EXPECT_EQ(Qel::CRC32::CalcIString(name.c_str()), cases[i].id) << name;
    // The values run from 1 to 4, so two identifiers with swapped fields would be noticed.
    elements.push_back(TuningValue(name, std::to_string(i + 1)));
  }
  const STreadedVehicleBehaviour& b = ReadTreaded(elements);
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(b.*cases[i].field, float(i + 1)) << std::hex << cases[i].id;
  // Any identifier at all: the letters give more free bits than the CRC has.
  for (uint32_t id : {0u, 0xffffffffu, 0x80000001u})
    EXPECT_EQ(Qel::CRC32::CalcIString(tools::TuningElementName("element", id).c_str()), id) << std::hex << id;
}

}  // namespace
