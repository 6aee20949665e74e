// Holds only what the targeting of squad members asks so far.
#pragma once

struct FlexPropList;

namespace AI {

// The objective points a squad walks through. No points exist yet: every group matches.
class ObjectiveController {
 public:
  // Whether the current objective point accepts a target of these broadcast groups.
  bool DoesTargetGroupMatch(const FlexPropList* /*groups*/) const { return true; }
};

}  // namespace AI
