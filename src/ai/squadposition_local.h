#pragma once
// The full squad behaviour's own idea of where its squad stands and which way it faces: it steps
// that point along a path towards the objective, turns it towards an enemy squad that comes close
// enough, and lays the squad's formation out around it on a 5 x 5 grid of cells in the squad's
// frame, each cell pulled onto reachable ground. The cell positions become the members' next
// micro-objectives.

#include <cstdint>

#include "ai/pathfindercontroller_local.h"
#include "corelib/math_vector.h"

class Gps;
class SquadBhv;

// An index into gFormationsDefinition.
using SQUAD_FORMATION = int32_t;

inline constexpr int kNumSquadFormations = 7;
inline constexpr int kFormationGridHalf = 2;  // cells run from -2 to 2 on each axis
inline constexpr int kFormationGridSide = 2 * kFormationGridHalf + 1;
inline constexpr int kFormationCells = kFormationGridSide * kFormationGridSide;

struct FormationCellDef {
  int32_t x, y;
};
// Each formation's cells in the order they are filled; positive y is ahead of the squad.
extern const FormationCellDef gFormationsDefinition[kNumSquadFormations][kFormationCells];

// One layout, built on the stack; the list and the grid point into the pattern's own cells, so it
// is never copied.
struct FormationPattern {
  struct Cell {
    int32_t x = 0, y = 0;
    CVector3 position{0.0f, 0.0f, 0.0f};
  };
  FormationPattern() = default;
  FormationPattern(const FormationPattern&) = delete;
  FormationPattern& operator=(const FormationPattern&) = delete;

  int numChosen = 0;
  Cell* chosen[kFormationCells] = {};
  Cell* grid[kFormationGridSide][kFormationGridSide] = {};  // indexed by (x + 2, y + 2)
  int numCells = 0;
  Cell cells[kFormationCells];
};

class SquadPosition {
 public:
  // What a step of the squad came to.
  enum MoveResult : int32_t {
    kMoveAtObjective = 2,
    kMoveArrived = 3,  // at the end of its path
    kMoveEngaging = 4,
    kMoveAlongPath = 5,
  };

  SquadPosition() { m_pathfinder.Init(); }

  // Onto the navigation network from where the behaviour says the squad stands, facing +y.
  void InitPosition(SquadBhv* behaviour);
  // One step towards the objective; a MoveResult.
  int SquadMovePosition(Gps* squad, SquadBhv* behaviour);
  // True when an enemy squad replaced the behaviour's objective.
  bool GetCurrentObjective(Gps* squad, SquadBhv* behaviour, CVector3& position, CVector3& aim);
  // The nearest enemy squad close enough to engage; null when none is (always without a point).
  Gps* SearchCurrentThreat(Gps* own, const CVector3& position);
  // A reachable point off to one side of the threat, or where the squad stands when there is none.
  void ComputeThreatObjective(Gps* own, Gps* threat, CVector3& position, CVector3& aim);
  // False when no path could be found; the way points are then empty.
  bool PathFindToObjective(CVector3& from, CVector3& to);
  // The point `distance` along the last path, measured across the ground; the path's end (or
  // `from` without one) when the path is shorter.
  CVector3 TraversePath(const CVector3& from, float distance);

  // The nearest cell, clamped to the grid.
  void Position2Cell(const CVector3& position, int& x, int& y) const;
  CVector3 Cell2Position(int x, int y) const;
  static void AddFormationCell(int x, int y, const CVector3& position, FormationPattern* pattern);
  // Up to `count` cells of the formation on distinct grid places; a formation outside 0 to 6
  // lays out none.
  void ComputeFormation(SQUAD_FORMATION formation, int count, FormationPattern* pattern);
  void ComputeNextMicroObjectives(Gps* squad, SQUAD_FORMATION formation);

  const CVector3& GetPosition() const { return m_position; }
  void SetPosition(const CVector3& position) { m_position = position; }
  // Radians about z; 0 faces +y.
  float GetFacingAngle() const { return m_facingAngle; }
  void SetFacingAngle(float angle) { m_facingAngle = angle; }
  float GetRadius() const { return m_radius; }
  void SetRadius(float radius) { m_radius = radius; }
  AI::Pathfinding::PathfinderController& GetPathfinder() { return m_pathfinder; }

 private:
  float CellSize() const;

  CVector3 m_position{0.0f, 0.0f, 0.0f};
  float m_facingAngle = 0.0f;
  float m_radius = 0.0f;  // the squad's radius when the formation was last laid out
  AI::Pathfinding::PathfinderController m_pathfinder;
};
