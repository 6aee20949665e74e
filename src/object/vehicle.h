// Holds only what start-up, the level and frame loops, the class set-up and the controllers
// call so far, and the engine values the movement sound reads.
#pragma once

#include "player/icontrolled.h"

// A vehicle: a controlled object, to which a player who enters hands his controllers.
class CVehicle : public IControlled {
 public:
  static void Reset();
  CVehicle* AsVehicle() override { return this; }
  const CVehicle* AsVehicle() const override { return this; }
  // A helicopter's engine, as its movement sound follows it: the rotor's RPM, the RPM up to which
  // it idles and how far the RPM above that raises the engine's pitch.
  float GetRPM() const { return m_rpm; }
  float GetIdleThreshold() const { return m_idleThreshold; }
  float GetPitchMultiplier() const { return m_pitchMultiplier; }

  float m_rpm = 0.0f;
  float m_idleThreshold = 0.0f;
  float m_pitchMultiplier = 0.0f;
};

// The two vehicle kinds; their pools are sized by these classes.
class CWheeledVehicle : public CVehicle {};
class CTreadedVehicle : public CVehicle {};
