// Holds only what the player starts call so far.
#pragma once

class Player;
class SceneNode;

// An avatar of the scene (CScene::GetAvatar): a player or another controlled body.
class IAvatarContext {
 public:
  virtual ~IAvatarContext() = default;
  // The Player, or null.
  virtual Player* AsPlayer() { return nullptr; }
  // 0 none, 1 and 2 the two multiplayer teams.
  virtual int GetTeamEnum() const { return 0; }
  virtual float GetHealth() const { return 0.0f; }
  // The avatar's scene node, or null.
  virtual SceneNode* GetSceneNode() { return nullptr; }
};
