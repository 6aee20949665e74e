// Holds only what start-up and the level and frame loops call so far, and the sprite's texture object.
#pragma once

class CScreen;

namespace QelGL {
class TAR;
}

class CSprite {
 public:
  static void InitClass(CScreen* screen);
  static void Reset();
  static void Shutdown();
  // A sprite over the picture file; nothing is loaded yet.
  CSprite(const char* file, int loadType);
  const char* GetFileName() const { return m_file; }
  int GetLoadType() const { return m_loadType; }
  // The sprite's texture object; null until the picture is loaded.
  QelGL::TAR* GetTexture() const { return m_pTexture; }
  void SetTexture(QelGL::TAR* texture) { m_pTexture = texture; }

 private:
  const char* m_file;
  int m_loadType;
  QelGL::TAR* m_pTexture = nullptr;
};
