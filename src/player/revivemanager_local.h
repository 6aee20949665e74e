#pragma once

#include <array>
#include <cstdint>

#include "corelib/math_vector.h"

// A place where a fallen campaign player may be revived, switched on and off by the level's
// revive-point scripts.
struct RevivePoint {
  int32_t m_active = 0;
  CVector3 m_position{0.0f, 0.0f, 0.0f};
};

// How often the player may still be revived, and up to five active revive points addressed by
// handles 1 to 5.
class ReviveManager {
 public:
  static constexpr int kMaxPoints = 5;

  // The maximum, then the revives kept within it.
  void Init(int revives, int max);
  // Kept within 0 and the maximum.
  void SetRevives(int revives);
  int GetRevives() const { return m_revives; }
  int GetMaxRevives() const { return m_maxRevives; }
  // False, nothing changed, when the revives are at their maximum already.
  bool AddRevive(int n);
  void RemoveRevive(int n);
  // The handle of the first inactive point; 0 when all five are active.
  int FindFreeHandle() const;
  // The handle of the point now active at the position; 0 (nothing stored) when none is free.
  int AddRevivePoint(const CVector3& position);
  // Null for a handle outside 1..5 (0 is what a refused add gives).
  const RevivePoint* GetRevivePoint(int handle) const;
  // The point goes inactive; a handle outside 1..5 is ignored.
  void RemoveRevivePoint(int handle);
  // The active point nearest to the position (the first of equals; none at 999999 or farther);
  // null when there is none. The flag is not used.
  const RevivePoint* GetClosestRevive(const CVector3& position, bool unused) const;
  // Every point inactive at the origin.
  void Reset();

 private:
  int32_t m_revives = 0;
  int32_t m_maxRevives = 1;
  std::array<RevivePoint, kMaxPoints> m_points{};
};
