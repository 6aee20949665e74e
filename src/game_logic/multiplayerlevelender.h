#pragma once
// The end of a multiplayer round: the winner is shown from a static camera, every avatar may
// be frozen, and after the sequence's duration the round's result is stored and the UI takes
// over with its statistics. The sequence is a node of the scene while it runs.

#include <cstdint>

#include "corelib/color.h"
#include "game_logic/mputilities.h"
#include "scene/scenenode.h"

class MultiPlayerLevelEnder : public SceneNode {
 public:
  static constexpr float kFadeFrames = 300.0f;
  static constexpr uint32_t kTeam1List = 0x291cb0a5;
  static constexpr uint32_t kTeam2List = 0x73502cd5;
  static constexpr uint32_t kBusObjective11 = 0x3bde38cc;
  static constexpr uint32_t kBusDefault = 0xdaeafe9e;
  static constexpr uint32_t kTextDrawn = 0x5f41c9d3;
  static constexpr uint32_t kTextTeam1Won = 0x04a602bc;
  static constexpr uint32_t kTextTeam2Won = 0x599162a9;
  static constexpr uint32_t kTextPlayerWon = 0x7dda8959;
  // The round-end music bus takes this slot of the sound manager's eight.
  static constexpr int kBusSlot = 0;
  static constexpr CColor kFadeColour = {0, 0, 0, 200};
  static constexpr float kFullScreenHalfFov = 0.6108653f;  // 35 degrees

  // What the sequence asks of the objective's level objects and of the avatars, which have no
  // place here yet; null hooks are skipped.
  struct Hooks {
    void (*m_pfnSendActivate)(uint32_t list) = nullptr;
    void (*m_pfnFreezeAvatars)() = nullptr;
  };

  static void InitClass();
  // The in-place restart: a sequence still running is cut short without its results (no level
  // won, no UI, no fade); the players' views and the music bus are given back and the node leaves
  // the scene, so the next round can end again. Call it before the scene's reset.
  static void Reset();
  // Starts the sequence, only in a multiplayer game and only once. focusPlayer: the winner's
  // player index, -1 none.
  static void AddToSceneGraph(ETeam winningTeam, int focusPlayer, float duration, bool freeze, bool won);
  static bool IsRunning() { return s_bAddedToSceneGraph; }
  static bool IsUsingStaticCam();
  static MultiPlayerLevelEnder& Get() { return s_mpLevelEnder; }
  static void SetHooks(const Hooks& hooks) { s_hooks = hooks; }

  void BeginUpdate(float dt) override;
  ETeam GetWinningTeam() const { return m_winningTeam; }
  int GetCameraIndex() const { return m_camera; }
  // The text added to the static-camera messages (its string id).
  uint32_t GetMessageId() const { return m_message; }

 private:
  void FirstUpdate();
  void Restart(ETeam winningTeam, int focusPlayer, float duration, bool freeze, bool won);
  static void SetStaticCameras(bool inUse, int camera);

  ETeam m_winningTeam = TEAM_NONE;
  int m_focusPlayer = -1;
  bool m_levelWon = false;
  bool m_freeze = false;
  float m_duration = 0.0f;
  bool m_staticCamInUse = false;
  bool m_firstUpdate = true;
  float m_elapsed = 0.0f;
  int m_camera = -1;
  uint32_t m_bus = 0;
  uint32_t m_message = 0;

  static MultiPlayerLevelEnder s_mpLevelEnder;
  static bool s_bAddedToSceneGraph;
  static Hooks s_hooks;
};
