/*
 * Builds the display of one view from XML layouts, refreshes it from the view's player and draws
 * it. Initialize makes the display the active one and then reads the files, because the layout
 * reader registers its elements with the active display. After that, Update pushes crosshair,
 * prompt and name tag state into those elements before the object manager updates, and Draw shows
 * the result. GetValue serves the text counters by key. The active pointer, the art flag and the
 * text buffer are static, so all displays share them.
 */
#include "userinterface/headsupdisplay.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "ai/aiobject.h"
#include "corelib/sysprint.h"
#include "display/screen.h"
#include "display/viewport.h"
#include "game_logic/frameloop.h"
#include "game_logic/mputilities.h"
#include "game_logic/multiplayerspawnmanager.h"
#include "gamerecords/gamesettings.h"
#include "loading/xml/gameparser.h"
#include "loading/xml/xmlgamecallbacks.h"
#include "player/csaentry.h"
#include "player/player.h"
#include "player/playerweaponobject.h"
#include "scene/scene.h"
#include "system/formatstring.h"
#include "system/stringtable.h"
#include "userinterface/commandicon_local.h"
#include "userinterface/compass.h"
#include "userinterface/dpadmenu.h"
#include "userinterface/fontobject.h"
#include "userinterface/hitindicator.h"
#include "userinterface/hudavatarinfo_local.h"
#include "userinterface/hudbombtimerfactory.h"
#include "userinterface/hudelements.h"
#include "userinterface/hudnpcinfo_local.h"
#include "userinterface/hudvisibility_local.h"
#include "userinterface/richtextobject.h"
#include "userinterface/spriteobject.h"
#include "userinterface/tutorialtextmanager.h"
#include "weapons/weapon.h"

CHeadsUpDisplay* CHeadsUpDisplay::ms_pMPGlobalHUD = nullptr;
CHeadsUpDisplay* CHeadsUpDisplay::ms_pActiveHUD = nullptr;
bool CHeadsUpDisplay::m_hudArtLoaded = false;
// One static buffer serves all displays, which is also why the const getters may write to it. Copy
// a returned text before asking for another one, from this display or a different one.
char CHeadsUpDisplay::m_tmp[kTmpSize];

namespace {

constexpr const char* kSharedArt = "data/hud/shared/hudart2.xml";
constexpr const char* kSPArt = "data/hud/SP/hudart2.xml";
constexpr const char* kMPArt = "data/hud/MP/hudartMP.xml";
constexpr const char* kSharedLayout = "data/hud/shared/hud2.xml";
constexpr const char* kSPLayout = "data/hud/SP/hud2.xml";
constexpr const char* kMPLayout = "data/hud/MP/hudMP.xml";

// Sprite objects of the layout that start hidden.
constexpr int kHiddenAtStart[] = {int(0xf3214142), int(0xb28ca9c9), int(0x9c75cc40), int(0x88978f1a)};

// Key of the localised text; the fallback below is shown when the string table lacks it.
constexpr int32_t kOutOfAmmoString = int32_t(0x9d3087e8);
constexpr const char* kOutOfAmmoFallback = "zzzOut Of Ammo!";

// The crosshair rules.
constexpr int kHardestDifficulty = 3;
constexpr int32_t kSniperScope = 3;
// A squared distance, so the limit is 0.15 from the aim line: a soldier 0.1 away gives 0.01 and
// counts, one 0.2 away gives 0.04 and does not.
constexpr float kEnemyAimLineDistSq = 0.0225f;
constexpr float kEnemyMinDistance = 4.0f;
constexpr int kEnemyAITeam = 1;

// Counters past these magnitudes show as dashes.
constexpr const char* kOutOfRange = "- - -";
// The combined counter prints both numbers up to this magnitude: 9999 still shows, 10000 turns the
// whole text into dashes.
constexpr int kCombinedLimit = 9999;
constexpr int kClipLimit = 99999;
// Tested with >= where the clip limit is tested with >, so both counters show 99999 as their last
// number.
constexpr int kReserveClipsLimit = 100000;

// The weapon overlay's vertex colour and depth.
constexpr QelGL::Colour kOverlayColour{128, 128, 128, 255};
constexpr float kOverlayDepth = 1.0f;

// Indexed by the numeric value of the team enum, so the order must follow the enum.
const char* const kTeamNames[] = {"Neutral", "Allied", "Axis"};

// Writes bounded into the getters' buffer: a longer text is cut to fit.
template <typename... Args>
const char* Format(char (&out)[CHeadsUpDisplay::kTmpSize], const char* format, Args... args) {
  // The parameter is a reference to an array, so sizeof gives the full 32 bytes and not the size
  // of a pointer. At most 31 characters and the terminator are written.
  std::snprintf(out, sizeof out, format, args...);
  return out;
}

const char* Empty(char (&out)[CHeadsUpDisplay::kTmpSize]) {
  out[0] = '\0';
  return out;
}

struct Rounds {
  int clip = 0;
  int reserve = 0;
};

// No weapon reads as zero rounds in both counts, so the counters print 0 instead of needing a null
// test of their own.
Rounds RoundsOf(const CWeapon* weapon) {
  return weapon ? Rounds{weapon->m_roundsInClip, weapon->m_reserveAmmo} : Rounds{};
}

const CWeapon* CurrentWeapon(const Player* player) { return player ? player->GetCurrentWeapon() : nullptr; }

// The camera's view index: 0 full screen, 1 and 2 a two-view split, 3 and 4 the other two-view
// split, 5 to 7 three views, 8 to 11 four.
int NumViewsForMultiplayer() {
  // Each player of a multiplayer game counts as one view; outside multiplayer the answer is 1
  // whatever the player setting holds.
  const int players = g_GameSettings.GetNumPlayers();
  return g_GameSettings.IsMultiplayer() ? players : 1;
}

// Alive players of a team: avatars of the team that are not players, living players, and dead
// players the spawn manager brings back.
int GetNumAlivePlayers(ETeam team) {
  const MultiPlayerSpawnManager* spawns = MultiPlayerSpawnManager::GetInstance();
  const bool spawning = spawns && spawns->IsActive();
  int alive = 0;
  for (int i = 0; i < CScene::GetNumAvatars(); ++i) {
    const IAvatarContext* avatar = CScene::GetAvatar(i);
    if (!avatar || avatar->GetTeamEnum() != team) continue;
    const Player* player = avatar->AsPlayer();
    // The spawn manager is asked only about dead players, and only while it is active. Without it
    // a dead player does not count.
    if (!player || !player->IsDead() || (spawning && spawns->WillRespawn(avatar))) ++alive;
  }
  return alive;
}

// Null outside multiplayer or while the manager is inactive, so callers need one test to know
// whether respawn rules apply.
const MultiPlayerSpawnManager* ActiveSpawnManager() {
  const MultiPlayerSpawnManager* spawns = MultiPlayerSpawnManager::GetInstance();
  return g_GameSettings.IsMultiplayer() && spawns && spawns->IsActive() ? spawns : nullptr;
}

const char* LivesLeft(char (&out)[CHeadsUpDisplay::kTmpSize], ETeam team, const char* format) {
  const MultiPlayerSpawnManager* spawns = ActiveSpawnManager();
  if (!spawns) return Empty(out);
  const int lives = spawns->GetTeamData(team).GetLives() + GetNumAlivePlayers(team);
  return lives == -1 ? Empty(out) : Format(out, format, lives);
}

using Getter = const char* (CHeadsUpDisplay::*)() const;
struct DataGetter {
  uint32_t key;
  Getter getter;
};
// Searched from the top by GetValue, which stops at the zero key. That entry must stay last, and a
// new getter cannot be reached by key until it has a line here.
const DataGetter s_getDataMap[] = {
    {0x653dfc71, &CHeadsUpDisplay::GetData_ReviveCount},
    {0xc13c9cef, &CHeadsUpDisplay::GetData_MedkitCount},
    {0x240a148e, &CHeadsUpDisplay::GetData_CombinedReserveAndClipCount},
    {0x83b42c61, &CHeadsUpDisplay::GetData_GrenadeCount},
    {0x9553f532, &CHeadsUpDisplay::GetData_AmmoClipCount},
    {0x496cf8bc, &CHeadsUpDisplay::GetData_ReserveClipCount},
    {0xc6a6460e, &CHeadsUpDisplay::GetData_GetPlayerInfo},
    {0x51cf76e9, &CHeadsUpDisplay::GetData_GetWaveTimer},
    {0x08439dfc, &CHeadsUpDisplay::GetData_GetLivesLeftText},
    {0xd851d9a6, &CHeadsUpDisplay::GetData_GetAlliedLivesLeft},
    {0xac1c96c0, &CHeadsUpDisplay::GetData_GetAxisLivesLeft},
    {0, nullptr},
};

}  // namespace

// ---- Class operations.

void CHeadsUpDisplay::InitClass() { TutorialTextManager::InitClass(); }

void CHeadsUpDisplay::ShutdownClass() {
  delete ms_pMPGlobalHUD;
  ms_pMPGlobalHUD = nullptr;
  ms_pActiveHUD = nullptr;
  ClearSprites();
  TutorialTextManager::ShutdownClass();
  // ClearSprites has emptied the art registry, so the next Initialize must read the art files
  // again.
  m_hudArtLoaded = false;
}

void CHeadsUpDisplay::InitMPGlobalHUD() {
  // The old shared display is about to be deleted, so the active pointer must not keep its
  // address. Initialize below makes the new one active until another display is initialised.
  if (ms_pActiveHUD == ms_pMPGlobalHUD) ms_pActiveHUD = nullptr;
  delete ms_pMPGlobalHUD;
  ms_pMPGlobalHUD = new CHeadsUpDisplay;
  ms_pMPGlobalHUD->Initialize(0);
}

// View indices 1, 2 and 5 to 11 fix the type by themselves. The others depend on the number of
// views: index 3 with two players gives type 1, index 0 in single-player gives type 0. A count
// above four falls back to type 0.
int CHeadsUpDisplay::GetHUDTypeForView(int viewIndex) {
  if (viewIndex == 1 || viewIndex == 2) return 4;
  if (viewIndex >= 5 && viewIndex <= 11) return 5;
  constexpr int kTypeForViews[] = {0, 0, 1, 2, 3};
  const int views = NumViewsForMultiplayer();
  return views >= 0 && views < int(std::size(kTypeForViews)) ? kTypeForViews[views] : 0;
}

// ---- One display.

CHeadsUpDisplay::CHeadsUpDisplay() : m_visibility(new HudVisibility) {}

// The screen's own camera is made at start-up, before the game settings exist, and serves
// single- and multiplayer levels alike: the name tags follow the game of each Initialize.
void CHeadsUpDisplay::MakeNameTags(bool multiplayer) {
  // Acts only when the wanted kind is absent, so initialising again for the same kind of game
  // keeps the existing object. When the kind changes, the other object is deleted first, so the
  // two do not exist together.
  if (multiplayer && !m_avatarInfo) {
    delete m_npcInfo;
    m_npcInfo = nullptr;
    m_avatarInfo = new hud::HudAvatarInfo(hud::HudAvatarInfo::kId);
  } else if (!multiplayer && !m_npcInfo) {
    delete m_avatarInfo;
    m_avatarInfo = nullptr;
    m_npcInfo = new hud::HudNPCInfo(hud::HudNPCInfo::kId);
  }
}

CHeadsUpDisplay::~CHeadsUpDisplay() {
  // Also destroys the bomb timer factory, which this display owns. The deletes below accept null,
  // as one of the two name tag objects is absent.
  ReleaseSprites();
  delete m_avatarInfo;
  delete m_npcInfo;
  delete m_visibility;
  if (ms_pActiveHUD == this) ms_pActiveHUD = nullptr;
}

void CHeadsUpDisplay::Initialize(int viewIndex) {
  // Registered pointers are dropped before the objects of the old layout are cleared, so nothing
  // keeps the address of an element from the previous layout. The crosshair list and the two
  // cached sprites and texts below need the same treatment, because ReleaseSprites leaves them
  // alone.
  ReleaseSprites();
  m_hudManager.ClearObjects();
  m_crosshairs.clear();
  m_outOfAmmoText = nullptr;
  m_enemyTargetSprite = nullptr;

  // The active display and the HUD type have to be set before the layout files are read: the
  // reader registers elements with the first and selects layout groups by the second.
  ms_pActiveHUD = this;
  m_viewIndex = viewIndex;
  g_bDrawHUD = 1;
  // Gives the display a default factory. A layout that calls SetBombTimerFactory replaces it, and
  // the default is deleted then.
  m_bombTimerFactory = new hud::HudBombTimerFactory;
  Xml::HudHandler::m_getHUDType = GetHUDTypeForView(viewIndex);

  const bool multiplayer = g_GameSettings.IsMultiplayer();
  MakeNameTags(multiplayer);
  // The flag is shared, so the first display initialised in a level loads the art for all of them,
  // and the single- or multiplayer choice is made at that moment.
  if (!m_hudArtLoaded) {
    Xml::FileReader(kSharedArt);
    Xml::FileReader(multiplayer ? kMPArt : kSPArt);
    m_hudArtLoaded = true;
  }
  Xml::FileReader(kSharedLayout);
  Xml::FileReader(multiplayer ? kMPLayout : kSPLayout);
  SysPrintMsg("HUD: view %d (HUD type %d): %d objects from the layout\n", viewIndex, Xml::HudHandler::m_getHUDType,
              m_hudManager.GetNumObjects());

  m_hudManager.Init();
  if (m_compass) m_compass->Initialize(m_hudManager);
  if (m_dpadMenu) m_dpadMenu->Initialize(m_hudManager);
  // An id the layout does not contain is ignored; the call just returns -1.
  for (int id : kHiddenAtStart) HideSpriteObject(id);
  m_visibility->Initialize();

  // Looked up once per layout and kept for UpdateCrosshairs. Either pointer stays null when the
  // object is missing or of another kind, and the user tests for that.
  HudObject* outOfAmmo = m_hudManager.GetObject(kOutOfAmmoTextId);
  m_outOfAmmoText = outOfAmmo ? outOfAmmo->AsFontObject() : nullptr;
  if (m_outOfAmmoText)
    m_outOfAmmoText->SetText(System::StringTable::FindWithDefault(kOutOfAmmoString, kOutOfAmmoFallback));
  HudObject* enemy = m_hudManager.GetObject(kEnemyTargetSpriteId);
  m_enemyTargetSprite = enemy ? enemy->AsSpriteObject() : nullptr;

  TutorialTextManager::RestartClass();
}

void CHeadsUpDisplay::Update(float dt) {
  // Crosshairs and prompt are set before the object manager runs, so its update sees this frame's
  // visibility and text. The shared display has no player and skips the crosshairs.
  if (m_player) UpdateCrosshairs();
  UpdateContextActionPrompt();
  if (m_avatarInfo) {
    m_avatarInfo->Update(dt, m_player);
  } else if (m_npcInfo) {
    m_npcInfo->Update(dt, m_player);
    // The visibility fading advances only with the NPC info, so not in multiplayer.
    m_visibility->Update(dt);
  }
  m_hudManager.Update(dt, m_player);
  m_textMessages.UpdateMessages(dt);
}

void CHeadsUpDisplay::UpdateCrosshairs() {
  const Player& player = *m_player;
  const PlayerWeaponObject* weaponObject = player.GetCurrentPlayerWeapon();
  const CWeapon* weapon = weaponObject ? weaponObject->GetWeapon() : nullptr;

  bool enemyTarget = false;
  const Player::CrossHairTarget& target = player.GetCrossHairTarget();
  // A soldier must be on the enemy team, close to the aim line and at least 4 units away: one at
  // distance 10 with a squared offset of 0.01 qualifies, the same one at distance 3 does not. For
  // a vehicle the team alone decides.
  if (target.node) {
    const AI::IAIObject* ai = target.node->GetAIObject();
    const bool enemyTeam = ai && ai->GetTeam() == kEnemyAITeam;
    if (target.node->AsSoldierObject())
      enemyTarget = enemyTeam && target.aimLineDistSq < kEnemyAimLineDistSq && target.distance >= kEnemyMinDistance;
    else if (target.node->AsVehicle())
      enemyTarget = enemyTeam;
  }
  const float accuracy = player.GetAccuracy();
  const float drawDistance = player.GetAccuracyDrawDistance();
  const bool hardest = g_GameSettings.GetDifficulty() == kHardestDifficulty;
  const bool onMountedGun = player.IsEnabled(IAvatarContext::kStateOnMountedGun);
  // A sniper scope hides the crosshair even when the player is not aiming. Aiming down sights
  // hides it too, except on a mounted gun.
  const bool weaponBusy = (weaponObject && weaponObject->m_sightType == kSniperScope) ||
                          (player.IsEnabled(IAvatarContext::kControlAimingDownSights) && !onMountedGun);
  const Rounds rounds = RoundsOf(weapon);
  // Needs a weapon with both counts at zero. A pending weapon switch suppresses the state, so the
  // message does not show while the player is changing weapons.
  const bool outOfAmmo = weapon && rounds.clip == 0 && rounds.reserve == 0 && !player.IsWeaponSwitchPending();
  const CWeapon* current = player.GetCurrentWeapon();
  const bool grenadeInHand = current && current == player.GetGrenadeWeapon();

  // Five reasons hide the whole crosshair. A mounted gun by itself hides only the centre, so
  // hideCentre can be true while hide is false, and Enable receives that difference.
  bool hide = enemyTarget || weaponBusy || outOfAmmo || hardest || grenadeInHand;
  bool hideCentre = hide || onMountedGun;
  // An open tutorial box overrides the result: crosshair and enemy marker both go, while the
  // out-of-ammo text keeps its own state.
  if (TutorialTextManager::IsShowing()) {
    hide = hideCentre = true;
    enemyTarget = false;
  }
  for (hud::DynamicCrosshair* crosshair : m_crosshairs) {
    if (hide)
      crosshair->Disable(hideCentre);
    else
      crosshair->Enable(hideCentre);
    // Set on hidden crosshairs as well, so the spread is current when one is enabled again.
    crosshair->SetAccuracy(accuracy, drawDistance);
  }
  if (m_outOfAmmoText) m_outOfAmmoText->SetVisibility(outOfAmmo);
  if (m_enemyTargetSprite) m_enemyTargetSprite->SetVisibility(enemyTarget);
}

void CHeadsUpDisplay::UpdateContextActionPrompt() {
  HudObject* textObject = m_hudManager.GetObject(kPromptTextId);
  FontObject* font = textObject ? textObject->AsFontObject() : nullptr;
  RichTextObject* richText = nullptr;
  // The plain text object takes precedence; the rich text is looked up only when the layout has no
  // plain one.
  if (!font) {
    HudObject* richObject = m_hudManager.GetObject(kPromptRichTextId);
    richText = richObject ? richObject->AsRichTextObject() : nullptr;
  }
  HudObject* icon = m_hudManager.GetObject(kPromptIconId);
  SpriteObject* iconSprite = icon ? icon->AsSpriteObject() : nullptr;
  const CSAEntry* csa = m_player ? m_player->GetCSA() : nullptr;
  const bool tutorial = TutorialTextManager::IsShowing();

  if (csa && icon) {
    // The registry returns an element without a sprite for an unknown id, and the icon is then
    // hidden instead of keeping the picture of an earlier action.
    const hud::SpriteElement frame = GetSprite(int(csa->m_iconCrc));
    const bool show = frame.sprite && !tutorial;
    if (show && iconSprite) iconSprite->AddSprite(frame, 0);
    if (iconSprite) iconSprite->SetVisibility(show);
    icon->SetVisibility(show);
  } else if (!csa && iconSprite) {
    iconSprite->SetVisibility(false);
  }

  // Starts empty and is written every frame, so the text disappears as soon as the action ends,
  // turns its prompt off or a tutorial box opens.
  std::string prompt;
  if (csa && csa->m_id != 0 && csa->m_showPrompt && !tutorial)
    prompt.assign(csa->m_promptText, strnlen(csa->m_promptText, CSAEntry::kPromptCapacity - 1));
  if (font)
    font->SetText(prompt.c_str());
  else if (richText)
    richText->SetText(prompt.c_str());
}

void CHeadsUpDisplay::Draw(float /*dt*/) {
  if (!g_bDrawHUD) return;
  // The tutorial box does not depend on a player, so a display without one still draws it along
  // with its layout objects.
  if (TutorialTextManager::IsShowing()) TutorialTextManager::GetSingleton()->Draw();
  if (m_player) {
    DrawWeaponOverlay();
    if (m_avatarInfo)
      m_avatarInfo->Draw();
    else if (m_npcInfo)
      m_npcInfo->Draw();
  }
  m_hudManager.Draw();
}

void CHeadsUpDisplay::DrawWeaponOverlay() {
  const PlayerWeaponObject* weapon = m_player ? m_player->GetCurrentPlayerWeapon() : nullptr;
  if (!weapon || !weapon->m_overlayShown || !weapon->m_pAimOverlay || m_player->IsDead()) return;
  if (m_hudManager.GetMode() != HudManager::HUD_MODE_NORMAL) return;
  // A view index without a viewport slot uses the first viewport.
  const int slot = m_viewIndex >= 0 && m_viewIndex < CViewport::kNumSlots ? m_viewIndex : 0;
  const CViewport& view = g_mpViewports[slot];
  float x = view.m_left, y = view.m_top, width = view.m_width, height = view.m_height;
  // The two stacked views of a split show the overlay at full screen size around their centre.
  if (m_viewIndex == 1 || m_viewIndex == 2) {
    // With a view from 0 to 224 on a screen 448 high, the centre is 112 and y becomes 112 - 224 =
    // -112. The picture keeps its full-screen proportions and extends beyond the view at top and
    // bottom.
    const float centreY = view.m_top + view.m_height / 2.0f;
    x = 0.0f;
    width = float(CScreen::m_sWidth);
    height = float(CScreen::m_sHeight);
    y = centreY - height / 2.0f;
  }
  // Corners run round the rectangle from the top left, each with its matching texture corner.
  // Another order would cross the polygon's edges.
  const _spritepolyvert corners[4] = {
      {0.0f, 0.0f, x, y, kOverlayDepth, kOverlayColour},
      {1.0f, 0.0f, x + width, y, kOverlayDepth, kOverlayColour},
      {1.0f, 1.0f, x + width, y + height, kOverlayDepth, kOverlayColour},
      {0.0f, 1.0f, x, y + height, kOverlayDepth, kOverlayColour},
  };
  weapon->m_pAimOverlay->DrawPoly(corners, 4, CSprite::POLY_POLYGON);
}

// ---- Messages and the elements gameplay addresses.

void CHeadsUpDisplay::SetAimMode(bool aiming) {
  if (m_commandIcons) m_commandIcons->SetVisibility(!aiming);
}

void CHeadsUpDisplay::NotifyHitIndicator(int direction) {
  if (m_hitIndicator) m_hitIndicator->NotifyHitIndicator(direction);
}

int CHeadsUpDisplay::SetSpriteObjectVisibility(int id, bool visible) {
  HudObject* object = m_hudManager.GetObject(id);
  SpriteObject* sprite = object ? object->AsSpriteObject() : nullptr;
  if (!sprite) return -1;
  // Children follow their parent, so hiding a group needs only the id of its top object.
  sprite->SetVisibility(visible, HudObject::CHILDREN_TOO);
  return 0;
}

void CHeadsUpDisplay::AddSprite(SpriteObject* sprite, HudManager::eHudMode mode) { m_hudManager.Add(sprite, mode); }

void CHeadsUpDisplay::SetBombTimer(int n, hud::HudBombTimer* e) {
  // Bomb timers are numbered from 1 and stored from 0, unlike the air strike timers and invasion
  // meters, which use the index as it is.
  if (n >= 1 && n <= kNumBombTimers) m_bombTimers[n - 1] = e;
}

void CHeadsUpDisplay::SetAirStrikeBombTimer(int i, hud::HudBombTimer* e) {
  if (i >= 0 && i < kNumAirStrikeBombTimers) m_airStrikeBombTimers[i] = e;
}

void CHeadsUpDisplay::AddInvasionObjectiveMeter(int i, hud::InvasionObjectiveMeter* e) {
  if (i >= 0 && i < kNumInvasionObjectiveMeters) m_invasionObjectiveMeters[i] = e;
}

void CHeadsUpDisplay::SetBombTimerFactory(hud::HudBombTimerFactory* factory) {
  // Setting the same factory again must do nothing, or the delete below would destroy the object
  // about to be kept.
  if (factory == m_bombTimerFactory) return;
  delete m_bombTimerFactory;
  m_bombTimerFactory = factory;
}

hud::HudBombTimer* CHeadsUpDisplay::GetBombTimer(int n) const {
  return n >= 1 && n <= kNumBombTimers ? m_bombTimers[n - 1] : nullptr;
}

hud::InvasionObjectiveMeter* CHeadsUpDisplay::GetInvasionObjectiveMeter(int i) const {
  return i >= 0 && i < kNumInvasionObjectiveMeters ? m_invasionObjectiveMeters[i] : nullptr;
}

hud::HudBombTimer* CHeadsUpDisplay::GetAirStrikeBombTimer(int i) const {
  return i >= 0 && i < kNumAirStrikeBombTimers ? m_airStrikeBombTimers[i] : nullptr;
}

// Only the bomb timer factory is deleted here; the other pointers merely refer to layout elements
// and are forgotten. A new registered element needs its reset here, or it would outlive the layout
// it came from.
void CHeadsUpDisplay::ReleaseSprites() {
  std::fill(std::begin(m_bombTimers), std::end(m_bombTimers), nullptr);
  std::fill(std::begin(m_airStrikeBombTimers), std::end(m_airStrikeBombTimers), nullptr);
  std::fill(std::begin(m_invasionObjectiveMeters), std::end(m_invasionObjectiveMeters), nullptr);
  m_stanceIndicator = nullptr;
  m_nemesisCard = nullptr;
  m_stopWatchTimer = nullptr;
  m_dpadMenu = nullptr;
  m_hitIndicator = nullptr;
  m_commandIcons = nullptr;
  m_buddyStatus = nullptr;
  m_compass = nullptr;
  m_objectiveMeter = nullptr;
  m_rallyMeter = nullptr;
  m_demoChargeMeter = nullptr;
  m_ranking = nullptr;
  m_specialText = nullptr;
  m_largeBombIcon = nullptr;
  delete m_bombTimerFactory;
  m_bombTimerFactory = nullptr;
}

// ---- Data getters.

const char* CHeadsUpDisplay::GetValue(int key) const {
  if (key == 0) return Empty(m_tmp);
  // Keys are compared unsigned, since those from 0x80000000 up arrive as negative ints.
  for (const DataGetter* entry = s_getDataMap; entry->key != 0; ++entry)
    if (entry->key == uint32_t(key)) return (this->*entry->getter)();
  return Empty(m_tmp);
}

const char* CHeadsUpDisplay::GetData_ReviveCount() const {
  return Format(m_tmp, "%d", m_player ? m_player->GetReviveManager().GetRevives() : 0);
}

const char* CHeadsUpDisplay::GetData_MedkitCount() const {
  return Format(m_tmp, "%d", m_player ? m_player->GetMedkitCount() : 0);
}

const char* CHeadsUpDisplay::GetData_CombinedReserveAndClipCount() const {
  const Rounds r = RoundsOf(CurrentWeapon(m_player));
  if (std::abs(r.clip) > kCombinedLimit || std::abs(r.reserve) > kCombinedLimit)
    return Format(m_tmp, "%s", kOutOfRange);
  return Format(m_tmp, "%d/%d", r.clip, r.reserve);
}

const char* CHeadsUpDisplay::GetData_GrenadeCount() const {
  // Grenades show as one total: 1 in the clip and 3 in reserve print 4.
  const Rounds r = RoundsOf(m_player ? m_player->GetGrenadeWeapon() : nullptr);
  return Format(m_tmp, "%d", r.clip + r.reserve);
}

const char* CHeadsUpDisplay::GetData_AmmoClipCount() const {
  const Rounds r = RoundsOf(CurrentWeapon(m_player));
  if (std::abs(r.clip) > kClipLimit) return Format(m_tmp, "%s", kOutOfRange);
  return Format(m_tmp, "%d", r.clip);
}

const char* CHeadsUpDisplay::GetData_ReserveClipCount() const {
  const CWeapon* weapon = CurrentWeapon(m_player);
  int clips = 0;
  if (weapon) {
    const int reserve = weapon->m_reserveAmmo;
    // Without properties the clip size is 0 and the reserve itself is shown, which also avoids a
    // division by zero. With 65 rounds and clips of 30 the result is (65 + 29) / 30 = 3.
    const int clipSize = weapon->GetProperties() ? weapon->GetProperties()->m_clipSize : 0;
    // Rounded up: a partial clip counts as one.
    clips = clipSize < 1 ? reserve : (reserve > 0 ? (reserve + clipSize - 1) / clipSize : reserve / clipSize);
  }
  if (std::abs(clips) >= kReserveClipsLimit) return Format(m_tmp, "%s", kOutOfRange);
  return Format(m_tmp, "%d", clips);
}

const char* CHeadsUpDisplay::GetData_GetPlayerInfo() const {
  if (!g_GameSettings.IsMultiplayer() || !m_player) return Empty(m_tmp);
  const char* name = m_player->GetName();
  if (!name) name = "";
  const int team = m_player->GetTeamEnum();
  // The range test protects the name table. In a team game, team 2 adds "Axis" after the player's
  // name; a long name can push the team out of the buffer.
  if (MPUtilities::IsTeamGame() && team >= 0 && team < int(std::size(kTeamNames)))
    return Format(m_tmp, "%s %s", name, kTeamNames[team]);
  return Format(m_tmp, "%s", name);
}

const char* CHeadsUpDisplay::GetData_GetWaveTimer() const {
  const MultiPlayerSpawnManager* spawns = ActiveSpawnManager();
  // Shown only to a dead player who will come back; living players and those out of the game get
  // an empty text.
  if (!spawns || !m_player || !m_player->IsDead() || !spawns->WillRespawn(m_player)) return Empty(m_tmp);
  return Format(m_tmp, "Next respawn in : %s", FormatTicks(spawns->GetTicksToNextWave()));
}

const char* CHeadsUpDisplay::GetData_GetLivesLeftText() const {
  const MultiPlayerSpawnManager* spawns = ActiveSpawnManager();
  // The heading stays as long as one team has a count other than -1.
  if (!spawns || (spawns->GetTeamData(TEAM_1).GetLives() == -1 && spawns->GetTeamData(TEAM_2).GetLives() == -1))
    return Empty(m_tmp);
  return Format(m_tmp, "%s", "Lives left");
}

const char* CHeadsUpDisplay::GetData_GetAlliedLivesLeft() const { return LivesLeft(m_tmp, TEAM_1, "Allies: %d"); }

const char* CHeadsUpDisplay::GetData_GetAxisLivesLeft() const { return LivesLeft(m_tmp, TEAM_2, "Axis: %d"); }
