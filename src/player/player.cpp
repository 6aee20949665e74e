// Holds only what start-up and the level and frame loops call so far.
#include "player/player.h"

void Player::Reset(int /*mode*/, int /*spawnOrSavePoint*/) {}
void Player::SetPlayerIndex(int /*index*/) {}
void Player::Init_GameStart() {}
void Player::SetHudTimer(float /*seconds*/) {}
