/*
 * Gives the one Game object its storage and starts its named job thread.
 */
#include "game_logic/game.h"

Game Game::s_Game;

namespace {
constexpr uint32_t kJobRecords = 3;
constexpr uint32_t kStackSize = 0x18000;
}  // namespace

bool Game::Init(const char* /*arg*/) {
  Thread::Init(kJobRecords, kStackSize);
  SetName("Background");
  return true;
}
