// Holds only what start-up, the level loader and the level and frame loops call so far.
#pragma once

class CDrawContext;

class CUIManager {
 public:
  // Prepares the manager for the front end; no screen is loaded.
  static void Initialize();
  // Loads a UI screen by name (the front end's "main"); the stand-in keeps the name.
  static void LoadScreen(const char* name);
  // The last screen loaded since Initialize; "" for none.
  static const char* GetLoadedScreen() { return s_screen; }
  static void Update(float dt);
  static void Draw(CDrawContext* context, float dt);
  static void Shutdown();
  static void SetGameStateInGame(int state);
  static int GetGameState();

 private:
  static int s_gameState;
  static char s_screen[32];
};
