#pragma once
// The pad controller: reads one local player's events through the input manager every frame
// and turns them into calls on the player's avatar.

#include "scene/icontrolled.h"

class CPlayerController : public IControlContext {
 public:
  // The yaw input beyond which the stick counts as fully deflected.
  static constexpr float kFullDeflection = 0.95f;

  // Zeroes the inputs and selects the device's configuration (SetControllerID).
  explicit CPlayerController(int id);

  // Stores the device index and binds the device to its controller configuration: the
  // multiplayer slot's in a multiplayer game, else the profile's.
  void SetControllerID(int id) override;
  int GetControllerID() const override { return m_controllerId; }
  // One frame of input for the owner, which must be a player (a vehicle that inherited the
  // controller gets nothing from it); dt in frames.
  void PreUpdate(IControlled* owner, float dt) override;
  void PostUpdate(IControlled* /*owner*/) override {}
  // Times how long the yaw input has been beyond kFullDeflection; the flag rises once that
  // passes the tuning's turn acceleration time and falls at once below it.
  void CheckForFullDeflection(float yaw, float dt);
  // The multiplayer quick-chat input in place of the squad command.
  void PreUpdateCommIntent(IControlled* owner);

  float GetLastPitchInput() const { return m_pitchInput; }
  float GetLastYawInput() const { return m_yawInput; }
  float GetFullDeflectionTime() const override { return m_fullDeflectionTime; }
  bool IsFullyDeflected() const { return m_fullDeflection != 0; }

 private:
  // The event's value on this controller's device.
  int Value(int event, unsigned controlSlot, int mode) const;

  int m_controllerId = 0;
  float m_pitchInput = 0.0f;
  float m_yawInput = 0.0f;
  float m_fullDeflectionTime = 0.0f;  // seconds
  int m_fullDeflection = 0;
};
