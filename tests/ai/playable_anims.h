#pragma once
// Animations a test soldier's package can play: each allowed (package, protocol) pair plays one
// message sub-state. An action whose animation the package lacks ends at once, so tests of
// actions that play on allow their pairs first. The task factory and the state go with the object.

#include <cstdint>
#include <vector>

#include "anim/taskfactory.h"
#include "character/state.h"
#include "writers/animstate.h"

namespace aitest {

class PlayableAnims {
 public:
  PlayableAnims()
      : m_block(tools::WriteAnimationState({{{"any", tools::StateMessage()}}, {}, {}})),
        m_state(Dornal::Character::State::Load(m_block.data(), int32_t(m_block.size()), "playable")) {}
  ~PlayableAnims() {
    Dornal::Anim::Pose::TaskFactory::Shutdown();
    m_state = nullptr;
    Dornal::Character::State::UnloadAll();
  }
  PlayableAnims(const PlayableAnims&) = delete;
  PlayableAnims& operator=(const PlayableAnims&) = delete;

  void Allow(unsigned package, unsigned protocol) {
    Dornal::Anim::Pose::TaskFactory::Instance()->RegisterFactory(package, protocol, m_state->GetSubstate(0));
  }

 private:
  std::vector<uint8_t> m_block;
  Dornal::Character::StateHandle m_state;
};

}  // namespace aitest
