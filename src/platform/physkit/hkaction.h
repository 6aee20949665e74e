// Actions: the program's own code run by the world on every step, before the simulation moves
// the bodies, with the length of that step. A unary action acts on one body; the reorient
// action is the kit's own unary action that keeps a body upright about one of its axes.
#pragma once

#include "platform/physkit/hkrigidbody.h"

class hkWorld;

// An action is run by its world once per step in which its body is active. One that was refused
// when made is inert: a world does not take it.
class hkAction : public hkReferencedObject {
 public:
  virtual void applyAction(const hkStepInfo& stepInfo) = 0;
  // The body whose activity lets the action run; null for none.
  virtual hkEntity* getEntity() const = 0;
  bool isValid() const { return m_valid; }
  // The world the action was added to; null when in none.
  hkWorld* getWorld() const { return m_world; }

  // For the world only.
  void setWorld(hkWorld* world) { m_world = world; }

 protected:
  hkAction() = default;
  ~hkAction() override = default;
  void refuse() { m_valid = false; }

 private:
  hkWorld* m_world = nullptr;
  bool m_valid = true;
};

// An action on one body, which it holds a reference to. A null body makes it inert.
class hkUnaryAction : public hkAction {
 public:
  hkEntity* getEntity() const override { return m_entity; }

 protected:
  explicit hkUnaryAction(hkEntity* entity);
  ~hkUnaryAction() override;

 private:
  hkEntity* m_entity;
};

// Turns a body about rotationAxis (in the body's frame) until its upAxis (in the body's frame)
// points along the same upAxis in the world: every step the body's spin about the rotation axis
// changes by (strength x sine of the angle still to go - damping x that spin) x step length.
// Spin about other axes is left alone. A zero axis, two parallel axes or a value that is not
// finite makes the action inert (debug print).
class hkReorientAction : public hkUnaryAction {
 public:
  hkReorientAction(hkRigidBody* body, const hkVector4& rotationAxis, const hkVector4& upAxis, hkReal strength,
                   hkReal damping);
  void applyAction(const hkStepInfo& stepInfo) override;

  const hkVector4& getRotationAxis() const { return m_rotationAxis; }
  const hkVector4& getUpAxis() const { return m_upAxis; }
  hkReal getStrength() const { return m_strength; }
  hkReal getDamping() const { return m_damping; }

 private:
  hkVector4 m_rotationAxis;
  hkVector4 m_upAxis;
  hkReal m_strength;
  hkReal m_damping;
};
