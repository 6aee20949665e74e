// Holds only what start-up and the level and frame loops call so far.
#include "sound/soundman.h"

namespace Velmora {

void SoundMan::Update(float /*dt*/) {}

}  // namespace Velmora
