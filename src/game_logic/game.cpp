// Holds only what start-up and the level and frame loops call so far: the background job
// thread is not started yet (the job thread is built with the level loading).
#include "game_logic/game.h"

Game Game::s_Game;

bool Game::Init(const char* /*arg*/) { return true; }
