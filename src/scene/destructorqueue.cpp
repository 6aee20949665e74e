// Holds only what start-up and the level and frame loops call so far.
#include "scene/destructorqueue.h"

void CDestructorQueue::InitClass() {}
void CDestructorQueue::Execute() {}
void CDestructorQueue::Reset() {}
