#pragma once
// Writes vehicle tuning documents: a "Vehicle" element holding "WheeledVehicle" and
// "TreadedVehicle" elements, each with its tuning elements in order.

#include <string>
#include <utility>
#include <vector>

namespace tools {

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
