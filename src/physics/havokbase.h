// Holds only what start-up and the level and frame loops call so far.
#pragma once

// Routes the physics kit's allocations to the program's allocator; once at start-up.
void FixHavokAlloc();
void InitHavokBase();
void ShutdownHavokBase();
void ReleaseHavokWorld();
