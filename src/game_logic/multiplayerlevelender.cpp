// Holds only what start-up and the level and frame loops call so far.
#include "game_logic/multiplayerlevelender.h"

void MultiPlayerLevelEnder::InitClass() {}
void MultiPlayerLevelEnder::AddToSceneGraph(int /*team*/, int /*player*/, float /*frames*/, bool /*a*/, bool /*b*/) {}
// No level ender is in the scene, so none holds its static camera.
bool MultiPlayerLevelEnder::UsesStaticCamera() { return false; }
