#pragma once
// Writes a character's hit-box data as the disc stores it: box count at byte 2, 76-byte box
// records from byte 4, then the joint names, each record holding its name's offset.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct CharCollisionBoxDesc {
  std::array<float, 3> size{};  // full size
  std::array<float, 3> right{1.0f, 0.0f, 0.0f};
  std::array<float, 3> front{0.0f, 1.0f, 0.0f};
  std::array<float, 3> up{0.0f, 0.0f, 1.0f};
  std::array<float, 3> position{};
  std::string joint;
};

std::vector<uint8_t> WriteCharCollision(const std::vector<CharCollisionBoxDesc>& boxes);

}  // namespace tools
