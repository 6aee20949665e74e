// The registry of HUD art that every view's sprite objects draw from.
#include <map>
#include <set>

#include "corelib/crc32.h"
#include "corelib/sysprint.h"
#include "gfx/sprite.h"
#include "userinterface/headsupdisplay.h"

namespace {

std::map<int, hud::SpriteElement>& Registry() {
  static std::map<int, hud::SpriteElement> registry;
  return registry;
}

int Key(const char* name) { return int(Qel::CRC32::CalcString(name)); }

}  // namespace

void CHeadsUpDisplay::CreateSprite(const char* name, ESpriteLoadType /*type*/, float u0, float v0, float u1, float v1) {
  const int key = Key(name);
  SysPrintMsg("HUD: Loading sprite %s\n", name ? name : "");
  if (Registry().contains(key)) return;
  Registry().emplace(key, hud::SpriteElement{new CSprite(unsigned(key)), u0, v0, u1, v1});
}

void CHeadsUpDisplay::AttachElement(int sheetId, const char* name, int left, int top, int right, int bottom) {
  const int key = Key(name);
  if (Registry().contains(key)) return;
  const hud::SpriteElement sheet = GetSprite(sheetId);
  if (!sheet.sprite) return;
  const float w = float(sheet.sprite->GetWidth()), h = float(sheet.sprite->GetHeight());
  // A sheet without a picture has no size to take parts of.
  if (w <= 0.0f || h <= 0.0f) return;
  Registry().emplace(
      key, hud::SpriteElement{sheet.sprite, float(left) / w, float(top) / h, float(right) / w, float(bottom) / h});
}

hud::SpriteElement CHeadsUpDisplay::GetSprite(int id) {
  const auto it = Registry().find(id);
  return it == Registry().end() ? hud::SpriteElement{} : it->second;
}

void CHeadsUpDisplay::ClearSprites() {
  // Elements attached to a sheet share its sprite: each sprite goes once, however many there are.
  std::set<CSprite*> sprites;
  for (const auto& [key, element] : Registry())
    if (element.sprite) sprites.insert(element.sprite);
  for (CSprite* sprite : sprites) delete sprite;
  Registry().clear();
}
