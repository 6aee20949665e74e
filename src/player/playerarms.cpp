// Holds only what start-up, the level and frame loops and the gag actions call so far.
#include "player/playerarms.h"

void PlayerArms::InitClass() {}
void PlayerArms::ShutdownHandler() {}

void PlayerArms::PlaySpineAnimation(const char* name, int partition, int /*flags*/, float blend) {
  m_spine = name ? name : "";
  m_partition = partition;
  m_blend = blend;
}
