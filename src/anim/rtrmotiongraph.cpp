// Holds only what start-up and the level and frame loops call so far.
#include "anim/rtrmotiongraph.h"

void RTRMotionGraph::InitClass() {}
void RTRMotionGraph::Init() {}
void RTRMotionGraph::Shutdown() {}
