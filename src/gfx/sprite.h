// Sprites: the 2D images of the heads-up display, the loading screens and a few game objects, each
// the first image of an image archive ("SHPG") made into a texture object and drawn in the 2D
// pass as a textured quad or polygon through one shared textured drawer. The archive comes from
// memory, a whole file, a file read into memory the caller lends, or a sprite definition of the
// level's resource stream ("SpriteType", kept by SpriteHandler).
#pragma once

#include <cstdint>

#include "corelib/coords.h"
#include "gfx/definitiontable_local.h"
#include "gfxlib/rendercontextbase.h"
#include "loading/resourcemanager/resourcemanager.h"

class CScreen;
class ShapeFile;

namespace QelGL {
class TAR;
class DrawTexturedShared;
}  // namespace QelGL

// The load type the file constructors take; it does not change how the file is read.
enum ESpriteLoadType : int32_t { SPRITE_LOAD_DEFAULT = 2 };

// The vertex of DrawPoly: texture coordinate, screen position, colour.
struct _spritepolyvert {
  float u, v;
  float x, y, z;
  QelGL::Colour colour;
};
static_assert(sizeof(_spritepolyvert) == 24);

class CSprite {
 public:
  enum EPolyPrimType : int32_t {
    POLY_POINTS = 0,
    POLY_LINES = 1,
    POLY_LINESTRIP = 2,
    POLY_TRIANGLES = 3,
    POLY_TRIANGLESTRIP = 4,
    POLY_POLYGON = 5,  // convex, drawn as a zigzag triangle strip
  };

  static void InitClass(CScreen* screen);
  // Once the level's resources are in: sorts the sprite definitions.
  static void Startup();
  static void Reset();
  // Frees the level's sprite definitions; sprites made by id must be gone by then.
  static void Shutdown();
  static bool DoesSpriteExist(unsigned id);

  // Over an archive in memory, which the sprite does not own.
  explicit CSprite(ShapeFile* archive);
  // Loads the whole file and owns it; empty (debug print) when it cannot be loaded.
  CSprite(const char* name, ESpriteLoadType type);
  // Reads the file into `buffer` moved up to a 32-byte boundary; `used` gets the bytes of that
  // pad plus the file's size, or 0 when the file cannot be opened or does not fit in `capacity`
  // bytes (then the sprite stays empty, debug print).
  CSprite(const char* name, ESpriteLoadType type, void* buffer, int capacity, int& used);
  // The image of the level's sprite definition `id`; empty when there is none.
  explicit CSprite(unsigned id);
  ~CSprite();
  CSprite(const CSprite&) = delete;
  CSprite& operator=(const CSprite&) = delete;

  // Corners top-left, top-right, bottom-right, bottom-left. Nothing is drawn for an empty sprite.
  void DrawQuad(const COORD4* corners, const QelGL::Colour* colours, const COORD2* uvs);
  // At most 200 vertices are drawn; the rest are dropped.
  void DrawPoly(const _spritepolyvert* vertices, int count, EPolyPrimType type);
  COORD4 STQ(float u, float v) const { return {u * m_uScale, v * m_vScale, 1.0f, 1.0f}; }
  COORD4 STQ(const _spritepolyvert& vertex) const { return STQ(vertex.u, vertex.v); }

  ShapeFile* GetShapeFile() const { return m_pShapeFile; }
  // Null for an empty sprite.
  QelGL::TAR* GetTexture() const { return m_pTexture; }
  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  void SetUVScale(float u, float v) {
    m_uScale = u;
    m_vScale = v;
  }
  void SetSnap(bool x, bool y) {
    m_snapX = x;
    m_snapY = y;
  }

  // The shared drawer; null before InitClass.
  static QelGL::DrawTexturedShared* s_pDrawer;

 private:
  // The archive's first image becomes the texture unless there is one; `extent` is what the
  // archive may occupy.
  void Init(size_t extent);
  bool RoomInVolatileBuffer() const;

  ShapeFile* m_pShapeFile = nullptr;
  QelGL::TAR* m_pTexture = nullptr;
  int32_t m_width = 0;
  int32_t m_height = 0;
  float m_uScale = 1.0f;
  float m_vScale = 1.0f;
  int32_t m_ownsTexture = 0;
  int32_t m_ownsArchive = 0;
  int32_t m_snapY = 0;
  int32_t m_snapX = 0;
};

// One "SpriteType" resource: the chosen image asset of a sprite.
struct SpriteDefinition {
  const void* imageData = nullptr;  // the image archive in the level's asset table
  uint32_t imageSize = 0;
  uint32_t id = 0;       // the definition's resource id
  uint32_t assetId = 0;  // of the image asset, to delete it when a better image arrives
};

// Keeps the level's sprite definitions, choosing each one's image for the game language.
class SpriteHandler : public CDefinitionHandler<SpriteDefinition> {
 public:
  // Field ids of "SpriteType": the default image and the language images.
  static constexpr uint32_t kFieldFile = 0x2CAD992E;
  struct LanguageField {
    uint32_t id;
    int32_t language;
  };
  static const LanguageField kLanguageFields[5];

  // Makes g_SpriteHandler once and registers it for "SpriteType".
  static void InitClass();
  SpriteHandler();

  void ProcessField(const Velmora::ResourceManager::Id& type, int id,
                    const Velmora::ResourceManager::Field& field) override;
  // Null (debug print) when no definition has the id.
  const SpriteDefinition* Find(unsigned id) const;

 private:
  // Keeps the field's image for the definition, or deletes it, by the game language.
  static void FindAsset(SpriteDefinition& definition, const Velmora::ResourceManager::Field& field, int strategy,
                        int language);
};

// Null until SpriteHandler::InitClass.
extern SpriteHandler* g_SpriteHandler;
