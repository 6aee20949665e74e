#include "writers/vehicletuning.h"

#include <cstdio>

namespace tools {

namespace {

std::string FloatText(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", double(v));
  return text;
}

void Write(const TuningElement& e, std::string& out) {
  out += "<" + e.name;
  for (const auto& [name, value] : e.attributes) out += " " + name + "=\"" + value + "\"";
  if (e.children.empty()) {
    out += "/>\n";
    return;
  }
  out += ">\n";
  for (const TuningElement& child : e.children) Write(child, out);
  out += "</" + e.name + ">\n";
}

}  // namespace

TuningElement TuningValue(const std::string& name, const std::string& value) { return {name, {{"value", value}}}; }

TuningElement TuningVector(const std::string& name, float x, float y, float z) {
  return {name, {{"X", FloatText(x)}, {"Y", FloatText(y)}, {"Z", FloatText(z)}}};
}

TuningElement TuningGroup(const std::string& name, std::vector<TuningElement> children) {
  return {name, {}, std::move(children)};
}

std::string WriteVehicleTuning(const std::vector<VehicleTuningDesc>& vehicles) {
  std::string out = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Vehicle>\n";
  for (const VehicleTuningDesc& v : vehicles) {
    Write({v.treaded ? "TreadedVehicle" : "WheeledVehicle", {{"name", v.name}}, v.elements}, out);
  }
  out += "</Vehicle>\n";
  return out;
}

}  // namespace tools
