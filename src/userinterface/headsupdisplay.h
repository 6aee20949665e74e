// Holds only what start-up, the level and frame loops, the gag actions, the multiplayer round
// and the soldiers call so far.
#pragma once

#include <string>

#include "gfx/sprite.h"
#include "userinterface/compass.h"
#include "userinterface/hudbombtimer.h"
#include "userinterface/hudmanager.h"
#include "userinterface/hudranking.h"
#include "userinterface/hudspecialtextobject.h"
#include "userinterface/spriteelement.h"

class CHeadsUpDisplay {
 public:
  // The display shared by all players in a multiplayer game with more than one player (or null).
  static CHeadsUpDisplay* ms_pMPGlobalHUD;
  // The display being updated and drawn, or null.
  static CHeadsUpDisplay* ms_pActiveHUD;
  static void InitClass();
  // Releases the shared multiplayer display.
  static void ShutdownClass();
  // Creates the shared multiplayer display (replacing one left from an earlier level).
  static void InitMPGlobalHUD();
  // Re-initialises the display for a viewport.
  void Initialize(int index) { m_index = index; }
  void Update(float dt);
  void Draw(float dt);
  // Shows a text message of the given type (2: the round-clock warning).
  void ShowTextMessage(int type, const char* text);
  // The last text message shown and its type (-1 before any).
  const std::string& GetTextMessage() const { return m_message; }
  int GetTextMessageType() const { return m_messageType; }

  // The text of the display value with that key; "" for 0 or an unknown key (no values yet).
  const char* GetValue(int key) const;
  HudManager& GetHudManager() { return m_hudManager; }

  // The HUD art shared by every view, by the CRC-32 of its name. A name entered already keeps
  // its element. The registry owns the sprites it creates.
  // The whole picture of the level's sprite definition named `name`, or a part of it.
  static void CreateSprite(const char* name, ESpriteLoadType type, float u0, float v0, float u1, float v1);
  // A rectangle in texels of the registered sheet; nothing when the sheet has no sprite.
  static void AttachElement(int sheetId, const char* name, int left, int top, int right, int bottom);
  // The default element (no sprite) for an unknown id.
  static hud::SpriteElement GetSprite(int id);
  // Releases every sprite the registry created and empties it.
  static void ClearSprites();

  int GetIndex() const { return m_index; }
  hud::HudSpecialTextObject& GetSpecialText() { return m_specialText; }
  hud::HudBombTimer& GetBombTimer() { return m_bombTimer; }
  hud::HudRanking& GetRanking() { return m_ranking; }
  hud::Compass& GetCompass() { return m_compass; }

 private:
  int m_index = 0;
  HudManager m_hudManager;
  hud::HudSpecialTextObject m_specialText;
  hud::HudBombTimer m_bombTimer;
  hud::HudRanking m_ranking;
  hud::Compass m_compass;
  std::string m_message;
  int m_messageType = -1;
};
