// Holds only what start-up, the level and frame loops and the player starts call so far.
#include "player/player.h"

void Player::Reset(int /*mode*/, int /*spawnOrSavePoint*/) {}
void Player::SetPlayerIndex(int /*index*/) {}
void Player::Init_GameStart() {}
void Player::SetHudTimer(float /*seconds*/) {}
void Player::PlayerTeleported() {}
