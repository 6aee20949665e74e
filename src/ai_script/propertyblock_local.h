#pragma once
// The check of a stored block yields the conversion to apply: every 32-bit pointer slot with
// its target. Nothing is converted until the whole block has passed.

#include <cstdint>
#include <span>
#include <vector>

namespace propblock {

inline constexpr uint32_t kNoTarget = 0xffffffffu;   // the slot becomes null
inline constexpr uint32_t kEmptyList = 0xfffffffeu;  // the slot points at the shared empty list
inline constexpr uint32_t kSelf = 0xfffffffdu;       // the slot points at itself (empty leaf lists)

struct Patch {
  uint32_t slot;    // offset of the slot in its block
  uint32_t target;  // offset in the block, or one of the codes above
};

struct Plan {
  std::vector<Patch> patches;
  uint32_t stringArea = 0;
  std::vector<uint32_t> emptyVolumes;  // offsets of node counts written as 0 (volumes left out)
};

bool CheckPropertyBlock(std::span<const uint8_t> block, Plan& plan);
bool CheckPropTree(std::span<const uint8_t> block, Plan& plan);
// Writes every patch (targets are block offsets; the shared empty list and self codes as named).
void ApplyPlan(uint8_t* block, const Plan& plan);

}  // namespace propblock
