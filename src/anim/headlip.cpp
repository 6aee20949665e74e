// Holds only what start-up and the level and frame loops call so far.
#include "anim/headlip.h"

void HeadLip::InitClass() {}
void HeadLip::PropagateJawValues() {}
