// Holds only what the sound manager calls so far: the per-frame service of the ambient stream module.
#pragma once

namespace Velmora {

class SoundEvent {
 public:
  virtual ~SoundEvent() = default;
  // Run once a frame for the ambient stream module.
  virtual void Special1() {}
};

}  // namespace Velmora
