#pragma once

#include <cstdint>

class Player;

// A near explosion's shock to the player: the camera shakes, the screen flashes, blooms and blurs
// in the level's colours, the pad rumbles and the sound goes muffled; after a while it fades and
// ends. One per player, owned by value.
class ShellShockManager {
 public:
  // Each type has its parameter set in the player tuning and its colours in the level data.
  enum EShellShockType : int32_t { SHELLSHOCK_TYPE_0 = 0, SHELLSHOCK_TYPE_1 = 1, kNumShellShockTypes = 2 };
  enum EShellShockState : int32_t { SHELLSHOCK_INACTIVE = 0, SHELLSHOCK_ACTIVE = 1, SHELLSHOCK_FADING = 2 };
  // No new shell shock starts this long after one has ended.
  static constexpr float kCooldownSeconds = 3.0f;

  // Stores the owner; type 1, Inactive. At every player reset.
  void Init(Player* player);
  // Refused while the pause menu's switch g_bDisableShellShock is set, while the owner's rally
  // mode is Active, during the cooldown, before Init, and for a type outside 0 and 1.
  void StartShellShock(EShellShockType type);
  // The frame's step in frames.
  void Update(float dt);
  // Nothing for the current state; otherwise the state's entry runs.
  void SetState(EShellShockState state);

  EShellShockState GetState() const { return m_state; }
  EShellShockType GetType() const { return m_type; }
  float GetTimeLeft() const { return m_timeLeft; }
  float GetCooldown() const { return m_cooldown; }

 private:
  void ProcessInactive(float dt);
  void ProcessActive(float dt);
  void OnActivate();
  void OnFade();
  void OnDeactivate();
  // Each pops only what this shock's start pushed, once.
  void PopBloom(int fadeFrames);
  void PopBlur(float fadeSeconds);

  Player* m_player = nullptr;
  EShellShockState m_state = SHELLSHOCK_INACTIVE;
  EShellShockType m_type = SHELLSHOCK_TYPE_0;
  float m_timeLeft = 0.0f;  // seconds
  float m_fadeTime = 0.0f;  // seconds
  float m_cooldown = 0.0f;  // seconds
  // The bloom and blur this shock pushed and has not popped yet.
  bool m_bloomPushed = false;
  bool m_blurPushed = false;
};
