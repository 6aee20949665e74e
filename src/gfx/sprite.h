// Holds only what start-up, the level and frame loops and the game objects call so far, and the
// sprite's texture object.
#pragma once

class CScreen;
class ShapeFile;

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
  // A sprite over an image archive already in memory; its first image is not bound yet.
  explicit CSprite(ShapeFile* shapes) : m_file(nullptr), m_loadType(0), m_pShapeFile(shapes) {}
  ShapeFile* GetShapeFile() const { return m_pShapeFile; }
  const char* GetFileName() const { return m_file; }
  int GetLoadType() const { return m_loadType; }
  // The sprite's texture object; null until the picture is loaded.
  QelGL::TAR* GetTexture() const { return m_pTexture; }
  void SetTexture(QelGL::TAR* texture) { m_pTexture = texture; }

 private:
  const char* m_file;
  int m_loadType;
  ShapeFile* m_pShapeFile = nullptr;
  QelGL::TAR* m_pTexture = nullptr;
};
