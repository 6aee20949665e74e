#pragma once
// The drive of a tank's treads: a listener on the hull's contacts that, on every physics step,
// pushes one contact point of each tread against whatever the tread stands on, in the direction
// that removes the slip between the moving tread surface and the ground; the low-pass energy of
// the hull that lets a resting tank settle; and the constant extra gravity of the hull.

#include <cstdint>

#include "platform/physkit/hkaction.h"
#include "platform/physkit/hkentity.h"

class hkShape;

class CTreadController : public hkCollisionListener {
 public:
  // The hull's motion over its last four physics steps.
  class CLpfEnergyAction : public hkUnaryAction {
   public:
    static constexpr int kNumSamples = 4;

    explicit CLpfEnergyAction(hkRigidBody* hull);
    void applyAction(const hkStepInfo& stepInfo) override;
    // The step-length-weighted means of the samples; zero before any step.
    hkVector4 getLpfLinearVelocity() const;
    hkVector4 getLpfAngularVelocity() const;
    // |linear| + 0.1 |angular|, of the filtered velocities.
    hkReal getLpfEnergy() const;

   private:
    struct Sample {
      hkVector4 linear;
      hkVector4 angular;
      hkReal stepLength = 0.0f;
    };
    hkVector4 WeightedMean(hkVector4 Sample::*member) const;

    hkRigidBody* m_hull;
    int32_t m_index = 0;
    Sample m_samples[kNumSamples];
  };

  // A resting tank: filtered energy and tread speeds at most these take no tread forces.
  static constexpr hkReal kRestEnergy = 0.015f;
  static constexpr hkReal kRestTreadSpeed = 0.01f;
  // Slip slower than this is left alone.
  static constexpr hkReal kMinSlip = 0.02f;
  // The push per unit of mass, scaled by how upright the hull stands.
  static constexpr hkReal kGrip = 5.0f;

  // Listens to the hull (holding a reference on it) with its process calls on every
  // step, and puts the energy action into the hull's world. Either tread shape may be null:
  // no contact then counts for that tread.
  CTreadController(hkRigidBody* hull, const hkShape* leftTread, const hkShape* rightTread);
  ~CTreadController() override;
  CTreadController(const CTreadController&) = delete;
  CTreadController& operator=(const CTreadController&) = delete;

  void contactPointAddedCallback(hkContactPointAddedEvent& event) override;
  void contactPointRemovedCallback(hkContactPointRemovedEvent&) override {}
  void contactProcessCallback(hkContactProcessEvent& event) override;

  // Hull space.
  void setLeftVelocity(const hkVector4& v) { m_leftVelocity = v; }
  void setRightVelocity(const hkVector4& v) { m_rightVelocity = v; }
  const hkVector4& getLeftVelocity() const { return m_leftVelocity; }
  const hkVector4& getRightVelocity() const { return m_rightVelocity; }
  const CLpfEnergyAction* getEnergyAction() const { return m_energy; }
  const hkShape* getLeftTread() const { return m_leftTread; }
  const hkShape* getRightTread() const { return m_rightTread; }

 private:
  bool IsAtRest() const;
  void PushPoint(const hkContactPoint& point, const hkVector4& treadVelocity, hkRigidBody* other);

  hkRigidBody* m_hull;
  CLpfEnergyAction* m_energy;
  const hkShape* m_leftTread;
  const hkShape* m_rightTread;
  hkVector4 m_leftVelocity;
  hkVector4 m_rightVelocity;
};

// Pushes the hull with a constant force every step: its mass times the extra gravity.
class CSuperGravity : public hkUnaryAction {
 public:
  CSuperGravity(hkRigidBody* hull, const hkVector4& extraGravity);
  void applyAction(const hkStepInfo& stepInfo) override;
  const hkVector4& getForce() const { return m_force; }

 private:
  hkRigidBody* m_hull;
  hkVector4 m_force;
};
