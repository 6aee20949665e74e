// Holds only what start-up, the level and frame loops and the game objects' trails call so far.
#pragma once

#include "corelib/math_vector.h"

// A trail of quads: each strip is a run of segments between a left and a right edge point. No strip
// definitions are loaded yet, so nothing is drawn: the set only keeps what it was asked.
class CStripSet {
 public:
  // Starts a new segment from the current end of the strip.
  void AddStrip(const CVector3& left, const CVector3& right, const CVector3& normal, bool flag);
  // Moves the end of the last segment.
  void MoveLastStrip(const CVector3& left, const CVector3& right, const CVector3& normal, bool flag);
  // Ends the current strip; the next AddStrip starts another.
  void CutStrip();
  // The width of the strip definition; 0 while none is loaded.
  float GetStripWidth() const { return 0.0f; }

  unsigned GetStripCrc() const { return m_stripCrc; }
  int GetNumAddStrip() const { return m_numAdd; }
  int GetNumMoveLastStrip() const { return m_numMove; }
  int GetNumCutStrip() const { return m_numCut; }
  const CVector3& GetLastLeft() const { return m_lastLeft; }
  const CVector3& GetLastRight() const { return m_lastRight; }

 private:
  friend class CStripManager;
  void Reset(unsigned stripCrc);

  unsigned m_stripCrc = 0;
  bool m_inUse = false;
  int m_numAdd = 0;
  int m_numMove = 0;
  int m_numCut = 0;
  CVector3 m_lastLeft{0.0f, 0.0f, 0.0f};
  CVector3 m_lastRight{0.0f, 0.0f, 0.0f};
};

class CStripManager {
 public:
  static constexpr int kMaxStripSets = 32;

  static void InitClass();
  static void Shutdown();
  static CStripManager& GetSingleton();
  // A free set for the strip definition (CRC of its name), or null when all are taken.
  CStripSet* AllocateStripSet(unsigned stripCrc);
  // Gives the set back; a set not from this manager, or already free, is ignored.
  void FreeStripSet(CStripSet* set);
  int GetNumInUse() const;

  // What the stand-in shows: the definition of the last allocation and the calls made.
  static unsigned s_lastStripCrc;
  static int s_numAllocateCalls;
  static int s_numFreeCalls;

 private:
  CStripSet m_sets[kMaxStripSets];
};
