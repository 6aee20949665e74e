#pragma once
// The heads-up display of one player view. Every camera holds one; the player looking through
// the camera drives it. It owns the view's HUD objects and text messages, reads the layout files
// into them, keeps the elements gameplay addresses, and each frame works out the crosshair, the
// context-action prompt and the counters from its player. A separate display shows the
// static cameras' messages when the screen is split. Times are frames.

#include <string>
#include <vector>

#include "gfx/sprite.h"
#include "userinterface/hudmanager.h"
#include "userinterface/spriteelement_local.h"
#include "userinterface/textmessagehandler.h"

class HudObject;
class HudVisibility;
class Player;
class SpriteObject;
class FontObject;

namespace hud {
class BuddyStatus;
class CommandIcon;
class Compass;
class DemoChargeMeter;
class DPadMenu;
class DynamicCrosshair;
class HitIndicator;
class HudAvatarInfo;
class HudBombTimer;
class HudBombTimerFactory;
class HudNPCInfo;
class HudRanking;
class HudSpecialTextObject;
class InvasionObjectiveMeter;
class NemesisCard;
class ObjectiveMeter;
class RallyMeter;
class StanceIndicator;
class StopWatchTimer;
}  // namespace hud

class CHeadsUpDisplay {
 public:
  static constexpr int kNumBombTimers = 2;
  static constexpr int kNumAirStrikeBombTimers = 3;
  static constexpr int kNumInvasionObjectiveMeters = 5;
  // Every data getter's text fits this buffer, terminator included.
  static constexpr int kTmpSize = 32;

  // Layout objects the display reads each frame.
  static constexpr int kOutOfAmmoTextId = int(0x4e59c71a);
  static constexpr int kEnemyTargetSpriteId = int(0x2ea47539);
  static constexpr int kPromptTextId = int(0x85e24eb9);
  static constexpr int kPromptRichTextId = int(0x1da10bf4);
  static constexpr int kPromptIconId = int(0x5d773f53);

  // The display shared by all views in a game of several views, or null.
  static CHeadsUpDisplay* ms_pMPGlobalHUD;
  // The display initialised last (the layout reader and several elements address it), or null.
  static CHeadsUpDisplay* ms_pActiveHUD;
  // Whether this level's art files were read.
  static bool m_hudArtLoaded;

  // At start-up.
  static void InitClass();
  // At each level's shutdown: the shared display goes, the art registry is emptied.
  static void ShutdownClass();
  // At level load in a game of several views: a new shared display, initialised for view 0.
  static void InitMPGlobalHUD();
  // The HUD type that selects the layout groups of a view index.
  static int GetHUDTypeForView(int viewIndex);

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

  CHeadsUpDisplay();
  ~CHeadsUpDisplay();
  CHeadsUpDisplay(const CHeadsUpDisplay&) = delete;
  CHeadsUpDisplay& operator=(const CHeadsUpDisplay&) = delete;

  // Discards the previous layout and reads the layout files (the art files once per level).
  void Initialize(int viewIndex);
  void Update(float dt);
  // Nothing while g_bDrawHUD is off.
  void Draw(float dt);
  // The full-view picture of the current weapon (a sight), when it has one switched on.
  void DrawWeaponOverlay();

  // The text of the data getter with that key, valid until the next getter call; "" for 0 or an
  // unknown key.
  const char* GetValue(int key) const;

  // The player looking through this view; null for the shared display.
  void SetPlayer(Player* player) { m_player = player; }
  Player* GetPlayer() const { return m_player; }
  int GetViewIndex() const { return m_viewIndex; }
  HudManager& GetHudManager() { return m_hudManager; }
  TextMessageHandler& GetTextMessageHandler() { return m_textMessages; }
  HudVisibility& GetVisibility() { return *m_visibility; }

  // The command icons hide while the player looks through a scope.
  void SetAimMode(bool aiming);
  // Whether a player looks through a level camera instead of its own view.
  void SetStaticCamera(bool inUse) { m_staticCamera = inUse; }
  bool IsStaticCamera() const { return m_staticCamera; }
  void NotifyHitIndicator(int direction);
  // 0 when the registered object is a sprite object; -1 otherwise.
  int HideSpriteObject(int id) { return SetSpriteObjectVisibility(id, false); }
  int ShowSpriteObject(int id) { return SetSpriteObjectVisibility(id, true); }

  // The layout reader's registration of the element it has just made. Indices outside their
  // ranges are ignored.
  void AddHudObject(HudObject* object, HudManager::eHudMode mode) { m_hudManager.Add(object, mode); }
  void AddSprite(SpriteObject* sprite, HudManager::eHudMode mode);
  void AddDynamicCrosshair(hud::DynamicCrosshair* crosshair) { m_crosshairs.push_back(crosshair); }
  void SetHitIndicator(hud::HitIndicator* e) { m_hitIndicator = e; }
  void SetCommandIcons(hud::CommandIcon* e) { m_commandIcons = e; }
  void SetBuddyStatus(hud::BuddyStatus* e) { m_buddyStatus = e; }
  void SetStanceIndicator(hud::StanceIndicator* e) { m_stanceIndicator = e; }
  void SetNemesisCard(hud::NemesisCard* e) { m_nemesisCard = e; }
  void SetStopWatchTimer(hud::StopWatchTimer* e) { m_stopWatchTimer = e; }
  hud::StopWatchTimer* GetStopWatchTimer() const { return m_stopWatchTimer; }
  // n = 1 or 2.
  void SetBombTimer(int n, hud::HudBombTimer* e);
  // i = 0 to 2.
  void SetAirStrikeBombTimer(int i, hud::HudBombTimer* e);
  void SetCompass(hud::Compass* e) { m_compass = e; }
  void SetDPadMenu(hud::DPadMenu* e) { m_dpadMenu = e; }
  // The display owns the factory from here.
  void SetBombTimerFactory(hud::HudBombTimerFactory* factory);
  void SetObjectiveMeter(hud::ObjectiveMeter* e) { m_objectiveMeter = e; }
  // i = 0 to 4.
  void AddInvasionObjectiveMeter(int i, hud::InvasionObjectiveMeter* e);
  void SetRallyMeter(hud::RallyMeter* e) { m_rallyMeter = e; }
  void SetDemoChargeMeter(hud::DemoChargeMeter* e) { m_demoChargeMeter = e; }
  void SetRankingDisplay(hud::HudRanking* e) { m_ranking = e; }
  void SetSpecialTextObject(hud::HudSpecialTextObject* e) { m_specialText = e; }
  // The large bomb icon the animated bomb timer flies from.
  void SetLargeBombIcon(HudObject* e) { m_largeBombIcon = e; }
  // Forgets the registered elements and destroys the bomb timer factory.
  void ReleaseSprites();

  // The registered elements gameplay addresses; null until the layout registers them.
  hud::HudBombTimer* GetBombTimer(int n) const;
  hud::HudBombTimer* GetAirStrikeBombTimer(int i) const;
  hud::HudRanking* GetRankingDisplay() const { return m_ranking; }
  hud::HudSpecialTextObject* GetSpecialTextObject() const { return m_specialText; }
  hud::ObjectiveMeter* GetObjectiveMeter() const { return m_objectiveMeter; }
  // i = 0 to 4.
  hud::InvasionObjectiveMeter* GetInvasionObjectiveMeter(int i) const;
  hud::DemoChargeMeter* GetDemoChargeMeter() const { return m_demoChargeMeter; }
  HudObject* GetLargeBombIcon() const { return m_largeBombIcon; }
  hud::Compass* GetCompass() const { return m_compass; }
  hud::HitIndicator* GetHitIndicator() const { return m_hitIndicator; }
  hud::StanceIndicator* GetStanceIndicator() const { return m_stanceIndicator; }
  hud::RallyMeter* GetRallyMeter() const { return m_rallyMeter; }
  hud::CommandIcon* GetCommandIcons() const { return m_commandIcons; }
  hud::DPadMenu* GetDPadMenu() const { return m_dpadMenu; }
  hud::HudBombTimerFactory* GetBombTimerFactory() const { return m_bombTimerFactory; }
  hud::HudAvatarInfo* GetAvatarInfo() const { return m_avatarInfo; }
  hud::HudNPCInfo* GetNPCInfo() const { return m_npcInfo; }
  const std::vector<hud::DynamicCrosshair*>& GetCrosshairs() const { return m_crosshairs; }
  FontObject* GetOutOfAmmoText() const { return m_outOfAmmoText; }
  SpriteObject* GetEnemyTargetSprite() const { return m_enemyTargetSprite; }

  // The data getters: each writes its text into the shared buffer and returns it.
  const char* GetData_ReviveCount() const;
  const char* GetData_MedkitCount() const;
  const char* GetData_CombinedReserveAndClipCount() const;
  const char* GetData_GrenadeCount() const;
  const char* GetData_AmmoClipCount() const;
  const char* GetData_ReserveClipCount() const;
  const char* GetData_GetPlayerInfo() const;
  const char* GetData_GetWaveTimer() const;
  const char* GetData_GetLivesLeftText() const;
  const char* GetData_GetAlliedLivesLeft() const;
  const char* GetData_GetAxisLivesLeft() const;

 private:
  // Exactly one of the avatar info (multiplayer) and the NPC info exists after Initialize.
  void MakeNameTags(bool multiplayer);
  int SetSpriteObjectVisibility(int id, bool visible);
  void UpdateCrosshairs();
  void UpdateContextActionPrompt();

  Player* m_player = nullptr;
  bool m_staticCamera = false;
  HudManager m_hudManager;
  TextMessageHandler m_textMessages;
  FontObject* m_outOfAmmoText = nullptr;
  SpriteObject* m_enemyTargetSprite = nullptr;
  std::vector<hud::DynamicCrosshair*> m_crosshairs;
  hud::HitIndicator* m_hitIndicator = nullptr;
  hud::CommandIcon* m_commandIcons = nullptr;
  hud::BuddyStatus* m_buddyStatus = nullptr;
  hud::Compass* m_compass = nullptr;
  hud::HudBombTimer* m_bombTimers[kNumBombTimers] = {};
  hud::HudBombTimer* m_airStrikeBombTimers[kNumAirStrikeBombTimers] = {};
  hud::StanceIndicator* m_stanceIndicator = nullptr;
  hud::NemesisCard* m_nemesisCard = nullptr;
  hud::StopWatchTimer* m_stopWatchTimer = nullptr;
  hud::DPadMenu* m_dpadMenu = nullptr;
  hud::HudBombTimerFactory* m_bombTimerFactory = nullptr;
  hud::ObjectiveMeter* m_objectiveMeter = nullptr;
  hud::InvasionObjectiveMeter* m_invasionObjectiveMeters[kNumInvasionObjectiveMeters] = {};
  hud::HudAvatarInfo* m_avatarInfo = nullptr;
  hud::HudNPCInfo* m_npcInfo = nullptr;
  hud::RallyMeter* m_rallyMeter = nullptr;
  hud::DemoChargeMeter* m_demoChargeMeter = nullptr;
  hud::HudRanking* m_ranking = nullptr;
  hud::HudSpecialTextObject* m_specialText = nullptr;
  HudObject* m_largeBombIcon = nullptr;
  HudVisibility* m_visibility;
  int32_t m_viewIndex = 0;

  static char m_tmp[kTmpSize];
};
