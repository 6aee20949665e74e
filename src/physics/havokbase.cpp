// Holds only what start-up and the level and frame loops call so far.
#include "physics/havokbase.h"

void FixHavokAlloc() {}
void InitHavokBase() {}
void ShutdownHavokBase() {}
void ReleaseHavokWorld() {}
