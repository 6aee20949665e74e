// Holds only what start-up and the level and frame loops call so far.
#pragma once

class CScreen;
class CSprite;

// The loading screens.
class CStaticScreen {
 public:
  void Init(CScreen* screen);
  void StartLoading();
  void StopLoading();
  void DrawScreens();
  void DrawLoadingText();
  void DrawLoadingScreen(CSprite* sprite, int arg);
  // The loading bar at that fraction (0 to 1).
  void DrawLoadingProgress(float fraction);
  void ReturnAnyBorrowedMemory();

  // 2 while the front end waits idle (the attract mode watches it), 0 while loading.
  int m_mode = 0;
};

extern CStaticScreen g_StaticScreen;
