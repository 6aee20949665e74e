#pragma once
// Writes vehicle tuning documents: a "Vehicle" element holding "WheeledVehicle" and
// "TreadedVehicle" elements, each with its tuning elements in order.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tools {

// Element names for the tuning elements known only by identifier (the CRC-32 of the upper-cased
// name): any name with that identifier is read as the element.
inline constexpr const char* kTuningIntactPart = "INTACTPART_LYRLAXOW";            // 0xfe9283fd
inline constexpr const char* kTuningWreckPart = "WRECKPART_ZQARAGZD";              // 0x3291af50
inline constexpr const char* kTuningRoadWheel = "ROADWHEEL_NJWCATKC";              // 0x48bf4753
inline constexpr const char* kTuningLink = "LINK_GDGNAHDD";                        // 0x14010960
inline constexpr const char* kTuningTreadAdjust0 = "TREADADJUST_AIRSADVJ";         // 0x10f51801
inline constexpr const char* kTuningSuspensionJoint = "SUSPENSIONJOINT_XWVXAXEP";  // 0xf28c458b
inline constexpr const char* kTuningRoadWheelJoint = "ROADWHEELJOINT_JIWLABAZ";    // 0xbca29947
inline constexpr const char* kTuningLinkJoint = "LINKJOINT_IZVSAQUX";              // 0x2246bef3
inline constexpr const char* kTuningTurretLimited = "TURRETLIMITED_LQHCAFGJ";      // 0xd5617dc6

// A name for an element known only by its identifier: `prefix`, '_' and letters of P, Q, R and S
// chosen so that the CRC-32 of the upper-cased name is `id`. Empty when no such letters exist.
std::string TuningElementName(const std::string& prefix, uint32_t id);

struct TuningElement {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes = {};
  std::vector<TuningElement> children = {};
};

// An element carrying its value in "value".
TuningElement TuningValue(const std::string& name, const std::string& value);
// An element carrying "X", "Y" and "Z".
TuningElement TuningVector(const std::string& name, float x, float y, float z);
// A counted element ("Wheel", road wheels, links) holding its own elements.
TuningElement TuningGroup(const std::string& name, std::vector<TuningElement> children);

struct VehicleTuningDesc {
  bool treaded = false;
  std::string name;
  std::vector<TuningElement> elements;
};

std::string WriteVehicleTuning(const std::vector<VehicleTuningDesc>& vehicles);

}  // namespace tools
