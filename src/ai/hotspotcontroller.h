// Holds only what the soldier's brain holds so far.
#pragma once

// One agent's view of the danger spots near it.
class HotSpotController {};
