// Arbitrary text through the game parser as the vehicle tuning reader sees it, cut in two pieces
// at a point taken from the first byte; the records it files are read back and the tables emptied.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_seeds.h"
#include "game_logic/startup.h"
#include "loading/xml/gameparser.h"
#include "loading/xml/xmlgamecallbacks.h"
#include "object/vehicledata.h"
#include "object/vehiclefactory.h"
#include "writers/vehicletuning.h"

namespace {

using tools::TuningGroup;
using tools::TuningValue;

// One full wheeled vehicle with five gears, seven wheels and part names that differ only in case,
// followed by two vehicles with no elements, so that several records are filed from one document.
std::string WheeledDocument() {
  std::vector<tools::TuningElement> e = {TuningValue("mass", "1500"), TuningValue("autoReverse", "true"),
                                         tools::TuningVector("extraGravity", 0, 0, -9.8f)};
  for (const char* ratio : {"4", "3", "2", "1", "0.5"}) e.push_back({"Gear", {{"Ratio", ratio}}});
  e.push_back({tools::kTuningIntactPart, {{"value", "Hood"}}});
  e.push_back({tools::kTuningWreckPart, {{"value", "hood"}}});
  e.push_back(TuningValue("Radius", "0.4"));
  for (int i = 0; i < 7; ++i) e.push_back(TuningGroup("Wheel", {TuningValue("DoesSteer", "1")}));
  return tools::WriteVehicleTuning({{false, "Scout", e}, {false, "Second", {}}, {false, "Third", {}}});
}

// One treaded vehicle with 25 road wheels of three links each, 75 links in all. Each link names
// the same joint that the suspension element declares.
std::string TreadedDocument() {
  std::vector<tools::TuningElement> e = {{tools::kTuningTreadAdjust0, {{"value", "TreadAdjustLeft_01234567890123"}}},
                                         {tools::kTuningSuspensionJoint, {{"value", "JO_S1"}}}};
  const tools::TuningElement link = TuningGroup(tools::kTuningLink, {TuningValue(tools::kTuningLinkJoint, "JO_S1")});
  for (int i = 0; i < 25; ++i)
    e.push_back(TuningGroup(tools::kTuningRoadWheel, {TuningValue("Group", "Left"), link, link, link}));
  return tools::WriteVehicleTuning({{true, "Tiger", e}});
}

// Reads every filed record, so a bad count shows under the sanitizers.
float TouchRecords() {
  // The records' own counts bound these loops, so a count larger than its array turns into a read
  // outside it. Summing the values gives each read a use.
  float sum = 0.0f;
  for (int i = 0; i < s_wheeledBehaviours.Count(); ++i) {
    const SWheeledVehicleBehaviour& b = s_wheeledBehaviours[i];
    for (int g = 0; g < b.numGears; ++g) sum += b.gearRatios[g];
    for (int w = 0; w < b.numWheels; ++w) sum += b.wheels[w].radius;
    // Reads the last part in use: a count of 3 reads index 2. A count of 0 falls back to index 0,
    // which avoids an index of -1.
    sum += float(b.intactParts[b.numIntactParts ? b.numIntactParts - 1 : 0]);
  }
  for (int i = 0; i < s_treadedBehaviours.Count(); ++i) {
    const STreadedVehicleBehaviour& b = s_treadedBehaviours[i];
    for (int r = 0; r < b.numRoadWheels; ++r)
      for (int l = 0; l < b.roadWheels[r].numLinks; ++l) sum += b.roadWheels[r].links[l].weight;
    sum += float(b.suspensionJoints[b.numSuspensionJoints ? b.numSuspensionJoints - 1 : 0]);
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  for (const auto& [name, text] : {std::pair{"wheeled", WheeledDocument()}, std::pair{"treaded", TreadedDocument()}}) {
    // The first byte asks for a cut at half the text, but only its low 8 bits fit: a text of 1000
    // bytes gives 500, stored as 244, and the target then cuts at 244.
    std::vector<uint8_t> seed = {uint8_t(text.size() / 2)};
    seed.insert(seed.end(), text.begin(), text.end());
    fuzzseeds::Write(folder, name, seed);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The comma expression installs the callbacks once, on the first input, and yields true.
  static const bool ready = (InstallXmlGameCallbacks(), true);
  fuzzseeds::RequireSetUp(ready, "vehicle_xml");
  if (size < 1) return 0;
  const char* text = reinterpret_cast<const char*>(data + 1);
  const int length = int(size - 1);
  // The cut lies between 0 and the length, both included, so either piece may be empty. For 10
  // bytes of text, a first byte of 25 gives 25 % 11 = 3, which leaves pieces of 3 and 7 bytes. It
  // never exceeds 255, however long the text is.
  const int cut = length ? data[0] % (length + 1) : 0;
  Xml::GameParser parser;
  // The final piece is parsed only if the first was accepted.
  if (parser.ParseBuffer(text, cut, Xml::PARSE_MORE) && parser.ParseBuffer(text + cut, length - cut, Xml::PARSE_FINAL))
    fuzzseeds::PassedFirstCheck();
  // A document cut inside a vehicle leaves its record open: close it, so every input starts
  // outside a vehicle.
  Xml::VehicleHandler::ElementEnd(parser, 0x7fd18782, "WheeledVehicle");
  // Both end handlers are called whatever the input held, as it may have stopped inside either
  // kind of vehicle.
  Xml::VehicleHandler::ElementEnd(parser, 0x2ee651d3, "TreadedVehicle");
  // The volatile store keeps the optimiser from dropping the reads. They must come before the
  // shutdown below, which empties the tables for the next input.
  volatile float sink = TouchRecords();
  (void)sink;
  VehicleFactory::Shutdown();
  return 0;
}
