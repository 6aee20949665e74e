#pragma once
// Builds the resources of the input manager: controller configurations ("ControllerConfigType":
// an index and key bindings of action and key CRCs) and stick tuning ("ControllerTuningType":
// the y of three points of each response curve and four turning values).

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "writers/resourcestream.h"

namespace tools {

struct ControllerConfigDesc {
  uint32_t id = 0;                                      // the resource id
  std::optional<int32_t> index;                         // the "Index" field; absent: not written
  std::vector<std::pair<uint32_t, uint32_t>> bindings;  // {action CRC, key CRC}
};

struct ControllerTuningDesc {
  uint32_t id = 0;
  float pitch[3] = {};  // y of the pitch curve's points at 0.4, 0.7 and 0.99
  float yaw[3] = {};
  std::optional<float> yawSpeed, pitchSpeed, turnBoost, turnRampTime;  // written when given
};

StreamResource ControllerConfigResource(const ControllerConfigDesc& desc);
StreamResource ControllerTuningResource(const ControllerTuningDesc& desc);

}  // namespace tools
