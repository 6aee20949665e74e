#pragma once
// The pause screen: a mask of active pause reasons, the pause buttons read once a frame, the
// player's pause (black screen, banner, the pause or map screen of the UI, HUD hidden) and its
// resume, the controller prompts, and the cheat entry that runs while the player's own pause is the
// only one. One instance, g_PauseScreen; while its mask is not 0 rumble, subtitles, the free
// camera, the UI and the frame loop stop or change their work.

#include <cstdint>
#include <memory>

#include "gfx/fader.h"
#include "userinterface/unplugged_local.h"

// What the pause and the resume reach outside the pause screen. The game's own calls by default;
// suites put recorders in their place.
struct PauseMenuServices {
  CFader::SFaderData (*saveFade)();
  void (*fadeToBlack)();
  void (*restoreFade)(const CFader::SFaderData& state);
  // Brings the UI up inside the level on the screen of a UI game state.
  void (*openUI)(int state);
  void (*closeUI)();
  // Runs the core services and draws one frame.
  void (*drawFrame)();
  void (*waitForWorldCells)();
  void (*pauseAllSound)(bool pause);
  void (*playPauseSound)();
};
extern const PauseMenuServices kGamePauseMenuServices;
extern PauseMenuServices g_pauseMenuServices;

class CPauseMenu {
 public:
  // A pause reason: one bit of the mask.
  using PauseType = int;
  enum : uint16_t {
    PAUSE_NONE = 0,
    PAUSE_USER = 1,                // the player's pause
    PAUSE_CONTROLLER_REMOVED = 2,  // prompt 0; becomes PAUSE_CONTROLLER_BACK
    PAUSE_CONTROLLER_4 = 4,
    PAUSE_CONTROLLER_8 = 8,
    PAUSE_CONTROLLER_BACK = 16,  // prompt 0, until the pause button on that controller
    PAUSE_ROUND_DESCRIPTION = 32,
    PAUSE_TUTORIAL = 64,
    PAUSE_CONTROLLER_CHANGED = 128,  // prompt 1; becomes PAUSE_CONTROLLER_CHANGED_BACK
    PAUSE_CONTROLLER_CHANGED_BACK = 256,
  };
  // The pauses that draw the controller prompt (and block the cheat entry).
  static constexpr uint16_t kControllerPrompts =
      PAUSE_CONTROLLER_REMOVED | PAUSE_CONTROLLER_BACK | PAUSE_CONTROLLER_CHANGED | PAUSE_CONTROLLER_CHANGED_BACK;
  static constexpr int kCodeBufferSize = 64;
  static constexpr int kSequenceLength = 6;
  // Input events of controller slots.
  enum : int {
    kEventPause = 137,
    kEventMap = 138,
    kEventTutorialNext = 144,
    kEventTutorialSkip = 146,
    kEventArmA = 147,
    kEventArmB = 148,
    kEventReadyA = 149,
    kEventReadyB = 150,
  };

  CPauseMenu() = default;

  // Per level, in the load's first fix-up phase. A single-player level entered without a pad
  // bound to the player (started straight from the disc, no front end having chosen one) takes
  // the first connected port, or port 0 when none is, binds it to the player and locks it in the
  // settings; the front end itself only notes the port. Runs once until Shutdown.
  void Init();
  void Shutdown();
  // Once a frame: the pause buttons, the cheat entry, pause and resume, and the sound pause that
  // follows a pause two frames later.
  void Update(float dt);
  // Once a frame after the UI: the controller prompt.
  void Draw();
  void DrawUnplugged();
  void HandleNotForRetailDisplays() {}

  // Adds the reason to the mask. The player's pause begins only when no other reason is active;
  // every call restarts the two frames to the sound pause.
  void PauseGame(PauseType type, int controller);
  // Ends the reason. The player's pause ends only when it is the only one; the game (and its
  // sound) runs again once no reason is left.
  void UnpauseGame(PauseType type, int controller);
  // The pause button checks: a type (0 = no decision) and whether it is to be paused or ended.
  void CheckPauseState(PauseType& type, bool& pause);
  void CheckPauseStateMP_SS(PauseType& type, bool& pause);
  void CheckMultitap(PauseType&, bool&) {}
  // 1 when an action sequence was recognised this frame.
  int CheckCheatCodes();

  uint32_t m_initialised = 0;
  uint32_t m_pauseAllowed = 0;     // set when the level starts playing
  uint32_t m_resumeRequested = 0;  // set by the UI's resume command; ends the player's pause
  uint32_t m_cheatArmed = 0;
  uint32_t m_cheatReady = 0;   // the ready sequence was entered
  uint32_t m_cheatFailed = 0;  // an entry of more than five inputs matched nothing
  uint16_t m_codeBuffer[kCodeBufferSize] = {};
  int32_t m_codeCount = 0;
  uint32_t m_promptWanted = 0;  // in split screen, a controller pause 2 or 16 is active
  std::unique_ptr<CUnplugged> m_unplugged;
  const char* m_screenName = nullptr;
  int8_t m_soundPauseCountdown = 0;  // frames to the sound pause; 0 or below when idle
  int8_t m_pauseController = 0;
  int8_t m_spPort = -1;  // the single player's pad port, -1 unknown
  int8_t m_promptController = 0;
  int32_t m_pausingPlayer = -1;  // split-screen player of a controller pause, -1 none
  int32_t m_unpausingType = 0;   // 1 while the resume of the player's pause redraws the screen
  uint16_t m_pauseType = 0;      // the mask of active pause reasons; 0 while the game runs
  CFader::SFaderData m_savedFader = {};
  uint32_t m_replayRound = 0;  // set when the player asked for a multiplayer round replay

 private:
  bool EventOn(int slot, int event) const;
  void PauseUser(int controller);
  void ResumeUser(bool restarting);
  void ClearCheatEntry();
  void Disarm();
  uint16_t CheatInputMask() const;
  bool BufferHolds(const uint8_t (&sequence)[2 * kSequenceLength]) const;
};

extern CPauseMenu g_PauseScreen;
// The split-screen player whose pause button paused the game, -1 none: only that player resumes.
extern int32_t iPausePlayerID;
// Shell shock does not start while it is set; a cheat toggles it.
extern int32_t g_bDisableShellShock;
