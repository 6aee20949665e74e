// Holds only what the player starts, the gag actions and the multiplayer round call so far.
#pragma once

class CCamera;
class Player;
class SceneNode;

// An avatar of the scene (CScene::GetAvatar): a player or another controlled body.
class IAvatarContext {
 public:
  // Control masks of Enable and Disable that the attach and lock actions use.
  static constexpr unsigned long kControlAttached = 0x10;
  static constexpr unsigned long kControlMove = 0x300;
  static constexpr unsigned long kControlLocked = 0x800;

  virtual ~IAvatarContext() = default;
  // The Player, or null.
  virtual Player* AsPlayer() { return nullptr; }
  // 0 none, 1 and 2 the two multiplayer teams.
  virtual int GetTeamEnum() const { return 0; }
  virtual float GetHealth() const { return 0.0f; }
  virtual float GetHealthMax() const { return 0.0f; }
  // 0-3.
  virtual int GetPlayerIndex() const { return 0; }
  // The avatar's scene node, or null.
  virtual SceneNode* GetSceneNode() { return nullptr; }
  virtual void Enable(unsigned long /*mask*/) {}
  virtual void Disable(unsigned long /*mask*/) {}
  // The camera the avatar's view is drawn from, or null.
  virtual CCamera* GetCamera() const { return nullptr; }
  virtual void Respawn() {}
  virtual void OnPlayerDied() {}
};
