#pragma once
// The controller pattern: anything a person or a program can steer (the player's avatar, a
// vehicle) is an IControlled that carries an ordered list of controllers, each an
// IControlContext, run before and after its own update.

#include "corelib/math_vector.h"

class CVehicle;
class IControlled;
class Player;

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

  virtual ~IControlContext() = 0;
  // Run before the owner's own update; dt in frames of 1/59.94 s.
  virtual void PreUpdate(IControlled* owner, float dt) = 0;
  // Run after it.
  virtual void PostUpdate(IControlled* owner) = 0;
  // The device index the controller reads; -1 for one that reads none.
  virtual int GetControllerID() const { return -1; }
  virtual void SetControllerID(int /*id*/) {}
  // Seconds the turn stick has been held at full deflection; 0 for a controller without a stick.
  virtual float GetFullDeflectionTime() const { return 0.0f; }
};

inline IControlContext::~IControlContext() = default;

// Something controllers drive. It owns its controllers: removing one, or destroying the owner,
// destroys them; InheritControllers moves them between owners without destroying any.
class IControlled {
 public:
  // The controllers an owner can hold.
  static constexpr int kMaxControllers = 4;
  // Seconds in one frame of 1/59.94 s, the unit of every update's dt.
  static constexpr float kSecondsPerFrame = 0.016683351f;

  IControlled() = default;
  IControlled(const IControlled&) = delete;
  IControlled& operator=(const IControlled&) = delete;
  virtual ~IControlled();

  // Appends the controller. Null and a controller already held are ignored; a fifth is refused
  // (debug print) and destroyed, as the owner takes it over either way.
  virtual void AddController(IControlContext* controller);
  // Unlinks the controller and destroys it; one that the list does not hold is left alone.
  virtual void RemoveController(IControlContext* controller);
  // Appends every controller of `other`, in order, and empties its list; nothing is destroyed.
  // Controllers beyond the fourth stay with `other` (debug print).
  virtual void InheritControllers(IControlled* other);
  // The i-th controller from the front; null when i is not in 0 .. GetNumControllers() - 1.
  virtual IControlContext* GetController(int index) const;
  virtual int GetNumControllers() const { return m_numControllers; }
  virtual CVehicle* AsVehicle() { return nullptr; }
  virtual const CVehicle* AsVehicle() const { return nullptr; }
  virtual Player* AsPlayer() { return nullptr; }
  virtual const Player* AsPlayer() const { return nullptr; }

  // Each controller's PreUpdate(this, dt) in list order; the pass stops when a controller
  // changes the number of controllers.
  void PreUpdateControllers(float dt);
  // Each controller's PostUpdate(this) in list order, stopping likewise.
  void PostUpdateControllers();

 private:
  // Drops the entry at the index, keeping the order of the rest.
  void Unlink(int index);

  IControlContext* m_controllers[kMaxControllers] = {};
  int m_numControllers = 0;
};
