// Holds only what start-up and the level and frame loops call so far.
#pragma once

class CDrawContext;

class CUIManager {
 public:
  static void Update(float dt);
  static void Draw(CDrawContext* context, float dt);
  static void Shutdown();
  static void SetGameStateInGame(int state);
  static int GetGameState();

 private:
  static int s_gameState;
};
