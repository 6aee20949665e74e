#pragma once
// The loading screens: while a level loads, a full-screen picture of four quarter images from the
// level's loading archive (which picture depends on how the last mission ended), a progress bar
// and an animated crash meter over it, and a line of loading text. The images live in memory
// borrowed from the world streaming, which is not in use yet while the level loads.

#include <cstdint>

#include "compartment/worldobject.h"

class CScreen;
class CSprite;

class CStaticScreen {
 public:
  static constexpr int kImages = 4;
  static constexpr int kNameSize = 64;
  // The progress is drawn once in this many calls.
  static constexpr uint32_t kProgressCalls = 1001;
  static constexpr int kMeterFrames = 12;
  static constexpr int kImageMemory = 0x300000;

  CStaticScreen() = default;
  virtual ~CStaticScreen();
  CStaticScreen(const CStaticScreen&) = delete;
  CStaticScreen& operator=(const CStaticScreen&) = delete;

  void Init(CScreen* screen);
  // Picks the picture for the level being loaded and loads the bar and the meter.
  void StartLoading();
  void StopLoading();
  // Loads the four images (once) and shows them.
  void DrawScreens();
  void DrawLoadingText();
  // Index 0: the whole screen in a frame of its own; 1 to 4: one quarter inside the caller's
  // frame. A null sprite draws nothing.
  void DrawLoadingScreen(CSprite* sprite, int index);
  // The loading bar at that fraction (0 to 1), drawn on the first call and then once every 1001.
  void DrawLoadingProgress(float fraction);
  // Gives the images' memory back to the world and drops the images.
  void ReturnAnyBorrowedMemory();

  const char* GetImageBaseName() const { return m_imageBaseName; }
  int GetMeterFrame() const { return m_meterFrame; }
  bool IsLoading() const { return m_loading != 0; }
  bool HasImage(int i) const { return i >= 0 && i < kImages && m_images[i] != nullptr; }
  // The image was read from the archive (its sprite has a texture).
  bool ImageLoaded(int i) const;

  // 2 while the front end waits idle (the attract mode watches it), 0 while loading.
  int m_mode = 0;

 private:
  void PickImageBaseName(const char* languageDir);
  bool LoadImages();
  void DrawMeterAndBar(float fraction);

  int32_t m_loading = 0;
  int32_t m_screensPending = 0;
  CScreen* m_screen = nullptr;
  CSprite* m_progressBar = nullptr;
  CSprite* m_crashMeter = nullptr;
  char m_imageBaseName[kNameSize] = {};
  uint32_t m_drawCounter = 0;
  uint16_t m_meterFrame = 0;
  CSprite* m_images[kImages] = {};
  BorrowMemToken m_memoryToken;
  int32_t m_imagesWanted = 0;
  bool m_initialised = false;
};

extern CStaticScreen g_StaticScreen;
