#pragma once
// The reflex side's interest in a task: told when the task it watches finishes a playback cycle.

#include "scene/observer.h"

namespace Dornal::Reflex {

// Whoever keeps one watches it as a subject, so an observer that goes first is forgotten.
class IReflexObserver : public ISubject {
 public:
  virtual void OnPlaybackCycleEnd() = 0;
};

}  // namespace Dornal::Reflex
