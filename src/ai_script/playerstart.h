#pragma once
// Player starts: the trigger objects of property class "Player". A restarting or respawning
// avatar is placed at one of them; in multiplayer the start is drawn among the team's starts of
// the current map variation that lie farthest from the other living avatars.

class IAvatarContext;

inline constexpr int kMaxPlayerStarts = 64;

// Trigger object indices of the level's player starts, in trigger order; the count is 0 until
// FindPlayerStarts runs and again after ShutdownAllTriggers.
extern int g_playerStartIndices[kMaxPlayerStarts];
extern int g_numPlayerStarts;

// Collects the starts (at most 64) while none are known.
void FindPlayerStarts();
// Places the avatar's scene node at a start. In multiplayer, with no start of the team in the
// map variation the team's last start is used, with no start of the team at all the first
// start; a level without starts leaves the avatar where it is (debug print).
void RestartPlayer(IAvatarContext& avatar, unsigned char team, bool unused);
// In a multiplayer team game the avatar's team (1 or 2); else 0.
int GetPlayerSpawnPointId(IAvatarContext* avatar);
