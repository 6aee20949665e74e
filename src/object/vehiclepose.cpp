/*
 * Switches a skinned mesh between its intact and wreck parts; a negative count is raised to zero,
 * so that list is skipped.
 */
#include "object/vehiclepose_local.h"

#include <algorithm>

#include "anim/posemesh.h"

namespace VehiclePose {

namespace {

void SetShown(Dornal::Anim::Pose::Mesh& mesh, const uint32_t* parts, int count, bool shown) {
  for (int i = 0; i < count; ++i) shown ? mesh.Show(parts[i]) : mesh.Hide(parts[i]);
}

}  // namespace

void ShowParts(Dornal::Anim::Pose::Mesh* mesh, bool dead, const uint32_t* intact, int numIntact, const uint32_t* wreck,
               int numWreck) {
  if (!mesh) return;
  SetShown(*mesh, intact, std::max(numIntact, 0), !dead);
  // A part on both lists ends as this one says, because it is applied second.
  SetShown(*mesh, wreck, std::max(numWreck, 0), dead);
}

}  // namespace VehiclePose
