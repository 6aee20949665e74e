// Holds only what start-up and the level and frame loops call so far.
#pragma once

class CScreen;

class CSprite {
 public:
  static void InitClass(CScreen* screen);
  static void Reset();
  static void Shutdown();
  // A sprite over the picture file; nothing is loaded yet.
  CSprite(const char* file, int loadType);
  const char* GetFileName() const { return m_file; }
  int GetLoadType() const { return m_loadType; }

 private:
  const char* m_file;
  int m_loadType;
};
