#pragma once
// The game's owner of the UI movies during a level: it brings the movie runtime up on the right
// heap (the general heap in the front end, memory lent by the world inside a game level), loads
// the main movie, turns the pads into movie input every frame, advances and draws the runtime,
// and keeps the UI game state that tells the main movie which screen to show. One instance,
// g_uiManager, reached through CUIManager::m_pUIManager.

#include <cstdint>

#include "compartment/worldobject.h"
#include "userinterface/vyx/urlcodec.h"

class CDrawContext;
class CMoviePlayer;
namespace Velmora {
class SoundEntry;
enum SoundCBEventCode : int;
}  // namespace Velmora

class CUIManager {
 public:
  // The screen each state names is what the extern variable "myGameState" answers.
  enum eGameState : int32_t {
    kNoUI = 0,                 // "campmenu"
    kInGamePending = 1,        // "campmenu": an in-game bring-up waits for its memory
    kBoot = 2,                 // "boot"
    kCampaignMenu = 3,         // "campmenu"
    kServiceRecord = 5,        // "serviceRecord"
    kLevelList = 6,            // "levelList"
    kPause = 7,                // "MP_Pause" in a multiplayer game, else "pauseSP"
    kPocketMap = 11,           // "pocketMap"
    kMemoryCardJob = 12,       // "campmenu"
    kMPStatistics = 13,        // "MP_Stats"
    kMPRoundDescription = 14,  // "MP_RoundDescription"
    kMPCreateGame = 15,        // "MP_CreateGame"
  };

  // UI button bits built from a pad record.
  enum : uint32_t {
    kButtonUp = 0x1,
    kButtonDown = 0x2,
    kButtonLeft = 0x4,
    kButtonRight = 0x8,
    kButtonAccept = 0x10,  // A
    kButtonX = 0x20,
    kButtonY = 0x40,
    kButtonBack = 0x80,  // B
    kButtonStart = 0x100,
    kButtonL = 0x400,  // analog trigger value non-zero
    kButtonR = 0x800,
    kButtonZ = 0x2000,
  };
  static constexpr int kNumPadStates = 8;
  // The loan asked of the world for an in-game bring-up.
  static constexpr int kInGameHeapBytes = 3500000;

  // The constructor starts the boot sequence (state 2).
  CUIManager();

  // Sets the UI heap, starts the runtime and registers the game's commands and requests.
  void Initialize();
  // Takes the UI down, gives lent memory back; the three states become 0.
  void Shutdown();
  // `ticks`: the frame's elapsed time in ticks of 1/59.94 s.
  void Update(float ticks);
  void Draw(CDrawContext* context, float ticks);
  // Loads the movie into the root level "_level0"; "" unloads it.
  void LoadScreen(const char* name);

  // Only records the state: the main movie reads it through "myGameState" when it next asks.
  static void SetGameState(eGameState state);
  static eGameState GetGameState() { return m_eGameState; }
  // Brings the UI up inside a game level on that screen, once the world has lent its memory.
  void SetGameStateInGame(eGameState state);

  void BorrowMemory(int bytes);
  // True when the loan is usable (always when nothing was lent).
  bool BorrowMemoryComplete();

  // The pad record of `port` as UI bits: the bits that went up and down since its last read.
  void GetInput(int port, int& released, int& pressed);
  void DoInput(float ticks);

  // The extern-variable handlers of the command bridge.
  static URLEncoder GetExternVar(const char* name);
  static void SetExternVar(const char* name, const char* value);

  // Plays a full-screen video (item 0 the name, item 1 the skippable flag), blocking the frame loop.
  static void PlayMovie(URLDecoder& arguments);
  static bool MovieContinueCallback(CMoviePlayer* player);
  static void SoundEventCallback(Velmora::SoundEntry* entry, Velmora::SoundCBEventCode code);

  // The screen name of a state.
  static const char* ScreenName(eGameState state);

  bool IsUp() const { return m_uiUp != 0; }
  bool IsBringUpPending() const { return m_bringUpPending != 0; }
  bool IsMemoryBorrowed() const { return m_memoryBorrowed != 0; }
  int GetBorrowedSize() const { return m_borrowedSize; }
  int GetLastAcceptingController() const { return m_lastAcceptingController; }
  // Arms the level change: after `milliseconds` of updates the game's level switch is raised.
  void SetLevelChangeCountdown(int32_t milliseconds) { m_levelChangeCountdown = milliseconds; }
  int32_t GetLevelChangeCountdown() const { return m_levelChangeCountdown; }

  static CUIManager* m_pUIManager;
  static eGameState m_eGameState;
  static eGameState m_eGameStateFrom;
  static eGameState m_eGameStateTo;
  // The last UI bits of each pad port.
  static uint32_t nPrevPadState[kNumPadStates];
  // Set when their button went down, cleared when it came up.
  static int32_t bSQUARE_Down;
  static int32_t bTRIANGLE_Down;
  static int32_t bCIRCLE_Down;
  static int32_t bL1_Down;
  static int32_t bR1_Down;
  // 1000 / ticks per second, computed on the first update.
  static int32_t ms_iMillisecondsPerTick;

 private:
  void LoadMainScreen();
  void QueueMessageInput(int pressed, int controller);
  void QueueMenuInput(int released, int pressed, int controller);

  int32_t m_levelChangeCountdown = -1;
  int32_t m_uiUp = 0;
  int32_t m_bringUpPending = 0;
  int32_t m_memoryBorrowed = 0;
  BorrowMemToken m_borrowToken;
  int32_t m_borrowedSize = 0;
  int32_t m_lastAcceptingController = -1;
};

extern CUIManager g_uiManager;
