// Holds only what the vehicles and the player's objects need so far.
#pragma once

#include <algorithm>
#include <vector>

#include "corelib/math_vector.h"

class CVehicle;

// Something that controls an IControlled (a pad controller, an AI).
class IControlContext {
 public:
  // A quartic Bezier curve through five control points: the stick response of the tuning.
  class CBezierCurve {
   public:
    void Initialize(const CVector2& p0, const CVector2& p1, const CVector2& p2, const CVector2& p3, const CVector2& p4);
    // The point at parameter t, by de Casteljau's construction; y is never below 0.
    CVector2 StepCurve(float t) const;
    // The y of StepCurve(t): t is the curve's parameter, not an x to look up.
    float GetHeight(float t) const { return StepCurve(t).y; }

   private:
    CVector2 m_points[5] = {{0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}};
  };

  IControlContext() = default;
  virtual ~IControlContext() = default;
  virtual int GetControllerID() const { return 0; }
  virtual void SetControllerID(int /*id*/) {}
  // Called once per frame, in the order the controllers were added.
  virtual void PreUpdate() {}
};

// Something controllers drive: a vehicle or the player.
class IControlled {
 public:
  virtual ~IControlled() = default;
  // Null and controllers already in the list are ignored.
  void AddController(IControlContext* controller) {
    if (controller && std::find(m_controllers.begin(), m_controllers.end(), controller) == m_controllers.end())
      m_controllers.push_back(controller);
  }
  void RemoveController(IControlContext* controller) {
    m_controllers.erase(std::remove(m_controllers.begin(), m_controllers.end(), controller), m_controllers.end());
  }
  // Null outside 0 .. GetNumControllers() - 1.
  IControlContext* GetController(int index) const {
    return index >= 0 && index < GetNumControllers() ? m_controllers[static_cast<size_t>(index)] : nullptr;
  }
  int GetNumControllers() const { return static_cast<int>(m_controllers.size()); }
  virtual CVehicle* AsVehicle() { return nullptr; }
  // Walks the controllers in order.
  void PreUpdateControllers() {
    for (IControlContext* controller : m_controllers) controller->PreUpdate();
  }

 private:
  std::vector<IControlContext*> m_controllers;
};
