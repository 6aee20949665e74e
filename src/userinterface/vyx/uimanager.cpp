/*
 * Starts and stops the movie runtime, feeds it pad input, and answers the variables its movies
 * read and write. Inside a level a bring-up has two steps: SetGameStateInGame asks the world for
 * memory and parks the wanted state, then Update polls the loan and, once it is usable, starts the
 * runtime and loads the main movie. After that each Update reads the pads into the runtime's queue
 * before it advances the movies, and Draw renders them with the cheat line on top. The static
 * state members link the two sides: the game sets them and the movies read them back by name.
 * Shutdown undoes both a running UI and a bring-up that is still waiting.
 */
#include "userinterface/vyx/uimanager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "corelib/crc32.h"
#include "corelib/pad.h"
#include "corelib/sysprint.h"
#include "display/screen.h"
#include "game_logic/game.h"
#include "game_logic/gameloop.h"
#include "gamerecords/gamesettings.h"
#include "gfx/font.h"
#include "gfxlib/profile.h"
#include "gfxlib/viewport.h"
#include "input/inputmanager.h"
#include "savegame/loadsavemgr.h"
#include "shell/movieplayer.h"
#include "sound/gamesound.h"
#include "sound/musiccontrol.h"
#include "sound/soundentry.h"
#include "system/dornalfilesystem.h"
#include "system/stringtable.h"
#include "system/utf8.h"
#include "uimovie/vyx.h"
#include "userinterface/fontmanager.h"
#include "userinterface/pausemenu.h"
#include "userinterface/subtitlehandler.h"
#include "userinterface/vyx/mpuihandler.h"
#include "userinterface/vyx/uihandlers_local.h"
#include "userinterface/vyx/uilevelhandler_local.h"
#include "userinterface/vyx/uiloadsavehandler_local.h"
#include "userinterface/vyx/uimanagercommands_local.h"
#include "userinterface/vyx/vyxmanager_local.h"

CUIManager* CUIManager::m_pUIManager = nullptr;
CUIManager::eGameState CUIManager::m_eGameState = CUIManager::kNoUI;
CUIManager::eGameState CUIManager::m_eGameStateFrom = CUIManager::kNoUI;
CUIManager::eGameState CUIManager::m_eGameStateTo = CUIManager::kNoUI;
uint32_t CUIManager::nPrevPadState[kNumPadStates] = {};
int32_t CUIManager::bSQUARE_Down = 0;
int32_t CUIManager::bTRIANGLE_Down = 0;
int32_t CUIManager::bCIRCLE_Down = 0;
int32_t CUIManager::bL1_Down = 0;
int32_t CUIManager::bR1_Down = 0;
// Zero means not computed yet; Update fills it in when it first needs it.
int32_t CUIManager::ms_iMillisecondsPerTick = 0;

// The constructor publishes this object through m_pUIManager. The static members above have
// constant initial values, so they are set before it runs and do not overwrite what it stores.
CUIManager g_uiManager;

namespace {

// Settings flags: the multiplayer players' pads are locked to their slots.
constexpr uint32_t kSlotsAssigned = 0x400000;
using uihandlers::kDifficultyChosen;
// Pause-screen state bits under which the movies stand still and take no input: the controller
// prompts of a pad that went missing.
constexpr uint32_t kPromptPauseBits = 0x192;

// Input types of the movie runtime.
enum : int {
  kInputLeft = 1,
  kInputRight = 2,
  kInputUp = 14,
  kInputDown = 15,
  kInputStart = 301,
  kInputAccept = 302,
  kInputBack = 303,
  kInputY = 304,
  kInputX = 305,
  kInputL = 306,
  kInputR = 307,
  kInputZ = 309,
};
enum : int { kInputPressed = 0, kInputReleased = 1 };

// The cheat-entry line's font: name CRC-32 and size.
constexpr uint32_t kCheatFontName = 0xfd0b0fe4;
constexpr int kCheatFontSize = 16;

struct ScreenNameEntry {
  CUIManager::eGameState state;
  const char* name;
};
// The screen of each state the main movie knows; every other state answers "campmenu".
constexpr ScreenNameEntry kScreenNames[] = {
    {CUIManager::kBoot, "boot"},
    {CUIManager::kCampaignMenu, "campmenu"},
    {CUIManager::kServiceRecord, "serviceRecord"},
    {CUIManager::kLevelList, "levelList"},
    {CUIManager::kPocketMap, "pocketMap"},
    {CUIManager::kMPStatistics, "MP_Stats"},
    {CUIManager::kMPRoundDescription, "MP_RoundDescription"},
    {CUIManager::kMPCreateGame, "MP_CreateGame"},
};

struct PadBit {
  uint16_t pad;
  uint32_t ui;
};
// The analog triggers L and R are missing here because GetInput derives their bits from the
// trigger values, not from the button word.
constexpr PadBit kPadBits[] = {
    {PAD_BUTTON_UP, CUIManager::kButtonUp},       {PAD_BUTTON_DOWN, CUIManager::kButtonDown},
    {PAD_BUTTON_LEFT, CUIManager::kButtonLeft},   {PAD_BUTTON_RIGHT, CUIManager::kButtonRight},
    {PAD_BUTTON_A, CUIManager::kButtonAccept},    {PAD_BUTTON_X, CUIManager::kButtonX},
    {PAD_BUTTON_Y, CUIManager::kButtonY},         {PAD_BUTTON_B, CUIManager::kButtonBack},
    {PAD_BUTTON_START, CUIManager::kButtonStart}, {PAD_TRIGGER_Z, CUIManager::kButtonZ},
};

struct InputBit {
  uint32_t bit;
  int type;
};
// Queued before the latches, in this order; Start is queued only when pressed.
constexpr InputBit kFirstInputs[] = {
    {CUIManager::kButtonAccept, kInputAccept}, {CUIManager::kButtonUp, kInputUp},
    {CUIManager::kButtonDown, kInputDown},     {CUIManager::kButtonLeft, kInputLeft},
    {CUIManager::kButtonRight, kInputRight},   {CUIManager::kButtonL, kInputL},
    {CUIManager::kButtonR, kInputR},           {CUIManager::kButtonZ, kInputZ},
};
// Queued after the latches.
constexpr InputBit kLastInputs[] = {
    {CUIManager::kButtonBack, kInputBack},
    {CUIManager::kButtonY, kInputY},
    {CUIManager::kButtonX, kInputX},
};

// A latch keeps a button's held state between frames, while the queued inputs tell only of the
// change.
struct Latch {
  uint32_t bit;
  int32_t* flag;
};
const Latch kLatches[] = {
    {CUIManager::kButtonX, &CUIManager::bSQUARE_Down},    {CUIManager::kButtonY, &CUIManager::bTRIANGLE_Down},
    {CUIManager::kButtonBack, &CUIManager::bCIRCLE_Down}, {CUIManager::kButtonL, &CUIManager::bL1_Down},
    {CUIManager::kButtonR, &CUIManager::bR1_Down},
};

using uihandlers::NameCrc;

void Queue(int type, int state, int controller) {
  VyxAddToInputQueue(VyxInputType(type), VyxInputState(state), VyxInputController(controller));
}

using uihandlers::InFrontEnd;

// Both flags must be set before the pause screen takes the pads for itself; DoInput then queues
// nothing.
bool PauseTakesCheatCode() { return g_PauseScreen.m_cheatArmed && g_PauseScreen.m_cheatReady; }

// One of the four bits 0x100, 0x80, 0x10 and 0x2 is enough: a pause type of 0x10 counts as a
// prompt, one of 0x1 does not.
bool PausePromptShown() { return (g_PauseScreen.m_pauseType & kPromptPauseBits) != 0; }

// The multiplayer screens run in the front end and in multiplayer games.
bool RunsMultiplayerScreens() {
  // Core() is tested first so that neither question is put to settings whose persistent block is
  // not there yet.
  return g_GameSettings.Core() && (g_GameSettings.CurrentLevelIsShell() || g_GameSettings.IsMultiplayer());
}

bool WorldLends() { return g_pWorld && g_pWorld->HasDetail(); }

// The ports whose pads reach the movies this frame, in scan order; the count.
int ScanPorts(int ports[CInputManager::kNumPads]) {
  // With slots assigned the scan follows the player slots, otherwise the connected devices. Each
  // source adds at most one port and the loop stops at kNumPads, so the caller's array cannot
  // overflow.
  int count = 0;
  const bool slotsAssigned = g_GameSettings.Core() && (g_GameSettings.Core()->m_gameFlags & kSlotsAssigned);
  const int sources = slotsAssigned ? g_GameSettings.GetNumPlayers() : g_inputMgr.GetNumDevices();
  const int locked = g_GameSettings.Core() ? g_GameSettings.Core()->m_lockedPad : SCoreGameSettings::kNoLockedPad;
  for (int i = 0; i < sources && i < CInputManager::kNumPads; ++i) {
    const int port = slotsAssigned ? g_GameSettings.GetSlotPad(i) : g_inputMgr.GetPortNum(i);
    // A port must lie between 0 and 7 because it later selects an entry of nPrevPadState. Inactive
    // pads are left out here, so their previous bits stay as they were.
    if (port < 0 || port == 255 || port >= CUIManager::kNumPadStates || !g_inputMgr.IsActive(int8_t(port))) continue;
    // A locked pad shuts out the other ports, whichever source list is scanned.
    if (locked != SCoreGameSettings::kNoLockedPad && port != locked) continue;
    ports[count++] = port;
  }
  return count;
}

// GetExternVar can answer all of these; SetExternVar stores only the campaign, the mission and the
// difficulty.
enum class ExternVar {
  kGameState,
  kDifficulty,
  kSku,
  kIsDifficultySet,
  kButtonConfigCount,
  kCurrentCampaign,
  kCurrentMission,
  kCampaign,
  kMission,
  kUnlockedDebugProfiles,
};
struct ExternVarName {
  const char* name;
  ExternVar var;
};
// Two values have two names each: "campaign" and "lastCompleteCampaign" reach the same profile
// field, as do "mission" and "lastCompleteMission".
constexpr ExternVarName kExternVars[] = {
    {"myGameState", ExternVar::kGameState},
    {"difficulty", ExternVar::kDifficulty},
    {"sku", ExternVar::kSku},
    {"isDifficultySet", ExternVar::kIsDifficultySet},
    {"buttonConfigCount", ExternVar::kButtonConfigCount},
    {"currentCampaign", ExternVar::kCurrentCampaign},
    {"currentMission", ExternVar::kCurrentMission},
    {"campaign", ExternVar::kCampaign},
    {"lastCompleteCampaign", ExternVar::kCampaign},
    {"mission", ExternVar::kMission},
    {"lastCompleteMission", ExternVar::kMission},
    {"unlockedDebugProfiles", ExternVar::kUnlockedDebugProfiles},
};

// Names are compared by their CRC-32, as the bridge keys them.
bool FindExternVar(const char* name, ExternVar& var) {
  // On a miss `var` is left untouched, so callers must test the result before they use it.
  const int crc = NameCrc(name ? name : "");
  for (const ExternVarName& entry : kExternVars) {
    if (NameCrc(entry.name) != crc) continue;
    var = entry.var;
    return true;
  }
  return false;
}

URLEncoder Reply(const char* text) {
  URLEncoder reply(128);
  reply.AppendItem(text);
  return reply;
}

URLEncoder Reply(int value) {
  URLEncoder reply(128);
  reply.AppendValue(value);
  return reply;
}

// The pause screen's cheat-entry line, drawn over everything while a code is typed or failed.
void DrawCheatEntryLine() {
  // The entry text wins when a code is being typed while the failed flag is also set.
  const bool entering = PauseTakesCheatCode();
  if (!entering && !g_PauseScreen.m_cheatFailed) return;
  CFontManager* fonts = CFontManager::GetInstance();
  CFont* font = nullptr;
  float sizeFactor = 1.0f;
  if (!fonts || !fonts->FindFont(kCheatFontName, kCheatFontSize, &font, &sizeFactor) || !font) return;
  const char* key = entering ? "PauseEnteringCheatCodeText" : "PauseCheatCodeFailedText";
  // The array starts zeroed and the fallback loop below writes at most 64 characters, so its last
  // element stays zero and ends the text.
  uint16_t wide[65] = {};
  if (const char* text = System::StringTable::Find(int32_t(Qel::CRC32::CalcString(key)))) {
    Utf8_To_Unicode(text, wide, 64);
  } else {
    // With no translation the key itself is shown behind a dollar sign, for example
    // "$PauseCheatCodeFailedText", so the line does not vanish.
    char label[65];
    std::snprintf(label, sizeof label, "$%s", key);
    for (int i = 0; label[i] && i < 64; ++i) wide[i] = uint8_t(label[i]);
  }
  // The font is shared with the HUD and the pause screen: what the line changes is put back.
  const bool snapped = font->GetSnapX() || font->GetSnapY();
  float scaleX = 0.0f, scaleY = 0.0f;
  // The scale is read before it is changed, because the same values serve as the base of the new
  // scale and as what is restored after drawing.
  font->GetScale(scaleX, scaleY);
  const float widthScale = CScreen::m_sWidthScale;
  const float heightScale = CScreen::m_sHeightScale;
  font->SetSnap(true, true);
  font->SetScale(scaleX * sizeFactor * widthScale, scaleY * sizeFactor * heightScale);
  font->DrawTextW(0.0f, font->GetHeight() * sizeFactor * heightScale, wide);
  font->SetScale(scaleX, scaleY);
  font->SetSnap(snapped, snapped);
}

}  // namespace

CUIManager::CUIManager() {
  m_pUIManager = this;
  SetGameState(kBoot);
}

const char* CUIManager::ScreenName(eGameState state) {
  // The pause screen is the one state whose name depends on the kind of game, so it cannot sit in
  // the table. Without settings it falls back to the single-player name.
  if (state == kPause) return g_GameSettings.Core() && g_GameSettings.IsMultiplayer() ? "MP_Pause" : "pauseSP";
  for (const ScreenNameEntry& entry : kScreenNames)
    if (entry.state == state) return entry.name;
  return "campmenu";
}

// Current and target become equal, which means no change is waiting. From kBoot, a call with
// kPause leaves kBoot in the from state and kPause in the other two.
void CUIManager::SetGameState(eGameState state) {
  m_eGameStateFrom = m_eGameState;
  m_eGameState = m_eGameStateTo = state;
}

void CUIManager::Initialize() {
  // The flag alone does not prove a loan: BorrowMemory also sets it when the world lent nothing,
  // with a size of 0. In that case the runtime gets no block of its own.
  if (m_memoryBorrowed && m_borrowedSize)
    CVyxManager::SetupSpecificVyxHeap(m_borrowToken.GetBorrowedMem(), m_borrowedSize);
  else
    CVyxManager::SetupSpecificVyxHeap(nullptr, 0);
  if (!CVyxManager::Initialize()) SysPrintMsg("CUIManager: the movie runtime did not start\n");
  CVyxManager::RegisterGetExternVariableHandler(GetExternVar);
  CVyxManager::RegisterSetExternVariableHandler(SetExternVar);
  // The game's commands and requests are registered here, before a movie is loaded, so the main
  // movie can call them from its start.
  UIManagerCommands::Register();
  CUILevelHandler::Initialize();
  if (RunsMultiplayerScreens()) CMPUIHandler::Initialize();
  CUILoadSaveHandler::Initialize();
  m_uiUp = 1;
}

void CUIManager::LoadScreen(const char* name) { CVyxManager::LoadScreen(name ? name : "", "_level0"); }

// The in-game screens come from the lighter main movie where the disc has one.
void CUIManager::LoadMainScreen() { LoadScreen(DornalFileSystem::File_Exists("mainLite.big") ? "mainLite" : "main"); }

void CUIManager::SetGameStateInGame(eGameState state) {
  if (m_memoryBorrowed) {
    LoadScreen("");
    SetGameState(state);
    LoadMainScreen();
  } else if (!m_bringUpPending) {
    // The loan may need several frames. Until it is ready the current state is kInGamePending and
    // the wanted screen waits in m_eGameStateTo, from where Update takes it.
    BorrowMemory(kInGameHeapBytes);
    m_eGameStateFrom = m_eGameState;
    m_eGameState = kInGamePending;
    m_eGameStateTo = state;
    m_bringUpPending = 1;
  } else {
    m_eGameStateTo = state;
  }
}

void CUIManager::BorrowMemory(int bytes) {
  if (WorldLends()) {
    m_borrowToken = g_pWorld->BorrowMemory(CWorldObject::BORROW_SUSPEND_DETAIL, bytes);
    m_borrowedSize = bytes;
  } else {
    // Size 0 marks that nothing has to be waited for or given back; BorrowMemoryComplete then
    // answers true at once and Shutdown returns no memory.
    m_borrowedSize = 0;
  }
  m_memoryBorrowed = 1;
}

bool CUIManager::BorrowMemoryComplete() {
  // Update asks this again each frame while a bring-up is pending, until the token reports the
  // memory as acquired.
  if (m_memoryBorrowed && m_borrowedSize) return m_borrowToken.FinalizeMemoryAcquire();
  return true;
}

void CUIManager::Update(float ticks) {
  if (m_bringUpPending && BorrowMemoryComplete()) {
    // A bring-up asked for while the UI already runs (the front end) only changes the screen:
    // starting the runtime a second time would lose the one that runs.
    if (!m_uiUp) Initialize();
    // The target state must become current before the main movie loads, or a movie asking for
    // "myGameState" would still get the pending state's "campmenu".
    m_eGameState = m_eGameStateTo;
    LoadMainScreen();
    m_bringUpPending = 0;
  }
  if (!m_uiUp) return;
  // The division is cut to whole milliseconds: at 59.94 ticks a second, 16.68 becomes 16.
  if (ms_iMillisecondsPerTick == 0) ms_iMillisecondsPerTick = int32_t(1000.0f / CScreen::m_sTickPerSecond);
  // Fractions of a tick are dropped too, so 2.7 ticks count as 2 and give 32 ms.
  const int ms = int(ticks) * ms_iMillisecondsPerTick;
  DoInput(ticks);
  // A value below 1 means no level change is armed. At 16 ms a tick, a countdown of 750 runs out
  // on the 47th tick, since 46 ticks make only 736. Meanwhile the movies stand still because the
  // function returns before advancing them.
  if (m_levelChangeCountdown >= 1) {
    m_levelChangeCountdown -= ms;
    if (m_levelChangeCountdown <= 0) Game::s_Game.GetGameFlow().m_changeLevel = 1;
    return;
  }
  // A memory-card job is exempt, so its message movie keeps running even under a controller
  // prompt.
  if (PausePromptShown() && m_eGameState != kMemoryCardJob) return;
  CVyxManager::Update(unsigned(ms));
}

void CUIManager::Draw(CDrawContext* context, float /*ticks*/) {
  QPROFILE("CUIManager::Draw");
  if (m_uiUp) {
    QelGL::ViewPort* viewport = CVyxManager::ViewPortOf(context);
    // Without a viewport both clears are skipped, but the movies are still rendered.
    if (viewport) {
      if (InFrontEnd()) viewport->ClearViewPort(7);
      viewport->ClearViewPort(2);
    }
    CVyxManager::Render(context);
  }
  // Outside the m_uiUp test, because the cheat line belongs to the pause screen and needs no
  // running movie.
  DrawCheatEntryLine();
}

// Compares the pad with its last read and keeps the new bits for the next call. With 0x10 held
// before and 0x30 now, pressed is 0x20 and released is 0. A port without pad data reads as no
// buttons, so whatever was held is reported as released.
void CUIManager::GetInput(int port, int& released, int& pressed) {
  uint32_t now = 0;
  if (const PADStatus* pad = PAD_getdataptr(port)) {
    for (const PadBit& bit : kPadBits)
      if (pad->button & bit.pad) now |= bit.ui;
    if (pad->triggerLeft) now |= kButtonL;
    if (pad->triggerRight) now |= kButtonR;
  }
  // The mask keeps the index inside the array; ScanPorts already hands over only ports 0 to 7, for
  // which it changes nothing.
  uint32_t& previous = nPrevPadState[port & (kNumPadStates - 1)];
  released = int(previous & ~now);
  pressed = int(now & ~previous);
  previous = now;
  // This keeps the plain port number, not the shifted controller number that DoInput queues.
  // LockSPController later locks the menus to it.
  if (pressed & kButtonAccept) m_lastAcceptingController = port;
}

void CUIManager::DoInput(float /*ticks*/) {
  // Returning before GetInput leaves nPrevPadState as it was. A button that went down meanwhile
  // and is still held is therefore reported as pressed on the first read afterwards.
  if (PauseTakesCheatCode() || PausePromptShown()) return;
  int ports[CInputManager::kNumPads];
  const int count = ScanPorts(ports);
  for (int i = 0; i < count; ++i) {
    int released = 0, pressed = 0;
    GetInput(ports[i], released, pressed);
    // The runtime's controller numbers start two above the ports, so port 0 is queued as
    // controller 2.
    const int controller = ports[i] + 2;
    if (m_eGameState == kMemoryCardJob)
      QueueMessageInput(pressed, controller);
    else
      QueueMenuInput(released, pressed, controller);
  }
}

// A memory-card message takes A, and B, X and Y only as far as it has options for them.
void CUIManager::QueueMessageInput(int pressed, int controller) {
  const CLoadSaveMgr* manager = CLoadSaveMgr::GetSingleton();
  // With no message up the press is dropped. GetInput has already recorded it, so it does not come
  // back while the button stays held.
  if (!manager || manager->GetCurrentMessage().id == 0) return;
  const int options = manager->GetCurrentMessage().optionCount;
  // Only presses are told to a message. With three options A, B and X are queued and Y is not.
  if (pressed & kButtonAccept) Queue(kInputAccept, kInputPressed, controller);
  if ((pressed & kButtonBack) && options > 1) Queue(kInputBack, kInputPressed, controller);
  if ((pressed & kButtonX) && options > 2) Queue(kInputX, kInputPressed, controller);
  if ((pressed & kButtonY) && options > 3) Queue(kInputY, kInputPressed, controller);
}

void CUIManager::QueueMenuInput(int released, int pressed, int controller) {
  // A press and a release of one button in a frame cannot both be told: the press wins.
  auto queue = [&](const InputBit& input) {
    if (pressed & input.bit)
      Queue(input.type, kInputPressed, controller);
    else if (released & input.bit)
      Queue(input.type, kInputReleased, controller);
  };
  for (const InputBit& input : kFirstInputs) queue(input);
  // Start bypasses the shared helper because its release must not be queued.
  if (pressed & kButtonStart) Queue(kInputStart, kInputPressed, controller);
  for (const Latch& latch : kLatches) {
    if (pressed & latch.bit)
      *latch.flag = 1;
    else if (released & latch.bit)
      *latch.flag = 0;
  }
  for (const InputBit& input : kLastInputs) queue(input);
}

URLEncoder CUIManager::GetExternVar(const char* name) {
  ExternVar var = ExternVar::kGameState;
  // An unknown name is logged and gets an empty reply, so the movie still receives an answer.
  if (!FindExternVar(name, var)) {
    SysPrintMsg("%s not found for GetExternVar\n", name ? name : "");
    return URLEncoder(128);
  }
  if (var == ExternVar::kGameState) {
    SysPrintMsg("CUIManager: the movies show the screen \"%s\"\n", ScreenName(m_eGameState));
    return Reply(ScreenName(m_eGameState));
  }
  if (var == ExternVar::kSku) return Reply(int(g_GameSettings.GetSKUType()));
  if (var == ExternVar::kButtonConfigCount) return Reply(g_inputMgr.GetNumDefinitions());
  // Both indexes count from 0 and start at -1, so after adding one the movies see 0 when no
  // campaign mission is current.
  int campaign = -1, mission = -1;
  Game::s_Game.GetCampaign().GetCurrentCampaignMission(campaign, mission);
  if (var == ExternVar::kCurrentCampaign) return Reply(campaign + 1);
  if (var == ExternVar::kCurrentMission) return Reply(mission + 1);
  // The rest is read from the settings, which are there once the persistent block is.
  SCoreGameSettings* core = g_GameSettings.Core();
  if (!core) return URLEncoder(128);
  const SPlayerProfile& profile = *g_GameSettings.GetProfile();
  switch (var) {
    case ExternVar::kDifficulty:
      // Stored from 0 but shown from 1, matching the 1 to 4 that SetDifficulty accepts.
      return Reply(g_GameSettings.GetDifficulty() + 1);
    case ExternVar::kIsDifficultySet:
      return Reply((profile.m_optionBits & kDifficultyChosen) ? 1 : 0);
    case ExternVar::kCampaign:
      return Reply(int(profile.m_lastCompletedCampaign));
    case ExternVar::kMission:
      return Reply(int(profile.m_lastCompletedMission));
    case ExternVar::kUnlockedDebugProfiles:
      return Reply(int(core->m_cheatEntry));
    default:
      return URLEncoder(128);
  }
}

void CUIManager::SetExternVar(const char* name, const char* value) {
  if (!name || !*name || !value || !*value) return;
  URLDecoder decoder(value);
  decoder.Decode(",");
  int number = 0;
  decoder.GetItem(number, 0);
  // The movies may change these values only in the front end and once the settings exist;
  // elsewhere the write is logged and dropped.
  if (!InFrontEnd() || !g_GameSettings.Core()) {
    SysPrintMsg("%s not found for SetExternVar\n", name);
    return;
  }
  ExternVar var = ExternVar::kGameState;
  if (!FindExternVar(name, var)) return;
  SPlayerProfile* profile = g_GameSettings.GetProfile();
  // The number is stored as it came, counting from 1; LevelLoad subtracts one when it looks the
  // level up. A known name without a branch here changes nothing.
  if (var == ExternVar::kCampaign)
    profile->m_lastCompletedCampaign = number;
  else if (var == ExternVar::kMission)
    profile->m_lastCompletedMission = number;
  else if (var == ExternVar::kDifficulty)
    UIManagerCommands::SetDifficulty(number);
}

void CUIManager::PlayMovie(URLDecoder& arguments) {
  const char* name = nullptr;
  arguments.GetItem(&name, 0);
  // A request with only a name plays a video that can be skipped.
  int skippable = 1;
  if (arguments.m_iNumItems >= 2) arguments.GetItem(skippable, 1);
  char path[CMoviePlayer::kNameSize * 2];
  std::snprintf(path, sizeof path, "data/shared/movies/%s", name ? name : "");
  CMoviePlayer player;
  player.SetMovieFilename(path);
  player.SetSkippable(skippable != 0);
  // PlayMovie blocks until the video ends, so music and sounds are paused around it and resumed
  // together afterwards.
  MUSIC_Pause(true);
  SOUND_PauseAll(true);
  player.PlayMovie(nullptr, 0, MovieContinueCallback);
  MUSIC_Pause(false);
  SOUND_PauseAll(false);
}

// Returns true to keep playing and false to stop. The frame loop stands still during a video, so
// the pads have to be polled from here.
bool CUIManager::MovieContinueCallback(CMoviePlayer* player) {
  if (!player || !player->IsSkippable()) return true;
  g_inputMgr.Update(1.0f);
  if (!g_inputMgr.IsAnyControllerAttached()) g_inputMgr.CheckControllers(false);
  // The inputs that skip a video.
  constexpr int kSkipEvents[] = {137, 144};
  for (int device = 0; device < g_inputMgr.GetNumDevices(); ++device) {
    for (int event : kSkipEvents) {
      if (g_inputMgr.GetValue(device, event, 0, 0) == 0) continue;
      // The press that skips stays held for the menu that follows, so it does not act there too.
      for (uint32_t& state : nPrevPadState) state |= kButtonAccept | kButtonStart;
      return false;
    }
  }
  return true;
}

void CUIManager::SoundEventCallback(Velmora::SoundEntry* entry, Velmora::SoundCBEventCode code) {
  // The low bit of the code is the event PlaySound asks for with its notify mask of 1; other
  // events show no subtitle.
  if (entry && (int(code) & 1)) SubtitleHandler::DisplaySubtitle(entry->GetAliasCRC());
}

void CUIManager::Shutdown() {
  if (m_uiUp) {
    // The movie is unloaded first, while the handlers and the runtime it uses still exist.
    LoadScreen("");
    CUILevelHandler::Shutdown();
    if (RunsMultiplayerScreens()) CMPUIHandler::Shutdown();
    CUILoadSaveHandler::Shutdown();
    UIManagerCommands::Unregister();
    CVyxManager::Shutdown();
    // The loan goes back only after the runtime has shut down, because its heap lies in that
    // memory. The world may already be gone, hence the pointer test.
    if (m_memoryBorrowed && m_borrowedSize && g_pWorld) g_pWorld->ReturnBorrowedMemory();
    m_uiUp = 0;
  } else if (m_bringUpPending && WorldLends() && m_borrowedSize) {
    // Here the runtime never started, but the world has already set memory aside for it, which
    // must be returned all the same.
    g_pWorld->ReturnBorrowedMemory();
  }
  // Both paths end in the same empty state, so a later bring-up starts afresh with a new token.
  m_borrowedSize = 0;
  m_bringUpPending = 0;
  m_memoryBorrowed = 0;
  m_borrowToken = BorrowMemToken();
  m_eGameState = m_eGameStateFrom = m_eGameStateTo = kNoUI;
}
